// Filled windows, frames, glyphs and the screen save, in both forms.
#include <random>

#include "grafic_test_util.h"

using namespace grafic_test;

// Both cases start from a cleared full screen, then narrow the viewport, so the comparison sees
// only what Window painted there.
TEST_F(GRAFIC_FIXTURE, WindowFillsTheViewportOutlinedWhereItReaches) {
  struct Case {
    const char* name;
    int l, t, r, b;
    bool right_edge;  // the outline's right side x = MAXX falls inside
  };
  const Case cases[] = {
      {"small viewport", 100, 100, 300, 200, false},
      {"page area", 0, 43, 639, 479 - 25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
    grafic::ClearIt();
    grafic::Set_ViewPort(c.l, c.t, c.r, c.b, 1);
    grafic::Set_Draw_Color(14);
    EXPECT_EQ(grafic::Window(1, 4), 0);
    // The outline is the same full-screen rectangle for either viewport; Window does not scale it
    // to the viewport's size.
    const int16_t poly[8] = {0, 0, 0, 479, 639, 479, 639, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(grafic::Poly[i], poly[i]);

    Canvas expected;
    expected.fill(c.l, c.t, c.r, c.b, 4);
    expected.vline(c.l, c.t, c.b, 14);
    expected.hline(c.l, c.r, c.t, 14);
    // The outline's corners count from the viewport's corner. With l = 0 its right side lands on
    // column 639, but with l = 100 it would land on 739 and is clipped. Its bottom, y = 479, lands
    // on 522 or lower, below both viewports, so no bottom line is expected.
    if (c.right_edge) expected.vline(639, c.t, c.b, 14);
    EXPECT_TRUE(same_screen(expected));
  }
}

TEST_F(GRAFIC_FIXTURE, WindowFillsWithThePattern) {
  // An empty pattern paints the background; a hatch leaves some of what was there.
  grafic::Set_Draw_Color(2);
  grafic::Window(1, 2);
  grafic::Set_ViewPort(10, 10, 89, 89, 1);
  // Drawing in 0 hides the outline in the empty fill. Left at 2, the top and left sides would
  // break the solid block expected below.
  grafic::Set_Draw_Color(0);
  grafic::Window(0, 5);
  Canvas expected;
  expected.fill(0, 0, 639, 479, 2);
  expected.fill(10, 10, 89, 89, 0);
  EXPECT_TRUE(same_screen(expected));

  grafic::Window(7, 5);
  int fg = 0;
  Canvas s = screen();
  // Row and column 10 carry the outline, so counting starts at 11, which leaves 79 * 79 pixels.
  // The two strict limits rule out both an empty and a solid fill.
  for (int y = 11; y <= 89; ++y)
    for (int x = 11; x <= 89; ++x) fg += s.at(x, y) == 5;
  EXPECT_GT(fg, 0);
  EXPECT_LT(fg, 79 * 79);
}

TEST_F(GRAFIC_FIXTURE, BordersInAHundredByThirtyViewport) {
  struct Case {
    const char* name;
    bool double_frame;                      // DrawBorder, else Do_Bdr
    std::vector<std::array<int, 4>> rects;  // viewport-relative
  };
  // The viewport's far corner is 99,29. Do_Bdr's frame lies one pixel in from the edge;
  // DrawBorder's lie on the edge and five pixels in (99 - 5 = 94, 29 - 5 = 24).
  const Case cases[] = {
      {"Do_Bdr", false, {{1, 1, 98, 28}}},
      {"DrawBorder", true, {{0, 0, 99, 29}, {5, 5, 94, 24}}},
  };
  const int L = 200, T = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
    grafic::ClearIt();
    grafic::Set_ViewPort(L, T, L + 99, T + 29, 1);
    if (c.double_frame)
      grafic::DrawBorder(10, 0, 1);
    else
      grafic::Do_Bdr(10, 0, 1);
    Canvas expected;
    for (const auto& r : c.rects) expected.rect(L + r[0], T + r[1], L + r[2], T + r[3], 10);
    EXPECT_TRUE(same_screen(expected));
    // The border's colour stays set as the drawing colour after the call.
    EXPECT_EQ(graph::getcolor(), 10);
  }
}

TEST_F(GRAFIC_FIXTURE, ThreePixelFrameIsCentredOnItsLine) {
  // Do_Bdr(_, _, 3) covers rows 0..2 and 27..29 of a 30-row viewport; a
  // one-pixel frame drawn next runs along its middle.
  const int L = 200, T = 150;
  grafic::Set_ViewPort(L, T, L + 99, T + 29, 1);
  grafic::Do_Bdr(7, 0, 3);
  grafic::Do_Bdr(1, 0, 2);
  Canvas s = screen();
  for (int y = 0; y < 30; ++y) {
    // The second frame overwrites the middle of the first, so rows 1 and 28 are tested before the
    // rows that keep 7. Column 50 is clear of the vertical sides, just as row 15 is clear of the
    // horizontal ones in the loop below.
    const uint8_t want = (y == 1 || y == 28) ? 1 : (y == 0 || y == 2 || y == 27 || y == 29) ? 7 : 0;
    EXPECT_EQ(s.at(L + 50, T + y), want) << "row " << y;
  }
  for (int x = 0; x < 100; ++x) {
    const uint8_t want = (x == 1 || x == 98) ? 1 : (x == 0 || x == 2 || x == 97 || x == 99) ? 7 : 0;
    EXPECT_EQ(s.at(L + x, T + 15), want) << "column " << x;
  }
}

TEST_F(GRAFIC_FIXTURE, StarAndArrowStrokesEndWhereTheyShould) {
  grafic::Set_ViewPort(100, 100, 400, 300, 1);
  graph::setcolor(14);
  grafic::draw_star(50, 40, 10);
  // The star returns to its start; its first stroke runs 3s down, its third 3s across.
  EXPECT_EQ(graph::getx(), 50);
  EXPECT_EQ(graph::gety(), 40);
  Canvas s = screen();
  // With s = 10 the down stroke runs from y 40 to 40 + 3 * 10 = 70. The cross stroke lies one s
  // below the start and begins one s to its left, at x 40.
  for (int y = 40; y <= 70; ++y) EXPECT_EQ(s.at(150, 100 + y), 14) << "down stroke y " << y;
  for (int x = 40; x <= 70; ++x) EXPECT_EQ(s.at(100 + x, 150), 14) << "cross stroke x " << x;

  grafic::ClearIt();
  graph::setcolor(12);
  grafic::draw_arrow(20, 100);
  // The position ends at the tip, 40 pixels right of the start. The head's base crosses the shaft
  // 20 pixels behind it, at viewport x 40.
  EXPECT_EQ(graph::getx(), 60);
  EXPECT_EQ(graph::gety(), 100);
  s = screen();
  for (int x = 20; x <= 60; ++x) EXPECT_EQ(s.at(100 + x, 200), 12) << "shaft x " << x;
  for (int y = 90; y <= 110; ++y) EXPECT_EQ(s.at(140, 100 + y), 12) << "head base y " << y;
  EXPECT_EQ(s.at(161, 200), 0);  // nothing past the tip
}

TEST_F(GRAFIC_FIXTURE, EllipseIsFilledAndBounded) {
  grafic::Make_Ellipse(1, 13, 320, 240, 60, 30);
  Canvas s = screen();
  EXPECT_EQ(s.at(320, 240), 13);
  EXPECT_EQ(s.at(320 + 59, 240), 13);
  EXPECT_EQ(s.at(320, 240 - 29), 13);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (s.at(x, y) != 0) {
        // The limit is one pixel beyond each radius: x = 381 passes, 382 fails.
        ASSERT_LE(std::abs(x - 320), 61) << x << "," << y;
        ASSERT_LE(std::abs(y - 240), 31) << x << "," << y;
      }
  EXPECT_EQ(graph::getcolor(), 13);
}

TEST_F(GRAFIC_FIXTURE, SavedScreenComesBackWhole) {
  // Every pixel different from its neighbours, so no band can come back shifted.
  std::mt19937 random(7);
  auto page = console::page(0);
  // The fixed seed gives the same page on every run, and % 16 keeps each pixel a valid colour.
  for (auto& p : page) p = static_cast<uint8_t>(random() % 16);
  const Canvas before = screen();

  grafic::ScreenBuf buf;
  EXPECT_EQ(grafic::save_screen(buf), 0);
  for (const auto& block : buf) EXPECT_NE(block, nullptr);
  EXPECT_TRUE(same_screen(before));  // saving draws nothing

  grafic::Set_Draw_Color(15);
  // Painting over the page makes a restore that does nothing fail the comparison.
  grafic::Window(1, 9);
  grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
  EXPECT_EQ(grafic::restore_screen(buf), 0);
  EXPECT_TRUE(same_screen(before));
  for (const auto& block : buf) EXPECT_EQ(block, nullptr);  // released
}

TEST_F(GRAFIC_FIXTURE, SaveIsReusableAcrossPopUps) {
  // Two save/restore pairs in a row, the second over a different screen.
  grafic::ScreenBuf buf;
  // The second pass saves into the blocks the first restore released. Since 12 differs from 3,
  // stale data from the first pass would show.
  for (uint8_t colour : {3, 12}) {
    grafic::Set_Draw_Color(colour);
    grafic::Window(1, colour);
    const Canvas before = screen();
    grafic::save_screen(buf);
    grafic::ClearIt();
    grafic::restore_screen(buf);
    EXPECT_TRUE(same_screen(before)) << int(colour);
  }
}

TEST_F(GRAFIC_FIXTURE, WriteModesAndPages) {
  grafic::Insert();
  graph::setcolor(9);
  graph::line(10, 10, 50, 10);
  graph::line(30, 10, 70, 10);  // the overlap cancels out
  Canvas expected;
  // The lines share x 30 to 50, where 9 ^ 9 gives 0, so only 10..29 and 51..70 remain.
  expected.hline(10, 29, 10, 9);
  expected.hline(51, 70, 10, 9);
  EXPECT_TRUE(same_screen(expected));
  grafic::OverWrite();
  // Still combining by exclusive or, this line would erase those two ends and fill the gap;
  // copying gives an unbroken 9.
  graph::line(10, 10, 70, 10);
  expected.hline(10, 70, 10, 9);
  EXPECT_TRUE(same_screen(expected));

  // Drawing on page 1 leaves the page shown alone.
  grafic::set_Apage(1);
  grafic::Pixl(5, 5, 12);
  EXPECT_TRUE(same_screen(expected));
  EXPECT_EQ(console::page(1)[5 * kW + 5], 12);
  grafic::set_Vpage(1);
  EXPECT_EQ(console::visual_page(), 1);
  grafic::set_Vpage(0);
  grafic::set_Apage(0);
}
