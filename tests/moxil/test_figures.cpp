// The saver's set-up and figures run in this process on a headless screen:
// the points and colours they draw follow from the random sequence, the work
// each figure does, its waits on the virtual clock and its clear rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "moxil/MOXIL.h"
#include "moxil_test_util.h"

namespace {

using moxil_test::Lcg;
using moxil_test::made_draws;
using moxil_test::w16;

constexpr console::KeyWord kKeyX = 0x2D78;
constexpr int kRed = 4;

class Moxil : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { moxil_test::start_graphics(); }

  void SetUp() override {
    moxil_test::drain_keys();
    graph::cleardevice();
    graph::setcolor(15);
    moxil::SetUp(1, 1, 1);  // maxx, maxy as the driver leaves them
    moxil::stangle1 = moxil::endangle1 = moxil::stangle2 = moxil::endangle2 = 0;
    moxil::radius = 100;
    dos::srand_reset();
  }
  void TearDown() override { moxil_test::drain_keys(); }

  // Paints the whole screen red, so that a clear shows.
  static void paint_red() {
    graph::setfillstyle(graph::SOLID_FILL, kRed);
    graph::bar(0, 0, 639, 479);
    graph::setcolor(15);
  }
};

TEST_F(Moxil, SetUpMakesThePolygonFromTheRandomSequence) {
  struct Case {
    int16_t shared_b, x, y, a;
  };
  const Case cases[] = {
      {100, 100, 200, 3},                          // an ordinary cycle
      {1, 1, 1, 1},                                // the smallest triple
      {249, 249, 399, 5},                          // the largest triple of the driver
      {249, 249, 399, 319}, {150, 150, 300, 319},  // products past 32767 wrap to negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "b " << c.shared_b << " x " << c.x << " y " << c.y << " a " << c.a);
    dos::srand_reset();
    moxil::b = c.shared_b;
    EXPECT_EQ(moxil::SetUp(c.x, c.y, c.a), 0);
    Lcg m;
    const int16_t y0 = w16(m.R(479));
    const int16_t x1 = w16(m.R(w16(319 - c.a)));
    const int16_t y1 = w16(m.R(w16(c.shared_b * c.a)));
    const int16_t x2 = w16(639 - m.R(w16(c.x * c.a)));
    const int16_t y2 = w16(479 - m.R(w16(c.y + c.a)));
    const int16_t x3 = w16(m.R(639));
    const int16_t y3 = w16(m.R(479));
    const int16_t expected[8] = {319, y0, x1, y1, x2, y2, x3, y3};
    EXPECT_EQ(moxil::maxx, 639);
    EXPECT_EQ(moxil::maxy, 479);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(moxil::Poly[k], expected[k]) << "coordinate " << k;
    EXPECT_TRUE(made_draws(7));
  }
}

TEST_F(Moxil, SetUpUsesTheSharedBAndSixteenBitProducts) {
  // 150 * 319 = 47850 wraps to -17686: y1 lies on or above the top edge and x2
  // on or beyond the right edge; with a = maxx / 2, x1 is always 0.
  moxil::b = 150;
  for (int n = 0; n < 50; ++n) {
    moxil::SetUp(150, 300, 319);
    EXPECT_EQ(moxil::Poly[2], 0);
    EXPECT_LE(moxil::Poly[3], 0);
    EXPECT_GE(moxil::Poly[4], 639);
  }
  // y1 comes from the shared b, not from the argument x.
  dos::srand_reset();
  moxil::b = 1;
  moxil::SetUp(249, 100, 5);
  Lcg m;
  m.skip(2);
  EXPECT_EQ(moxil::Poly[3], m.R(5));
}

TEST_F(Moxil, DoColorNeverChoosesBlack) {
  Lcg m;
  bool seen[16] = {};
  for (int n = 0; n < 3000; ++n) {
    moxil::Do_Color();
    int expected = m.R(15);
    if (expected == 0) expected = 15;
    ASSERT_EQ(graph::getcolor(), expected) << "call " << n;
    seen[graph::getcolor()] = true;
  }
  EXPECT_FALSE(seen[0]);
  for (int color = 1; color <= 15; ++color) EXPECT_TRUE(seen[color]) << color;
}

TEST_F(Moxil, ClearWordsBeginWithClear) {
  struct Case {
    const char* word;
    bool clears;
  };
  const Case cases[] = {{nullptr, false}, {"", false},      {"clear", true}, {"clearer", true},
                        {"Clear", false}, {"CLEAR", false}, {"clea", false}, {" clear", false}};
  for (const Case& c : cases)
    EXPECT_EQ(moxil::clear_asked(c.word), c.clears) << (c.word ? c.word : "(none)");
}

TEST_F(Moxil, StarsMarkThousandRandomPoints) {
  moxil::Stars();
  const auto drawn = moxil_test::screen();
  EXPECT_EQ(moxil::t, 1000);
  EXPECT_TRUE(made_draws(2000));

  graph::cleardevice();
  graph::setcolor(15);
  Lcg m;
  int marks_on_screen = 0;
  for (int n = 0; n < 1000; ++n) {
    const int u = m.R(1000);
    const int v = m.R(1400);
    graph::arc(u, v, 90, 91, 130);
    marks_on_screen += u < 640 && v - 130 >= 0 && v - 130 < 480;
  }
  EXPECT_EQ(drawn, moxil_test::screen());
  EXPECT_GT(marks_on_screen, 50);
  EXPECT_EQ(moxil_test::count_color(drawn, 15) > 0, true);
}

// What a figure does when a key is already waiting as it starts: how long it
// still waits, whether it clears, how many random draws it still makes. The
// key stays in the buffer in every case.
TEST_F(Moxil, FiguresWithAKeyWaiting) {
  struct Case {
    const char* name;
    std::function<int()> run;
    int64_t wait_ms;
    bool clears;
    int draws;
  };
  const Case cases[] = {
      {"shapes", [] { return moxil::Do_Poly(nullptr); }, 0, false, 1},
      {"shapes clear", [] { return moxil::Do_Poly("clear"); }, 500, true, 1},
      {"shapes Clear", [] { return moxil::Do_Poly("Clear"); }, 0, false, 1},
      {"circles", [] { return moxil::Do_Circles(nullptr); }, 2000, false, 2002},
      {"circles clearer", [] { return moxil::Do_Circles("clearer"); }, 2500, true, 2002},
      {"circles Clear", [] { return moxil::Do_Circles("Clear"); }, 2000, false, 2002},
      {"pattern clear", [] { return moxil::Do_Patn("clear"); }, 0, false, 0},
      {"arcs clear", [] { return moxil::Arcs("clear"); }, 0, false, 0},
      {"one arc clear", [] { return moxil::Singl_Arcs("clear"); }, 0, false, 2001},
      {"cones clear", [] { return moxil::Test_Arcs("clear"); }, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paint_red();
    console::push_key(kKeyX);
    dos::srand_reset();
    const int64_t start = console::now_ms();
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(console::now_ms() - start, c.wait_ms);
    const auto pixels = moxil_test::screen();
    if (c.clears)
      EXPECT_EQ(moxil_test::count_color(pixels, 0), console::kPageBytes);
    else
      EXPECT_GT(moxil_test::count_color(pixels, kRed), console::kPageBytes / 2);
    EXPECT_TRUE(made_draws(c.draws));
    ASSERT_TRUE(console::key_waiting());
    EXPECT_EQ(console::peek_key(), kKeyX);
    moxil_test::drain_keys();
  }
}

// A figure left alone does its whole work: its waits on the virtual clock, its
// keyboard tests (each costs the headless clock a little) and its number of
// random draws follow from its steps.
TEST_F(Moxil, FiguresRunToTheirEnd) {
  // The shapes figure waits a random time after each of its 150 polygons.
  Lcg m;
  m.next();  // the first colour index
  int64_t shapes_ms = 0;
  for (int step = 0; step < 150; ++step) {
    shapes_ms += m.R(450);
    m.skip(45 + 7);  // 15 triples and the next polygon
  }
  const int shapes_draws = 1 + 150 * (1 + 45 + 7) + 200 * 3;

  struct Case {
    const char* name;
    std::function<int()> run;
    int64_t wait_ms;
    int key_tests;
    bool clears;
    int draws;
  };
  const Case cases[] = {
      {"shapes", [] { return moxil::Do_Poly(nullptr); }, shapes_ms, 350, false, shapes_draws},
      {"shapes clear", [] { return moxil::Do_Poly("clear"); }, shapes_ms + 500, 350, true,
       shapes_draws},
      {"circles", [] { return moxil::Do_Circles(nullptr); }, 2000, 530, false, 2002},
      {"circles clear", [] { return moxil::Do_Circles("clear"); }, 2500, 530, true, 2002},
      // Four passes of 400 steps of 50 ms and a 3 s pause.
      {"arcs", [] { return moxil::Arcs(nullptr); }, 4 * 23000, 4 * 401, false, 4 * (400 + 5)},
      {"arcs clear", [] { return moxil::Arcs("clear"); }, 4 * 23500, 4 * 401, true, 4 * (400 + 5)},
      // Each pass also draws a star field and a colour; no wait after a clear.
      {"one arc", [] { return moxil::Singl_Arcs(nullptr); }, 4 * 23000, 4 * 401, false,
       4 * (2000 + 1 + 400 + 3)},
      {"one arc clear", [] { return moxil::Singl_Arcs("clear"); }, 4 * 23000, 4 * 401, true,
       4 * (2000 + 1 + 400 + 3)},
      // 99 circles of 100 ms, 40 of 50 ms, the rest without a wait, then 3 s.
      {"cones", [] { return moxil::Test_Arcs(nullptr); }, 9900 + 2000 + 3000, 369 + 8, false, 7},
      {"cones clear", [] { return moxil::Test_Arcs("clear"); }, 9900 + 2000 + 3500, 369 + 8, true,
       7},
  };
  const int64_t poll_ms = moxil_test::poll_cost_ms();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paint_red();
    dos::srand_reset();
    moxil::stangle1 = moxil::endangle1 = moxil::stangle2 = moxil::endangle2 = 0;
    moxil::radius = 100;
    const int64_t start = console::now_ms();
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(console::now_ms() - start, c.wait_ms + c.key_tests * poll_ms);
    const auto pixels = moxil_test::screen();
    if (c.clears)
      EXPECT_EQ(moxil_test::count_color(pixels, 0), console::kPageBytes);
    else
      EXPECT_LT(moxil_test::count_color(pixels, kRed), console::kPageBytes);
    EXPECT_TRUE(made_draws(c.draws));
    EXPECT_FALSE(console::key_waiting());
  }
}

TEST_F(Moxil, ArcAnglesAndRadiusLiveOnBetweenCalls) {
  moxil::Arcs(nullptr);
  Lcg m;
  m.skip(4 * 405 - 5);
  EXPECT_EQ(moxil::stangle1, m.R(200));
  EXPECT_EQ(moxil::endangle1, m.R(20));
  EXPECT_EQ(moxil::stangle2, m.R(10));
  EXPECT_EQ(moxil::endangle2, m.R(100));
  EXPECT_EQ(moxil::radius, m.R(5));

  // A key in the next call leaves them as they are.
  const int16_t kept[] = {moxil::stangle1, moxil::endangle1, moxil::stangle2, moxil::endangle2,
                          moxil::radius};
  console::push_key(kKeyX);
  moxil::Arcs(nullptr);
  const int16_t now[] = {moxil::stangle1, moxil::endangle1, moxil::stangle2, moxil::endangle2,
                         moxil::radius};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(now[k], kept[k]);
}

// The cones drawn from their table: centre, radius, direction and length of
// each run, and the colour each run takes.
TEST_F(Moxil, ConesFollowTheirTable) {
  moxil::Test_Arcs(nullptr);
  const auto drawn = moxil_test::screen();

  enum Color { kDoColor, kSame, kRaw };
  struct Run {
    bool restart;
    int x, y, r;
    int limit;
    int dx, dy;
    Color color;
  };
  const Run runs[] = {
      {true, 319, 239, 150, 100, -1, 0, kDoColor}, {false, 0, 0, 0, 120, -1, 0, kDoColor},
      {false, 0, 0, 0, 140, -1, 0, kDoColor},      {true, 450, 390, 50, 30, -1, 0, kDoColor},
      {false, 0, 0, 0, 50, -1, 0, kSame},          {true, 150, 50, 50, 45, 1, 0, kDoColor},
      {true, 500, 50, 75, 75, 1, 0, kRaw},         {true, 100, 400, 65, 64, 0, -1, kRaw},
  };
  graph::cleardevice();
  Lcg m;
  int x = 0, y = 0, r = 0, f = 0, color = 15, circles = 0;
  for (const Run& run : runs) {
    if (run.color == kDoColor) {
      color = m.R(15);
      if (color == 0) color = 15;
    } else if (run.color == kRaw) {
      color = m.R(15);
    }
    if (run.restart) {
      x = run.x;
      y = run.y;
      r = run.r;
      f = 1;
    }
    graph::setcolor(color);
    for (; f < run.limit; ++f) {
      x += run.dx;
      y += run.dy;
      graph::circle(x, y, --r);
      ++circles;
    }
  }
  EXPECT_EQ(circles, 99 + 20 + 20 + 29 + 20 + 44 + 74 + 63);
  EXPECT_EQ(drawn, moxil_test::screen());
}

}  // namespace
