// The text-window kit over the headless console's cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/textwin/textwin.h"

using namespace textwin;

namespace {

class Kit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("PC_CONSOLE");
    unsetenv("PC_KEYS");
    unsetenv("PC_SNAPSHOTS");
    setenv("PC_DISPLAY", "headless", 1);
  }
  void SetUp() override {
    wn_init();
    // A known screen beneath the windows: letters in attribute 0x07.
    for (int i = 0; i < kRows * kCols; ++i)
      console::text()[i] = {static_cast<uint8_t>('a' + i % 26), 0x07};
    console::set_cursor(5, 7);
    wn_init();
    beneath = std::string(chars(0, 0, kRows * kCols - 1));
  }
  void TearDown() override { wn_exit(); }

  static console::Cell at(int row, int col) { return console::text()[row * kCols + col]; }
  // Characters of screen row `row`, columns c0..c1 (or a run across rows).
  static std::string chars(int row, int c0, int c1) {
    std::string s;
    for (int i = row * kCols + c0; i <= row * kCols + c1; ++i)
      s += static_cast<char>(console::text()[i].ch);
    return s;
  }
  // A row of a window: `left`, `n` times `fill`, `right`. Built by appending:
  // GCC 12 warns falsely (-Wrestrict) on a literal added to a temporary string.
  static std::string row(char left, char fill, int n, char right) {
    std::string s(1, left);
    s.append(static_cast<std::size_t>(n), fill);
    s += right;
    return s;
  }
  std::string beneath;
};

TEST_F(Kit, OpenChecksTheWindowFitsTheScreen) {
  struct Case {
    int page, row, col, width, height;
    bool opens;
  };
  const Case cases[] = {
      {800, 0, 0, 78, 23, true},  {800, 0, 0, 79, 23, false}, {800, 0, 0, 78, 24, false},
      {800, 1, 0, 78, 23, false}, {1000, 0, 0, 80, 25, true}, {1000, 0, 1, 80, 25, false},
      {1000, 24, 79, 1, 1, true}, {800, -1, 0, 10, 5, false}, {800, 0, 0, 0, 5, false},
      {801, 0, 0, 10, 5, false},  {900, 0, 0, 10, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.page << " " << c.row << "," << c.col << " " << c.width << "x" << c.height);
    WINDOWPTR w = wn_open(c.page, c.row, c.col, c.width, c.height, 0x1F, 0x17);
    EXPECT_EQ(w != nullptr, c.opens);
    if (w) {
      EXPECT_EQ(wn_close(w), 0);
    }
    EXPECT_EQ(chars(0, 0, kRows * kCols - 1), beneath);
  }
}

TEST_F(Kit, FramedWindowAndItsClose) {
  WINDOWPTR w = wn_open(kPageFramedExploding, 2, 3, 10, 4, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(chars(2, 3, 14), row('\xC9', '\xCD', 10, '\xBB'));
  EXPECT_EQ(chars(3, 3, 14), row('\xBA', ' ', 10, '\xBA'));
  EXPECT_EQ(chars(7, 3, 14), row('\xC8', '\xCD', 10, '\xBC'));
  EXPECT_EQ(at(2, 3).attr, 0x17);
  EXPECT_EQ(at(3, 4).attr, 0x1F);
  EXPECT_EQ(at(3, 2).ch, beneath[3 * kCols + 2]);  // outside untouched
  EXPECT_EQ(at(8, 3).ch, beneath[8 * kCols + 3]);
  // A second window over the first; closing both in turn puts everything back.
  WINDOWPTR v = wn_open(kPageBorderless, 4, 8, 20, 2, 0x2E, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(chars(4, 8, 27), std::string(20, ' '));
  EXPECT_EQ(wn_close(v), 0);
  EXPECT_EQ(chars(3, 3, 14), row('\xBA', ' ', 10, '\xBA'));
  EXPECT_EQ(at(4, 14).ch, 0xBA);
  EXPECT_EQ(wn_close(w), 0);
  EXPECT_EQ(chars(0, 0, kRows * kCols - 1), beneath);
  EXPECT_EQ(wn_close(w), -1);  // already released
  EXPECT_EQ(wn_close(nullptr), -1);
}

TEST_F(Kit, WritesAreClippedToTheInterior) {
  WINDOWPTR w = wn_open(kPageFramedExploding, 0, 0, 10, 3, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(wn_puts(w, 0, 6, "abcdefgh"), 0);
  EXPECT_EQ(chars(1, 1, 11), "      abcd\xBA");
  EXPECT_EQ(wn_putsa(w, 1, 0, "XY", 0x4E), 0);
  EXPECT_EQ(at(2, 1).attr, 0x4E);
  EXPECT_EQ(wn_puts(w, 1, 2, "z"), 0);
  EXPECT_EQ(at(2, 3).attr, 0x1F);  // the window's own attribute is unchanged
  EXPECT_EQ(wn_puts(w, 3, 0, "outside"), -1);
  EXPECT_EQ(wn_puts(w, -1, 0, "outside"), -1);
  EXPECT_EQ(chars(4, 0, 11), row('\xC8', '\xCD', 10, '\xBC'));
  wn_close(w);
}

TEST_F(Kit, TitleIsCentredOnTheTopRow) {
  WINDOWPTR w = wn_open(kPageFramedExploding, 0, 0, 78, 23, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(wn_titla(w, " Text File Display ", 0x3F), 0);
  EXPECT_EQ(chars(0, 31, 49), " Text File Display ");
  EXPECT_EQ(at(0, 30).ch, 0xCD);
  EXPECT_EQ(at(0, 31).attr, 0x3F);
  WINDOWPTR p = wn_open(kPageBorderless, 0, 0, 80, 25, 0x1F, 0x17);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(wn_titla(p, " Text File Display ", 0x3F), 0);
  EXPECT_EQ(chars(0, 31, 49), " Text File Display ");
  WINDOWPTR s = wn_open(kPageFramedExploding, 10, 10, 4, 1, 0x1F, 0x17);
  EXPECT_EQ(wn_titla(s, "too long", 0x3F), -1);
  EXPECT_EQ(chars(10, 10, 15), "\xC9\xCD\xCD\xCD\xCD\xBB");
  wn_close(s);
  wn_close(p);
  wn_close(w);
}

TEST_F(Kit, ScrollMovesOnlyTheRectangle) {
  // Rows 1..4, columns 2..5 scrolled by one line, each way; 0 lines clears.
  v_sapu(1, 1, 2, 4, 5, 0x11);
  EXPECT_EQ(chars(1, 0, 7), beneath.substr(1 * kCols, 2)
                                .append(beneath, 2 * kCols + 2, 4)
                                .append(beneath, 1 * kCols + 6, 2));
  EXPECT_EQ(chars(3, 2, 5), beneath.substr(4 * kCols + 2, 4));
  EXPECT_EQ(chars(4, 2, 5), "    ");
  EXPECT_EQ(at(4, 2).attr, 0x11);
  EXPECT_EQ(at(4, 6).attr, 0x07);
  EXPECT_EQ(chars(0, 0, 79), beneath.substr(0, 80));
  EXPECT_EQ(chars(5, 0, 79), beneath.substr(5 * kCols, 80));
  v_sapd(1, 1, 2, 4, 5, 0x22);
  EXPECT_EQ(chars(1, 2, 5), "    ");
  EXPECT_EQ(at(1, 3).attr, 0x22);
  EXPECT_EQ(chars(2, 2, 5), beneath.substr(2 * kCols + 2, 4));
  EXPECT_EQ(chars(4, 2, 5), beneath.substr(4 * kCols + 2, 4));
  v_sapu(0, 0, 0, 24, 79, 0x07);
  EXPECT_EQ(chars(0, 0, kRows * kCols - 1), std::string(kRows * kCols, ' '));
}

TEST_F(Kit, AttributesOfTheWholeInterior) {
  for (int j = 0; j < 8; ++j) EXPECT_EQ(v_setatr(7, j, 0, 8), 0x78 + j);
  EXPECT_EQ(v_setatr(1, 15, 0, 0), 0x1F);
  WINDOWPTR w = wn_open(kPageBorderless, 0, 0, 80, 25, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  wn_puts(w, 3, 4, "kept");
  EXPECT_EQ(wn_natrib(w, 0x7A), 0);
  for (int i = 0; i < kRows * kCols; ++i) ASSERT_EQ(console::text()[i].attr, 0x7A);
  EXPECT_EQ(chars(3, 4, 7), "kept");
  wn_puts(w, 4, 0, "new");
  EXPECT_EQ(at(4, 0).attr, 0x7A);
  EXPECT_EQ(wn_dmode(1), 0);
  EXPECT_EQ(wn_dmode(0), 1);
  wn_close(w);
  EXPECT_EQ(at(4, 0).attr, 0x07);
}

TEST_F(Kit, ExitPutsBackTheScreenAndCursor) {
  WINDOWPTR w = wn_open(kPageFramedExploding, 0, 0, 78, 23, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  console::set_cursor(0, 0);
  wn_exit();  // without closing the window first
  EXPECT_EQ(chars(0, 0, kRows * kCols - 1), beneath);
  EXPECT_EQ(console::cursor_col(), 5);
  EXPECT_EQ(console::cursor_row(), 7);
  EXPECT_FALSE(in_terminal());
  wn_init();
}

}  // namespace

TEST_F(Kit, Utf8TextTakesCellsAsItsCharactersDo) {
  WINDOWPTR w = wn_open(kPageBorderless, 0, 0, 80, 25, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  // é has a code page 437 glyph; ő has none; 日 is wide; e and U+0301 make é;
  // a control code shows the PC's glyph.
  ASSERT_EQ(wn_putu(w, 2, 0, "é ő 日 e\u0301 \x0D|"), 0);
  const uint8_t want[] = {0x82, ' ', 0xFE, ' ', 0xFE, ' ', ' ', 0x82, ' ', 0x0D, '|'};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(at(2, c).ch, want[c]) << c;
  const auto cells = console::text();
  const std::u32string shows[] = {U"é", U" ",       U"ő", U" ", U"日", U"",
                                  U" ", U"e\u0301", U" ", U"♪", U"|"};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(console::cell_chars(cells, 2 * kCols + c), shows[c]) << c;

  // A scroll moves the characters with their cells; a plain write over one
  // half of a wide character leaves the other half its glyph alone.
  v_sapu(1, 1, 0, 3, 79, 0x11);
  EXPECT_EQ(console::cell_chars(cells, 1 * kCols + 4), U"日");
  EXPECT_EQ(console::cell_chars(cells, 2 * kCols + 4), U" ");
  wn_puts(w, 1, 5, "x");
  EXPECT_EQ(console::cell_chars(cells, 1 * kCols + 4), std::u32string(1, U'■'));
  EXPECT_EQ(console::cell_chars(cells, 1 * kCols + 5), U"x");

  // A wide character is not begun where one cell is left.
  ASSERT_EQ(wn_putu(w, 5, 78, "a日b"), 0);
  EXPECT_EQ(at(5, 78).ch, 'a');
  EXPECT_EQ(at(5, 79).ch, ' ');
  EXPECT_EQ(at(5, 79).attr, 0x1F);
  // Written over other cells, the last cell takes the write's blank.
  v_sapu(0, 6, 0, 6, 79, 0x11);
  ASSERT_EQ(wn_putu(w, 6, 79, "日"), 0);
  EXPECT_EQ(at(6, 79).ch, ' ');
  EXPECT_EQ(at(6, 79).attr, 0x1F);
  // Closing the window gives back what was beneath, Unicode entries gone.
  wn_close(w);
  EXPECT_EQ(chars(0, 0, kRows * kCols - 1), beneath);
  EXPECT_EQ(console::cell_chars(cells, 1 * kCols + 4), std::u32string(1, at(1, 4).ch));
}
