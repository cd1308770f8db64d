// Text lines, styles and measures, in both forms.
#include <string>

#include "grafic_test_util.h"

using namespace grafic_test;

namespace {

// The box of the pixels in colour c, or an empty box (right < left).
struct Box {
  int left = kW, top = kH, right = -1, bottom = -1;
};
Box lit_box(uint8_t c) {
  Box b;
  Canvas s = screen();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (s.at(x, y) == c) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

}  // namespace

TEST_F(GRAFIC_FIXTURE, BitmapFontAtUnitScaleStepsTenPixels) {
  grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1);
  EXPECT_EQ(grafic::Get_Height("H"), 10);
  EXPECT_EQ(grafic::Get_Width("HH"), 16);
  EXPECT_EQ(grafic::Do_A_Line(10, 20, 15, 0, "Hello"), 30);
  // The text lies in its 8x8 cells from (10, 20), in the line's colour.
  const Box b = lit_box(15);
  EXPECT_GE(b.left, 10);
  EXPECT_LE(b.right, 10 + 5 * 8 - 1);
  EXPECT_GE(b.top, 20);
  EXPECT_LE(b.bottom, 27);
  EXPECT_EQ(graph::getcolor(), 15);
}

TEST_F(GRAFIC_FIXTURE, LineStepFollowsTheFontInUse) {
  // The step is the height of "H" plus 2 in whatever font and scale is chosen.
  const int16_t styles[][5] = {{0, 2, 1, 2, 1}, {1, 6, 13, 1, 2}, {2, 6, 5, 3, 2}, {2, 4, 3, 2, 1}};
  for (const auto& s : styles) {
    grafic::TextStyle132(s[0], 0, 2, s[1], s[2], s[3], s[4]);
    const int16_t step = static_cast<int16_t>(graph::textheight("H") + 2);
    EXPECT_GT(step, 2) << "font " << s[0];
    EXPECT_EQ(grafic::Do_A_Line(100, 40, 14, 1, "Step"), 40 + step) << "font " << s[0];
    EXPECT_EQ(grafic::Get_Height("H"), step);
  }
}

TEST_F(GRAFIC_FIXTURE, JustificationOtherThanOneIsLeft) {
  grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1);
  grafic::Do_A_Line(200, 50, 14, 0, "Left");
  const Canvas left = screen();
  for (int16_t just : {2, -1, 7}) {
    grafic::ClearIt();
    grafic::Do_A_Line(200, 50, 14, just, "Left");
    EXPECT_TRUE(same_screen(left)) << "Just " << just;
  }
  // Just 1 centres the text on x.
  grafic::ClearIt();
  grafic::Do_A_Line(200, 50, 14, 1, "Left");
  const Box b = lit_box(14);
  EXPECT_GE(b.left, 200 - 16);
  EXPECT_LE(b.right, 200 + 15);
  EXPECT_LT(b.left, 200);
  EXPECT_GT(b.right, 200);
}

TEST_F(GRAFIC_FIXTURE, EmptyLineDrawsNothingAndStillAdvances) {
  grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1);
  EXPECT_EQ(grafic::Do_A_Line(10, 100, 15, 0, ""), 110);
  EXPECT_EQ(grafic::Do_A_Line(10, 100, 15, 1, nullptr), 110);
  EXPECT_TRUE(same_screen(Canvas{}));
}

TEST_F(GRAFIC_FIXTURE, PerCentSignsInALineAreDrawnAsTheyStand) {
  // Each line must look exactly as the device draws the same text.
  for (const char* text : {"100%", "50%d off", "%s%s%n", "%%"}) {
    for (int16_t font : {0, 2}) {
      SCOPED_TRACE(testing::Message() << text << " font " << font);
      grafic::ClearIt();
      grafic::TextStyle132(font, 0, 2, 1, 1, 1, 1);
      graph::setcolor(11);
      graph::settextjustify(graph::LEFT_TEXT, graph::TOP_TEXT);
      graph::outtextxy(30, 60, text);
      const Canvas direct = screen();
      grafic::ClearIt();
      grafic::Do_A_Line(30, 60, 11, 0, text);
      EXPECT_TRUE(same_screen(direct));
    }
  }
}

TEST_F(GRAFIC_FIXTURE, GprintfFormatsDrawsAndMovesDown) {
  grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1);
  grafic::Left_Text();
  graph::setcolor(10);
  int16_t x = 20;
  int16_t y = 30;
  EXPECT_EQ(grafic::gprintf(&x, &y, "%d%% of %s", 75, "C:"), 9);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 40);
  const Canvas formatted = screen();
  grafic::ClearIt();
  graph::outtextxy(20, 30, "75% of C:");
  EXPECT_TRUE(same_screen(formatted));
}

TEST_F(GRAFIC_FIXTURE, TextLongerThanTheBufferIsCut) {
  grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1);
  grafic::Left_Text();
  std::string longer;  // no short period, so a shifted text cannot look the same
  for (int i = 0; i < 400; ++i) longer += static_cast<char>('a' + i % 26);
  int16_t x = 0;
  int16_t y = 0;
  EXPECT_EQ(grafic::gprintf(&x, &y, "%s", longer.c_str()), grafic::kTextBufSize - 1);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(grafic::Do_A_Line(0, 20, 15, 0, longer.c_str()), 30);
  // Centred, it is the cut text that is centred on x.
  grafic::ClearIt();
  const std::string cut = longer.substr(0, grafic::kTextBufSize - 1);
  grafic::Do_A_Line(320, 100, 15, 1, longer.c_str());
  const Canvas drawn = screen();
  grafic::ClearIt();
  graph::settextjustify(graph::CENTER_TEXT, graph::TOP_TEXT);
  graph::outtextxy(320, 100, cut);
  EXPECT_TRUE(same_screen(drawn));
}
