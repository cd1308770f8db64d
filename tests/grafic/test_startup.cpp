// Start-up, modes and the viewport check, in both forms.
#include "grafic_test_util.h"

using namespace grafic_test;

// The fixture has already started graphics. The maxima are the last valid coordinates, so a 640 by
// 480 screen gives 639 and 479.
TEST_F(GRAFIC_FIXTURE, StartUpGivesTheVgaScreen) {
  EXPECT_EQ(grafic::MAXX, 639);
  EXPECT_EQ(grafic::MAXY, 479);
  EXPECT_EQ(grafic::GetMax_X(), 639);
  EXPECT_EQ(grafic::GetMax_Y(), 479);
  EXPECT_EQ(grafic::GraphDriver, graph::VGA);
  EXPECT_EQ(grafic::ErrorCode, 0);
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
}

// Viewport, colour and screen contents are all moved off their defaults first, so a setting that
// survived the trip through text mode would show up in the checks below.
TEST_F(GRAFIC_FIXTURE, TextModeAndBackResetsEverySetting) {
  grafic::Set_ViewPort(100, 100, 200, 200, 1);
  grafic::Set_Draw_Color(4);
  grafic::Window(1, 4);
  grafic::set_Txt_mode();
  EXPECT_EQ(console::mode(), console::Mode::Text);

  grafic::Graf();
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
  graph::viewporttype v{};
  graph::getviewsettings(&v);
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_EQ(v.right, 639);
  EXPECT_EQ(v.bottom, 479);
  EXPECT_EQ(graph::getcolor(), 15);
  EXPECT_TRUE(same_screen(Canvas{}));  // cleared
}

// The second viewport ends at 479 - 25 = 454. Its edges are reported in screen coordinates, while
// the current position counts from the viewport's own corner and so is 0, 0 although the top is at
// 43.
TEST_F(GRAFIC_FIXTURE, WholeScreenViewportIsAccepted) {
  EXPECT_EQ(grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1), 0);
  EXPECT_EQ(grafic::Set_ViewPort(0, 43, grafic::MAXX, grafic::MAXY - 25, 1), 0);
  graph::viewporttype v{};
  graph::getviewsettings(&v);
  EXPECT_EQ(v.top, 43);
  EXPECT_EQ(v.bottom, 454);
  EXPECT_EQ(graph::getx(), 0);
  EXPECT_EQ(graph::gety(), 0);
}

// Each case breaks a single rule, so one check cannot hide the lack of another. The last two put
// an edge just one pixel before its opposite, as in left 300 and right 299.
TEST_F(GRAFIC_FIXTURE, InvalidViewportEndsTheProgram) {
  struct Case {
    int16_t l, t, r, b;
  };
  const Case cases[] = {
      {0, 0, 640, 479},    // right past the screen
      {0, 0, 639, 480},    // bottom past the screen
      {-1, 0, 639, 479},   // negative left
      {0, -1, 639, 479},   // negative top
      {300, 0, 299, 479},  // right left of left
      {0, 200, 639, 199},  // bottom above top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    // The call exits the process, so it runs in a child and the parent's graphics carry on for the
    // next case. The anchors in the pattern require the message to be the whole output.
    EXPECT_EXIT(GRAFIC_STDOUT_TO_STDERR(grafic::Set_ViewPort(c.l, c.t, c.r, c.b, 1)),
                testing::ExitedWithCode(7), "^\n Graphics -- Invalid ViewPort Values\\.\\.\\.$");
  }
}

// The model paints in the same order as the device: green everywhere, then colour 0 over columns
// 10 to 49 and rows 20 to 59. A clear that is one pixel too large or too small fails the
// comparison.
TEST_F(GRAFIC_FIXTURE, ClearWinClearsOnlyTheViewport) {
  grafic::Set_Draw_Color(2);
  grafic::Window(1, 2);  // the whole screen green
  grafic::Set_ViewPort(10, 20, 49, 59, 1);
  grafic::Clear_Win();
  Canvas expected;
  expected.fill(0, 0, 639, 479, 2);
  expected.fill(10, 20, 49, 59, 0);
  EXPECT_TRUE(same_screen(expected));
}
