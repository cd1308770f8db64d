// Text on the device: sizes of the three fonts, justification, the current
// position and the text trace.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graph_test_util.h"
#include "platform/graph/graph.h"

namespace {

using namespace graph;
using graph_test::count;
using graph_test::count_all;
using graph_test::Device;

using Text = Device;

TEST_F(Text, SizesOfTheFontsAtTheirScales) {
  struct Case {
    int font, mx, dx, my, dy;
    int height;      // textheight
    int width_of_m;  // textwidth("MMMM") / 4 within 1
  } cases[] = {
      {DEFAULT_FONT, 1, 1, 1, 1, 8, 8},   {DEFAULT_FONT, 2, 1, 3, 1, 24, 16},
      {DEFAULT_FONT, 6, 5, 3, 2, 12, 9},  {TRIPLEX_FONT, 1, 1, 1, 1, 30, 20},
      {TRIPLEX_FONT, 6, 13, 1, 2, 15, 9}, {SMALL_FONT, 1, 1, 1, 1, 10, 7},
      {SMALL_FONT, 6, 5, 3, 2, 15, 8},
  };
  for (const auto& c : cases) {
    settextstyle(c.font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(c.mx, c.dx, c.my, c.dy);
    ASSERT_EQ(graphresult(), grOk);
    EXPECT_EQ(textheight("H"), c.height) << c.font << " " << c.mx << "/" << c.dx;
    EXPECT_NEAR(textwidth("MMMM") / 4.0, c.width_of_m, 1.0) << c.font;
    EXPECT_EQ(textwidth(""), 0);
  }
  // The bitmap font at factors 1: 8 pixels a character, a line step of 10.
  settextstyle(DEFAULT_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  setusercharsize(1, 1, 1, 1);
  EXPECT_EQ(textwidth("Hello"), 40);
  EXPECT_EQ(textheight("H") + 2, 10);
}

TEST_F(Text, TextStaysInItsBoxAndJustifies) {
  for (int font : {DEFAULT_FONT, TRIPLEX_FONT, SMALL_FONT}) {
    cleardevice();
    settextstyle(font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(1, 1, 1, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    const char* s = "HEH";  // no descenders, no ascenders above the capitals
    int w = textwidth(s), h = textheight(s);
    outtextxy(100, 100, s);
    int drawn = count_all(15);
    EXPECT_GT(drawn, 10) << font;
    EXPECT_EQ(count(100, 100, 100 + w, 100 + h, 15), drawn) << font;
    // The bitmap font's capitals reach the top row; a stroked font keeps room
    // above its tallest stroke, its capitals start in the top third.
    if (font == DEFAULT_FONT)
      EXPECT_GT(count(100, 100, 100 + w, 101, 15), 0);
    else
      EXPECT_EQ(count(100, 100, 100 + w, 101, 15), 0) << font;
    EXPECT_GT(count(100, 100, 100 + w, 100 + h / 3 + 1, 15), 0) << font;
    // Centred on x: the same picture moved left by half the width.
    cleardevice();
    settextjustify(CENTER_TEXT, TOP_TEXT);
    outtextxy(100 + w / 2, 100, s);
    EXPECT_EQ(count(100, 100, 100 + w, 100 + h, 15), drawn) << font;
    // Right: ends at x.
    cleardevice();
    settextjustify(RIGHT_TEXT, TOP_TEXT);
    outtextxy(100 + w - 1, 100, s);
    EXPECT_EQ(count(100, 100, 100 + w, 100 + h, 15), drawn) << font;
  }
}

TEST_F(Text, OuttextMovesTheCurrentPositionWhenLeftJustified) {
  moveto(10, 20);
  outtext("abc");
  EXPECT_EQ(getx(), 34);
  EXPECT_EQ(gety(), 20);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  outtext("abc");
  EXPECT_EQ(getx(), 34);
}

TEST_F(Text, EveryTextIsTracedWithItsScreenAnchor) {
  std::string file = ::testing::TempDir() + "graph_text_trace.txt";
  std::filesystem::remove(file);
  setenv("PC_TRACE", file.c_str(), 1);
  setviewport(10, 43, 639, 454, 1);
  setcolor(14);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  setusercharsize(6, 13, 1, 2);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  outtextxy(300, 5, "Main Menu 100%");
  settextstyle(DEFAULT_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  setusercharsize(1, 1, 1, 1);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  moveto(4, 6);
  outtext("a\tb");
  outtextxy(0, 0, "");
  unsetenv("PC_TRACE");
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(),
            "text\t310\t48\t14\t1\t6/13,1/2\t1,2\tMain Menu 100%\n"
            "text\t14\t49\t14\t0\t1/1,1/1\t0,2\ta\\tb\n"
            "text\t10\t43\t14\t0\t1/1,1/1\t0,2\t\n");
}

TEST_F(Text, BadTextSettingsAreRefused) {
  settextstyle(7, HORIZ_DIR, 0);
  EXPECT_EQ(graphresult(), grInvalidFontNum);
  setusercharsize(1, 0, 1, 1);
  EXPECT_EQ(graphresult(), grError);
  settextjustify(3, 2);
  EXPECT_EQ(graphresult(), grError);
  EXPECT_EQ(textheight("H"), 8);  // still the bitmap font at factors 1
}

}  // namespace
