// The built saver run as a program: the same pictures on every start, the
// first frames the random sequence implies, the clear word, an unknown mode
// word, the key it leaves for the program that started it, and its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "moxil_run.h"
#include "moxil_test_util.h"
#include "tests/common/png_test.h"

namespace {

using moxil_test::Lcg;
using moxil_test::Outcome;
using moxil_test::run_moxil;

int count_not_black(const std::vector<uint8_t>& pixels) {
  return static_cast<int>(pixels.size()) - moxil_test::count_color(pixels, 0);
}

// The first snapshot of a run: the screen just before the script's key.
std::vector<uint8_t> first_frame(const Outcome& run) {
  EXPECT_FALSE(run.shots.empty());
  if (run.shots.empty()) return {};
  auto pixels = test_png::read_screen(run.shots.front());
  EXPECT_TRUE(pixels.has_value()) << run.shots.front();
  return pixels.value_or(std::vector<uint8_t>{});
}

// The random triple of the driver's first cycle, and the model after it.
struct Cycle {
  int b, c, d;
  Lcg model;
};
Cycle first_cycle() {
  Cycle cy{0, 0, 0, Lcg{}};
  for (int a = 2; a <= 15; ++a) {
    cy.b = cy.model.R(250);
    cy.c = cy.model.R(400);
    cy.d = cy.model.R(6);
  }
  if (cy.b == 0) cy.b = 1;
  if (cy.c == 0) cy.c = 1;
  if (cy.d == 0) cy.d = 1;
  return cy;
}

// The shapes polygon of a set-up, from the model.
std::vector<int> polygon(Lcg& m, int shared_b, int x, int y, int a) {
  using moxil_test::w16;
  std::vector<int> p(8);
  p[0] = 319;
  p[1] = m.R(479);
  p[2] = m.R(w16(319 - a));
  p[3] = m.R(w16(shared_b * a));
  p[4] = w16(639 - m.R(w16(x * a)));
  p[5] = w16(479 - m.R(w16(y + a)));
  p[6] = m.R(639);
  p[7] = m.R(479);
  return p;
}

class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { moxil_test::start_graphics(); }
  void SetUp() override {
    moxil_test::drain_keys();
    graph::cleardevice();
    graph::setcolor(15);
  }
};

TEST_F(Program, EveryModeDrawsTheSamePicturesOnEveryStart) {
  struct Case {
    const char* args;
    bool draws;
  };
  const Case cases[] = {
      {"", true},         {"shapes", true}, {"circles clear", true}, {"arcs", true},
      {"shapearc", true}, {"onearc", true}, {"DoPatn", true},        {"spacecones clear", true},
      {"Shapes", false},  // the words are compared case-sensitively
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome one = run_moxil("same-1", c.args, "<wait:3>x");
    const Outcome two = run_moxil("same-2", c.args, "<wait:3>x");
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(two.status, 0) << two.out;
    ASSERT_FALSE(one.shots.empty());
    ASSERT_EQ(one.shots.size(), two.shots.size());
    for (size_t n = 0; n < one.shots.size(); ++n)
      EXPECT_EQ(moxil_test::slurp(one.shots[n]), moxil_test::slurp(two.shots[n]))
          << one.shots[n].filename();
    const auto frame = first_frame(one);
    if (c.draws)
      EXPECT_GT(count_not_black(frame), 1000);
    else
      EXPECT_EQ(count_not_black(frame), 0);
  }
}

TEST_F(Program, FirstShapeIsThePolygonOfTheFirstCycle) {
  // The key comes at the second keyboard test: one polygon has been drawn.
  const Outcome run = run_moxil("first-shape", "", "<wait:0.001>x");
  EXPECT_EQ(run.status, 0) << run.out;
  const auto frame = first_frame(run);

  Cycle cy = first_cycle();
  const std::vector<int> points = polygon(cy.model, cy.b, cy.b, cy.c, cy.d);
  int color = cy.model.R(16) + 1;
  if (color > 15) color = 1;
  graph::setfillstyle(graph::SOLID_FILL, color);
  graph::setcolor(15);  // the outline takes the drawing colour of start-up
  graph::fillpoly(4, points.data());
  EXPECT_EQ(frame, moxil_test::screen());
}

TEST_F(Program, FirstRingsStartFromTheStarField) {
  const Outcome run = run_moxil("first-ring", "circles", "<wait:0.001>x");
  EXPECT_EQ(run.status, 0) << run.out;
  const auto frame = first_frame(run);

  Cycle cy = first_cycle();
  cy.model.skip(7);  // the set-up
  int color = cy.model.R(15);
  if (color == 0) color = 12;
  cy.model.next();  // the third sequence's colour
  graph::setcolor(15);
  for (int n = 0; n < 1000; ++n) {
    const int u = cy.model.R(1000);
    const int v = cy.model.R(1400);
    graph::arc(u, v, 90, 91, 130);
  }
  graph::setcolor(color);
  graph::circle(319, 239, 1);
  EXPECT_EQ(frame, moxil_test::screen());
}

// The other modes up to their second keyboard test: what each draws first
// tells which figures the mode word runs.
TEST_F(Program, FirstFrameOfEachModeShowsItsFigures) {
  auto stars = [](Lcg& m) {
    graph::setcolor(15);
    for (int n = 0; n < 1000; ++n) {
      const int u = m.R(1000);
      const int v = m.R(1400);
      graph::arc(u, v, 90, 91, 130);
    }
  };
  auto do_color = [](Lcg& m) {
    const int color = m.R(15);
    graph::setcolor(color == 0 ? 15 : color);
  };
  auto first_polygon = [](Lcg& m, const Cycle& cy) {
    const std::vector<int> points = polygon(m, cy.b, cy.b, cy.c, cy.d);
    int color = m.R(16) + 1;
    if (color > 15) color = 1;
    graph::setfillstyle(graph::SOLID_FILL, color);
    graph::fillpoly(4, points.data());
  };
  struct Case {
    const char* args;
    // The expected picture, drawn from the model as the driver's first
    // cycle leaves it (its triple drawn, the set-up not yet).
    std::function<void(Lcg&, const Cycle&)> draw;
  };
  const Case cases[] = {
      {"shapearc", first_polygon},
      {"arcs",
       [](Lcg& m, const Cycle&) {
         m.skip(7);
         graph::setcolor(15 - m.R(16));
         graph::arc(639, 478, 2, 3, 102);  // from the bottom right corner
         graph::arc(1, 2, 6, 10, 101);     // from the top left corner
       }},
      {"onearc",
       [&](Lcg& m, const Cycle&) {
         m.skip(7);
         stars(m);
         stars(m);
         do_color(m);
         graph::arc(639, 478, 2, 3, 100 + m.R(4));
       }},
      {"DoPatn",
       [](Lcg&, const Cycle&) {
         graph::setcolor(7);
         graph::setfillstyle(graph::SOLID_FILL, 7);
         graph::sector(319, 239, 0, 360, 319, 59);
       }},
      {"spacecones",
       [&](Lcg& m, const Cycle&) {
         m.skip(7);
         stars(m);
         do_color(m);
         graph::circle(318, 239, 149);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = run_moxil("first-frame", c.args, "<wait:0.001>x");
    EXPECT_EQ(run.status, 0) << run.out;
    const auto frame = first_frame(run);

    graph::cleardevice();
    graph::setcolor(15);
    Cycle cy = first_cycle();
    c.draw(cy.model, cy);
    EXPECT_EQ(frame, moxil_test::screen());
  }
}

TEST_F(Program, ClearWordClearsTheRingsAtTheirEnd) {
  // One circles figure draws all its rings at once and then pauses for 2 s;
  // the key comes during the pause, so the saver ends after this figure.
  struct Case {
    const char* args;
    bool cleared;
  };
  const Case cases[] = {{"circles", false},
                        {"circles clear", true},
                        {"circles clearer", true},
                        {"circles Clear", false}};
  // The 530 ring steps cost one keyboard test each; the key comes 1 s into
  // the pause that follows them.
  const int64_t pause_ms = 530 * moxil_test::poll_cost_ms() + 1000;
  char key_in_pause[64];
  std::snprintf(key_in_pause, sizeof key_in_pause, "<wait:%lld.%03lld>x",
                static_cast<long long>(pause_ms / 1000), static_cast<long long>(pause_ms % 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = run_moxil("clear", c.args, key_in_pause);
    EXPECT_EQ(run.status, 0) << run.out;
    // The last graphics snapshot is the picture the saver left.
    std::vector<uint8_t> last;
    for (const auto& shot : run.shots)
      if (auto pixels = test_png::read_screen(shot)) last = *pixels;
    ASSERT_FALSE(last.empty());
    if (c.cleared)
      EXPECT_EQ(count_not_black(last), 0);
    else
      EXPECT_GT(count_not_black(last), 1000);
  }
}

TEST_F(Program, UnknownModeKeepsABlackScreenUntilAKey) {
  const Outcome run = run_moxil("unknown", "nosuchword clear", "<wait:3>x");
  EXPECT_EQ(run.status, 0) << run.out;
  ASSERT_FALSE(run.shots.empty());
  const auto frame = first_frame(run);
  EXPECT_EQ(count_not_black(frame), 0);
  EXPECT_NE(run.trace.find("exit\tmoxil\t0"), std::string::npos) << run.trace;
}

// Started by another program on its console, the saver draws over that
// program's graphics screen, gives the display back in graphics mode and
// leaves the key that ended it waiting.
TEST_F(Program, KeyIsLeftForTheProgramThatStartedIt) {
  graph::setfillstyle(graph::SOLID_FILL, 1);
  graph::bar(0, 0, 639, 479);
  ASSERT_EQ(console::mode(), console::Mode::Graphics);

  constexpr console::KeyWord kKeyQ = 0x1071;
  console::push_key(kKeyQ);
  const int64_t start = console::now_ms();
  const std::string cmd = std::string(PC_BIN_DIR) + "/moxil circles";
  EXPECT_EQ(dos::system(cmd.c_str()), 0);
  // The rings stop at once but their 2 s pause still runs.
  EXPECT_GE(console::now_ms() - start, 2000);

  EXPECT_EQ(console::mode(), console::Mode::Graphics);
  // The star field of the rings, drawn before their first keyboard test.
  EXPECT_GT(moxil_test::count_color(moxil_test::screen(), 15), 0);
  ASSERT_TRUE(console::key_waiting());
  EXPECT_EQ(console::peek_key(), kKeyQ);
  EXPECT_EQ(console::read_key(), kKeyQ);
  EXPECT_FALSE(console::key_waiting());
}

// The mouse ends the saver too: a click, a wheel turn, a move of more than
// four pixels from where the pointer stood at the start. That event is left
// waiting as a key is; a smaller move is taken and forgotten.
TEST_F(Program, TheMouseEndsItAndItsEventIsLeftWaiting) {
  using console::MouseEvent;
  using console::MouseKind;
  auto ev = [](MouseKind k, int x, int y) {
    return MouseEvent{k, {static_cast<int16_t>(x), static_cast<int16_t>(y)}};
  };
  struct Case {
    const char* what;
    std::vector<MouseEvent> made;  // while the saver runs, in order
    MouseEvent left;               // what ended it
  };
  const Case cases[] = {
      {"five pixels across", {ev(MouseKind::Move, 105, 100)}, ev(MouseKind::Move, 105, 100)},
      {"five pixels up", {ev(MouseKind::Move, 100, 95)}, ev(MouseKind::Move, 100, 95)},
      {"four pixels, then a click",
       {ev(MouseKind::Move, 104, 96), ev(MouseKind::Click, 300, 200)},
       ev(MouseKind::Click, 300, 200)},
      {"a wheel turn", {ev(MouseKind::WheelDown, 0, 0)}, ev(MouseKind::WheelDown, 100, 100)},
      {"a double click", {ev(MouseKind::DoubleClick, 1, 2)}, ev(MouseKind::DoubleClick, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer stands at (100, 100) when the saver starts.
    console::drop_mouse();
    console::push_mouse(ev(MouseKind::Move, 100, 100));
    console::drop_mouse();
    for (const MouseEvent& e : c.made) console::push_mouse(e);
    const std::string cmd = std::string(PC_BIN_DIR) + "/moxil nosuchword";
    EXPECT_EQ(dos::system(cmd.c_str()), 0);
    EXPECT_EQ(console::take_mouse(), c.left);
    EXPECT_FALSE(console::peek_mouse());
  }
}

TEST_F(Program, GraphicsThatCannotStartEndWithCodeOne) {
  // A window display with no video driver to open it: no graphics hardware.
  const moxil_test::fs::path dir = moxil_test::scratch("no-display");
  const std::string cmd =
      "env -u PC_CONSOLE -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=no-such-driver "
      "PC_DISPLAY=window "
      "PC_KEYS=x " +
      moxil_test::quote(std::string(PC_BIN_DIR) + "/moxil") + " >" +
      moxil_test::quote((dir / "out.txt").string()) + " 2>&1 </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string out = moxil_test::slurp(dir / "out.txt");
  // The window library may add its own complaint on standard error.
  EXPECT_NE(out.find("Graphics error: Graphics hardware not detected\nPress any key to halt:"),
            std::string::npos)
      << out;
}

}  // namespace
