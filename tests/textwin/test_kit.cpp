// The text-window kit over the headless console's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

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

// Every cell different, and a Unicode entry on every third one, so that a
// cell or an entry moved to the wrong place shows.
void distinct_screen() {
  const auto cells = console::text();
  const auto chars = console::text_chars();
  for (int i = 0; i < kRows * kCols; ++i) {
    cells[i] = {static_cast<uint8_t>(0x20 + i % 0xE0), static_cast<uint8_t>(i / 7)};
    chars[i] = {};
    if (i % 3 == 0) chars[i] = {{static_cast<char32_t>(0x4E00 + i)}, cells[i].ch};
  }
}

struct Screen {
  std::vector<console::Cell> cells;
  std::vector<console::CellText> chars;
};

Screen screen_now() {
  const auto cells = console::text();
  const auto chars = console::text_chars();
  return {{cells.begin(), cells.end()}, {chars.begin(), chars.end()}};
}

// Differences of two screens, cell by cell, for the failure message.
std::string differences(const Screen& want, const Screen& got) {
  std::string out;
  int shown = 0;
  for (int i = 0; i < kRows * kCols && shown < 8; ++i) {
    const auto &a = want.cells[i], &b = got.cells[i];
    const auto &t = want.chars[i], &u = got.chars[i];
    if (a.ch == b.ch && a.attr == b.attr && t.ch[0] == u.ch[0] && t.glyph == u.glyph) continue;
    out += "row " + std::to_string(i / kCols) + " col " + std::to_string(i % kCols) + "; ";
    ++shown;
  }
  return out;
}

TEST_F(Kit, ScrollMovesEachCellWithItsUnicodeEntry) {
  struct Case {
    bool up;
    int lines, top, left, bottom, right;
  };
  const Case cases[] = {
      {true, 1, 1, 1, 22, 78},    {false, 1, 1, 1, 22, 78},  // VIEWR's text area
      {true, 3, 2, 10, 9, 20},    {false, 3, 2, 10, 9, 20},  // rows overlapping the move
      {true, 7, 0, 0, 24, 79},    {false, 24, 0, 0, 24, 79},
      {true, 0, 5, 5, 6, 6},      {false, 40, 3, 0, 8, 0},   // more lines than rows: cleared
      {true, 2, -4, 70, 30, 200}, {false, 2, -4, -9, 3, 2},  // clamped to the screen
      {true, 1, 10, 5, 9, 5},     {false, 1, 3, 50, 3, 49},  // nothing left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.up ? "up " : "down ") << c.lines << " lines, rows " << c.top << ".."
                 << c.bottom << ", columns " << c.left << ".." << c.right);
    distinct_screen();
    const Screen before = screen_now();
    // Each cell of the rectangle takes the one `lines` rows below (up) or
    // above (down) it, or a blank in the scroll's attribute with no entry.
    Screen want = before;
    const int top = std::max(c.top, 0), bottom = std::min(c.bottom, kRows - 1);
    const int left = std::max(c.left, 0), right = std::min(c.right, kCols - 1);
    const int height = bottom - top + 1;
    const int lines = c.lines <= 0 || c.lines > height ? height : c.lines;
    for (int r = top; r <= bottom; ++r)
      for (int col = left; col <= right; ++col) {
        const int from = c.up ? r + lines : r - lines;
        const size_t i = size_t(r * kCols + col), j = size_t(from * kCols + col);
        const bool moved = c.up ? from <= bottom : from >= top;
        want.cells[i] = moved ? before.cells[j] : console::Cell{' ', 0x4E};
        want.chars[i] = moved ? before.chars[j] : console::CellText{};
      }
    (c.up ? v_sapu : v_sapd)(c.lines, c.top, c.left, c.bottom, c.right, 0x4E);
    EXPECT_EQ(differences(want, screen_now()), "");
  }
}

TEST_F(Kit, WritesTakeOnlyTheCellsTheyReach) {
  // A framed window with its interior at screen row 4, columns 6..15.
  WINDOWPTR w = wn_open(kPageFramedExploding, 3, 5, 10, 2, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  struct Case {
    int col;
    const char* text;
    const char* row;  // screen row 4, columns 5..16
  };
  const Case cases[] = {
      {0, "abc",
       "\xBA"
       "abc       \xBA"},
      {-3, "abcdef",
       "\xBA"
       "def       \xBA"},
      {8, "abcdef",
       "\xBA"
       "        ab\xBA"},
      {-6, "abc",
       "\xBA"
       "          \xBA"},
      {10, "abc",
       "\xBA"
       "          \xBA"},
      {INT_MIN, "abc",
       "\xBA"
       "          \xBA"},
      {INT_MAX, "abc",
       "\xBA"
       "          \xBA"},
      {INT_MAX - 3, "abc",
       "\xBA"
       "          \xBA"},
      {-2, "ab",
       "\xBA"
       "          \xBA"},
      {2, "",
       "\xBA"
       "          \xBA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.col << " \"" << c.text << "\"");
    v_sapu(0, 4, 6, 4, 15, 0x1F);
    // Entries on every cell of the row: a write clears those of the cells it
    // writes and no other.
    for (int col = 5; col <= 16; ++col)
      console::text_chars()[4 * kCols + col] = {{U'\u4E00'}, at(4, col).ch};
    const std::string row_before = chars(4, 5, 16);
    EXPECT_EQ(wn_putsa(w, 0, c.col, c.text, 0x4E), 0);
    EXPECT_EQ(chars(4, 5, 16), c.row);
    for (int col = 5; col <= 16; ++col) {
      const bool written = chars(4, col, col) != row_before.substr(size_t(col - 5), 1);
      EXPECT_EQ(at(4, col).attr, written ? 0x4E : col == 5 || col == 16 ? 0x17 : 0x1F) << col;
      EXPECT_EQ(console::text_chars()[4 * kCols + col].ch[0], written ? U'\0' : U'\u4E00') << col;
    }
  }
  wn_close(w);
  EXPECT_EQ(chars(0, 0, kRows * kCols - 1), beneath);
}

TEST_F(Kit, NewAttributeReachesOnlyTheInterior) {
  distinct_screen();
  WINDOWPTR w = wn_open(kPageFramedExploding, 3, 5, 10, 4, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  wn_puts(w, 1, 2, "kept");
  Screen want = screen_now();
  for (int r = 4; r <= 7; ++r)
    for (int col = 6; col <= 15; ++col) want.cells[size_t(r * kCols + col)].attr = 0x5A;
  EXPECT_EQ(wn_natrib(w, 0x5A), 0);
  EXPECT_EQ(differences(want, screen_now()), "");
  wn_close(w);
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
