// Text on the device: sizes of the three fonts, justification, the current
// position and the text trace.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph_test_util.h"
#include "platform/console/unicode.h"
#include "platform/graph/graph.h"

namespace {

using namespace graph;
using graph_test::count;
using graph_test::count_all;
using graph_test::Device;
using graph_test::px;

using Text = Device;

TEST_F(Text, SizesOfTheFontsAtTheirScales) {
  struct Case {
    int font, mx, dx, my, dy;
    int height;      // textheight
    int width_of_m;  // textwidth("MMMM") / 4 within 1
  } cases[] = {
      {DEFAULT_FONT, 1, 1, 1, 1, 8, 8},   {DEFAULT_FONT, 2, 1, 3, 1, 24, 16},
      {DEFAULT_FONT, 6, 5, 3, 2, 12, 9},  {TRIPLEX_FONT, 1, 1, 1, 1, 30, 19},
      {TRIPLEX_FONT, 6, 13, 1, 2, 15, 9}, {SMALL_FONT, 1, 1, 1, 1, 10, 8},
      {SMALL_FONT, 6, 5, 3, 2, 15, 9},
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

// The ink of one character drawn at (100, 100), top-left justified.
struct Ink {
  int left = 1000, right = -1, top = 1000, bottom = -1;
  int top_left_x = -1, bottom_left_x = -1;  // leftmost ink of the top and bottom rows
};
Ink ink_of(char c) {
  cleardevice();
  settextjustify(LEFT_TEXT, TOP_TEXT);
  outtextxy(100, 100, std::string(1, c));
  Ink k;
  for (int y = 60; y < 200; ++y)
    for (int x = 60; x < 300; ++x)
      if (px(x, y)) {
        k.left = std::min(k.left, x);
        k.right = std::max(k.right, x);
        if (y < k.top) k.top = y, k.top_left_x = x;
        if (y > k.bottom) k.bottom = y, k.bottom_left_x = x;
      }
  return k;
}

// Every printable character of both stroked fonts, at the smallest and the
// common scales: its ink lies inside its cell (the width the device reports
// and the height), clear of the cell's top row and first column, where a
// frame or border drawn at the text's position runs.
TEST_F(Text, StrokedGlyphsStayInsideTheirCellClearOfItsTopAndLeft) {
  struct Case {
    int font, mx, dx, my, dy;
  } cases[] = {
      {TRIPLEX_FONT, 1, 1, 1, 1}, {TRIPLEX_FONT, 6, 16, 1, 2}, {TRIPLEX_FONT, 6, 13, 1, 2},
      {SMALL_FONT, 1, 1, 1, 1},   {SMALL_FONT, 8, 7, 4, 3},    {SMALL_FONT, 6, 5, 3, 2},
  };
  for (const auto& k : cases) {
    settextstyle(k.font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(k.mx, k.dx, k.my, k.dy);
    const int h = textheight("H");
    for (char c = '!'; c <= '~'; ++c) {
      const std::string s(1, c);
      const Ink ink = ink_of(c);
      const auto what = std::string("font ") + std::to_string(k.font) + " " + std::to_string(k.mx) +
                        "/" + std::to_string(k.dx) + " '" + s + "'";
      ASSERT_GE(ink.right, 0) << what << " draws nothing";
      EXPECT_GT(ink.top, 100) << what << " inks the top row";
      EXPECT_GT(ink.left, 100) << what << " inks the first column";
      EXPECT_LT(ink.bottom, 100 + h) << what;
      EXPECT_LE(ink.right, 100 + textwidth(s)) << what << " runs past its width";
    }
  }
}

// Characters that a glyph table can easily get wrong, drawn as themselves:
// "^" a caret (not an arrow: its ink in the upper half of the cell, never
// down to the baseline), "`" a grave accent (high, falling to the right, not
// a turned comma), and a "J" with a width of its own.
TEST_F(Text, CaretGraveAndJAreThemselves) {
  for (int font : {TRIPLEX_FONT, SMALL_FONT}) {
    settextstyle(font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(1, 1, 1, 1);
    const int h = textheight("H");
    const int baseline = ink_of('H').bottom;
    const Ink caret = ink_of('^');
    EXPECT_LT(caret.bottom, 100 + h / 2) << font << ": the caret reaches the lower half";
    EXPECT_LT(caret.bottom, baseline - h / 4) << font;
    EXPECT_LE(caret.top, ink_of('H').top + 1) << font << ": a caret stands as high as a capital";
    const Ink grave = ink_of('`');
    EXPECT_LT(grave.bottom, 100 + h / 2) << font;
    EXPECT_LT(grave.top_left_x, grave.bottom_left_x) << font << ": a grave falls to the right";
    const Ink j = ink_of('J');
    EXPECT_GE(textwidth("J"), j.right - j.left + 1) << font;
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

// The bitmap font at any scale and in both directions: pixel u, v of a
// character's cell is glyph bit u * 8 / width of glyph row v * 8 / height,
// and nothing is drawn outside the clip rectangle of the viewport.
TEST_F(Text, BitmapFontScalesEveryGlyphBitToItsPixels) {
  const std::string text = "A#g~";
  // The glyph bits, read back from the text drawn at factors 1.
  settextstyle(DEFAULT_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  setusercharsize(1, 1, 1, 1);
  cleardevice();
  outtextxy(0, 0, text);
  auto bit = [](size_t i, int col, int row) { return graph_test::px(int(i) * 8 + col, row) != 0; };
  std::vector<std::vector<bool>> glyphs(text.size(), std::vector<bool>(64));
  for (size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) glyphs[i][size_t(r * 8 + c)] = bit(i, c, r);

  struct Case {
    int mx, dx, my, dy, dir;
    int clip_left;  // viewport from this column (and row 0) to the screen's edge, clipped
  } cases[] = {
      {1, 1, 1, 1, HORIZ_DIR, 0},  {3, 2, 5, 3, HORIZ_DIR, 0}, {18, 7, 9, 2, HORIZ_DIR, 0},
      {1, 3, 1, 2, HORIZ_DIR, 0},  {2, 1, 3, 1, VERT_DIR, 0},  {7, 3, 5, 2, HORIZ_DIR, 37},
      {5, 2, 7, 3, VERT_DIR, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mx) + "/" + std::to_string(c.dx) + " " + std::to_string(c.my) +
                 "/" + std::to_string(c.dy) + " dir " + std::to_string(c.dir));
    setviewport(0, 0, 639, 479, 1);
    cleardevice();
    setviewport(c.clip_left, 0, 639, 479, 1);
    settextstyle(DEFAULT_FONT, c.dir, USER_CHAR_SIZE);
    setusercharsize(c.mx, c.dx, c.my, c.dy);
    const int cw = std::max(1, 8 * c.mx / c.dx), ch = std::max(1, 8 * c.my / c.dy);
    // Anchored left of the clip edge (vertical text: half its height), so the
    // cut goes through the text.
    const int ax = !c.clip_left ? 10 : c.dir == VERT_DIR ? -ch / 2 : -60;
    const int ay = c.dir == VERT_DIR ? 400 : 10;
    outtextxy(ax, ay, text);
    setviewport(0, 0, 639, 479, 1);
    int wrong = 0, lit = 0;
    for (size_t i = 0; i < text.size(); ++i)
      for (int v = 0; v < ch; ++v)
        for (int u = 0; u < cw; ++u) {
          const int along = int(i) * cw + u;
          const int sx = c.dir == VERT_DIR ? c.clip_left + ax + v : c.clip_left + ax + along;
          const int sy = c.dir == VERT_DIR ? ay - along : ay + v;
          if (sx < 0 || sx > 639 || sy < 0 || sy > 479) continue;
          const bool want = sx >= c.clip_left && glyphs[i][size_t(v * 8 / ch * 8 + u * 8 / cw)];
          wrong += (graph_test::px(sx, sy) != 0) != want;
          lit += want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 0);
    EXPECT_EQ(count_all(15), lit);  // nothing outside the cells
  }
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

namespace {

// The lit pixels of rows y0..y1 of the page, as (x, y) pairs.
std::vector<std::pair<int, int>> lit(int y0, int y1) {
  std::vector<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x < 640; ++x)
      if (px(x, y)) out.emplace_back(x, y);
  return out;
}

}  // namespace

// Every letter with a diacritic of Latin-1 and Latin Extended-A, in both
// stroked fonts at the sizes VELM uses most: its base letter's ink and
// advance, an accent that shows, above the letter's ink (below it for a
// cedilla and an ogonek), and all of it inside the text's cell.
TEST_F(Text, AccentsSitOnTheirLetterInsideTheCell) {
  struct Size {
    int font, mx, dx, my, dy;
  } sizes[] = {{TRIPLEX_FONT, 6, 13, 1, 2}, {TRIPLEX_FONT, 6, 6, 1, 1}, {TRIPLEX_FONT, 1, 1, 1, 1},
               {SMALL_FONT, 6, 5, 3, 2},    {SMALL_FONT, 13, 7, 4, 2},  {SMALL_FONT, 18, 7, 9, 2}};
  constexpr int kX = 100, kY = 100;
  for (const auto& z : sizes) {
    settextstyle(z.font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(z.mx, z.dx, z.my, z.dy);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setcolor(15);
    const int h = textheight("H");
    for (char32_t ch = 0xC0; ch < 0x180; ++ch) {
      const console::Accented a = console::accented_of(ch);
      if (!a.base) continue;
      SCOPED_TRACE(::testing::Message() << "font " << z.font << " " << z.mx << "/" << z.dx << " U+"
                                        << std::hex << uint32_t(ch));
      const std::string base(1, a.base), letter = console::utf8_of(ch);
      settextencoding(CP437_TEXT);
      cleardevice();
      outtextxy(kX, kY, base);
      // Rows well past the cell both ways, so ink outside it is seen.
      auto plain = lit(kY - 40, kY + h + 40);
      std::sort(plain.begin(), plain.end());
      const int base_width = textwidth(base);
      settextencoding(UTF8_TEXT);
      cleardevice();
      outtextxy(kX, kY, letter);
      EXPECT_EQ(textwidth(letter), base_width);
      const auto drawn = lit(kY - 40, kY + h + 40);
      // The letter's body: its ink, but for the dot of i and j, which an
      // accent takes the place of (the rows after the first empty one).
      int body_top = plain.front().second, body_bottom = -1;
      {
        std::vector<int> ys;
        for (const auto& p : plain) ys.push_back(p.second);
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        body_top = ys.front();
        for (size_t i = 1; i < ys.size(); ++i)
          if ((a.base == 'i' || a.base == 'j') && ys[i] > ys[i - 1] + 1) body_top = ys[i];
        body_bottom = ys.back();
      }
      int mark_top = 480, mark_bottom = -1;
      for (const auto& p : drawn) {
        if (std::binary_search(plain.begin(), plain.end(), p)) continue;
        mark_top = std::min(mark_top, p.second);
        mark_bottom = std::max(mark_bottom, p.second);
      }
      ASSERT_GE(mark_bottom, 0) << "no accent";
      const bool below = (a.mark == 0x0327 && a.base != 'g') || a.mark == 0x0328;
      if (a.mark < 0x0335 && !below) {
        EXPECT_LT(mark_bottom, body_top) << "the accent touches the letter\n"
                                         << graph_test::rows(kX - 2, kY - 1, kX + 24, kY + h);
      }
      if (below) {
        EXPECT_GT(mark_top, body_bottom - 1) << graph_test::rows(kX - 2, kY - 1, kX + 24, kY + h);
      }
      EXPECT_GE(mark_top, kY) << "above the cell";
      EXPECT_LE(mark_bottom, kY + h - 1) << "below the cell";
    }
  }
  settextencoding(CP437_TEXT);
}
