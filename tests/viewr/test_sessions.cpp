// Headless sessions of the viewer over small files, checked cell by cell.
#include <string>
#include <vector>

#include "viewr_session.h"

using namespace viewr_test;

namespace {

std::string fixture(const std::string& name) {
  return slurp(std::string(PC_SOURCE_DIR "/tests/files/viewr/") + name);
}

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// A paging walk: for the screen before each key typed, the line on top and
// the flags shown. The last key is Esc, which leaves the screen blank.
struct Step {
  int top;
  Flags flags;
};

void expect_walk(const char* file, const std::string& keys, const std::vector<Step>& steps) {
  SCOPED_TRACE(file);
  const Session r = run_viewr({file}, keys);
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.shots.size(), steps.size() + 1);
  const auto lines = shown_lines(fixture(file));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1));
    expect_view(r.shots[i], lines, steps[i].top, steps[i].flags);
  }
  EXPECT_EQ(r.shots.back().text(0), std::string(80, ' '));
}

}  // namespace

TEST(ViewrSession, FirstScreenLayout) {
  const Session r = run_viewr({"lines40.txt"}, "<Esc>");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.shots.size(), 2u);
  const Screen& s = r.shots[0];
  EXPECT_EQ(
      s.text(0), "╔" + std::string() + [] {
        std::string top;
        for (int i = 1; i < 31; ++i) top += "═";
        top += " Text File Display ";
        for (int i = 50; i < 79; ++i) top += "═";
        return top;
      }() + "╗");
  EXPECT_EQ(s.text(1), "║" + pad("Line 01: the quick brown fox") + "║");
  EXPECT_EQ(s.text(22), "║" + pad("Line 22: the quick brown fox") + "║");
  EXPECT_EQ(s.text(23),
            "║ -- <Up> <Dn> <Esc> --  [LINES40.TXT]   Beginning of File!  VIEWR - Ver. 1.00 ║");
  EXPECT_EQ(s.attrs[0][0], 0x17);
  EXPECT_EQ(s.attrs[0][31], 0x3F);
  EXPECT_EQ(s.attrs[0][49], 0x3F);
  EXPECT_EQ(s.attrs[0][50], 0x17);
  EXPECT_EQ(s.attrs[1][1], 0x1F);
  EXPECT_EQ(s.attrs[22][78], 0x1F);
  for (int c = 1; c <= 78; ++c)
    EXPECT_EQ(s.attrs[23][c], c >= 25 && c <= 37 ? 0x2F : 0x3F) << "status column " << c;
  // Esc leaves the screen as it was before the viewer started.
  for (const auto& row : r.shots[1].chars)
    for (const auto& cell : row) EXPECT_EQ(cell, " ");
}

TEST(ViewrSession, CrLfFileDownToTheEndAndBack) {
  // 40 lines: 18 Downs bring line 40 into the bottom row, the 19th shows a
  // blank row and the end flag, a 20th is ignored; Up goes back line by line.
  std::vector<Step> steps;
  for (int i = 0; i <= 19; ++i)
    steps.push_back({i, i == 0 ? Flags::Beginning : i == 19 ? Flags::End : Flags::None});
  steps.push_back({19, Flags::End});  // the ignored Down
  for (int i = 18; i >= 0; --i) steps.push_back({i, i == 0 ? Flags::Beginning : Flags::None});
  steps.push_back({0, Flags::Beginning});  // Up at the top is ignored
  expect_walk("lines40.txt", repeat("<Down>", 20) + repeat("<Up>", 20) + "<Esc>", steps);
}

TEST(ViewrSession, EmptyLinesShowInBothDirections) {
  // Empty and one-character lines, with CR LF and with bare line feeds: every
  // line keeps its own row and Up undoes Down exactly.
  for (const char* file : {"crlf_gaps.txt", "lf_gaps.txt"}) {
    const int n = 30 - 22 + 1;  // 30 lines
    std::vector<Step> steps;
    for (int i = 0; i <= n; ++i)
      steps.push_back({i, i == 0 ? Flags::Beginning : i == n ? Flags::End : Flags::None});
    for (int i = n - 1; i >= 0; --i) steps.push_back({i, i == 0 ? Flags::Beginning : Flags::None});
    expect_walk(file, repeat("<Down>", n) + repeat("<Up>", n) + "<Esc>", steps);
  }
}

TEST(ViewrSession, ShortFiles) {
  // Up to 22 lines: a Down moves the text up one row and shows the end flag,
  // Up brings the first screen back, and it can be done again. A last line
  // without a line feed is on the first screen and is never shown twice.
  for (const char* file : {"short3.txt", "short_tail.txt"}) {
    expect_walk(file, "<Down><Down><Up><Up><Down><Esc>",
                {{0, Flags::Beginning},
                 {1, Flags::End},
                 {1, Flags::End},
                 {0, Flags::Beginning},
                 {0, Flags::Beginning},
                 {1, Flags::End}});
  }
}

TEST(ViewrSession, UnterminatedLastLineOfALongFile) {
  // 31 lines, the last without a line feed: the Down that brings it into the
  // bottom row already shows the end flag.
  std::vector<Step> steps;
  for (int i = 0; i <= 9; ++i)
    steps.push_back({i, i == 0 ? Flags::Beginning : i == 9 ? Flags::End : Flags::None});
  steps.push_back({9, Flags::End});
  steps.push_back({8, Flags::None});
  steps.push_back({9, Flags::End});
  expect_walk("long_tail.txt", repeat("<Down>", 10) + "<Up><Down><Esc>", steps);
}

TEST(ViewrSession, EmptyFile) {
  // Both flags after the first Down ("Beginning" drawn over "End"); then
  // neither key does anything.
  expect_walk(
      "empty.txt", "<Down><Up><Down><Esc>",
      {{0, Flags::Beginning}, {0, Flags::Beginning}, {0, Flags::Beginning}, {0, Flags::Beginning}});
}

TEST(ViewrSession, LongLinesAreCutAtTheWindowEdge) {
  for (const char* file : {"wide.txt", "huge_line.txt"}) {
    SCOPED_TRACE(file);
    const Session r = run_viewr({file}, "<Down><Esc>");
    ASSERT_EQ(r.shots.size(), 3u);
    const std::string bytes = fixture(file);
    EXPECT_EQ(r.shots[0].row(0), bytes.substr(0, 78));
    EXPECT_EQ(r.shots[0].text(1, 79, 79), "║");
    EXPECT_EQ(r.shots[0].row(1), pad(shown_lines(bytes)[1]));
  }
}

TEST(ViewrSession, ControlCharactersWithAndWithoutTheSwitch) {
  // controls.txt: "A<tab>B end", "x<NUL>y after nul", "<NUL>starts with nul",
  // "<01><1A><1B> odd", every line ending in CR LF.
  const Session plain = run_viewr({"controls.txt"}, "<Esc>");
  ASSERT_EQ(plain.shots.size(), 2u);
  EXPECT_EQ(plain.shots[0].row(0), pad("A B end "));
  EXPECT_EQ(plain.shots[0].row(1), pad("x y after nul "));
  EXPECT_EQ(plain.shots[0].row(2), pad(" starts with nul "));  // nothing lost after the NUL
  EXPECT_EQ(plain.shots[0].row(3), pad("    odd "));

  // With the switch a tab and CR show as their glyphs and a NUL ends the row
  // text; a row that starts with NUL shows a single blank.
  const Session seen = run_viewr({"controls.txt", "\\1"}, "<Esc>");
  ASSERT_EQ(seen.shots.size(), 2u);
  const Screen& s = seen.shots[0];
  EXPECT_EQ(s.text(1, 1, 9), "A○B end♪ ");
  EXPECT_EQ(s.text(2, 1, 3), "x  ");
  EXPECT_EQ(s.text(3, 1, 3), "   ");
  EXPECT_EQ(s.text(4, 1, 7), "☺→← odd");
  EXPECT_EQ(s.text(4, 8, 9), "♪ ");
}

TEST(ViewrSession, NulEndsARowScrolledIntoView) {
  // With the switch a row drawn after a scroll ends at its NUL; the cells past
  // it keep the scroll's fill.
  const Session r = run_viewr({"nul_top.txt", "\\1"}, "<Down><Up><Esc>");
  ASSERT_EQ(r.shots.size(), 4u);
  const Screen& s = r.shots[2];
  EXPECT_EQ(s.text(1, 1, 1), "x");
  EXPECT_EQ(s.text(1, 2, 78), std::string(77, ' '));
  EXPECT_EQ(s.attrs[1][1], 0x1F);
  EXPECT_EQ(s.attrs[1][2], 0x11);
  EXPECT_EQ(s.attrs[1][78], 0x11);
  EXPECT_EQ(s.text(2, 1, 7), "Row 02♪");
}

TEST(ViewrSession, SwitchOnlyAsTheSecondOfTwoArguments) {
  struct Case {
    std::vector<std::string> args;
    bool glyphs;
  };
  const std::vector<Case> cases = {
      {{"controls.txt", "\\1"}, true},           {{"controls.txt", "\\1more"}, true},
      {{"controls.txt", "\\1", "extra"}, false}, {{"controls.txt", "/1"}, false},
      {{"controls.txt", "\\2"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "");
    const Session r = run_viewr(c.args, "<Esc>");
    ASSERT_EQ(r.code, 0);
    ASSERT_FALSE(r.shots.empty());
    EXPECT_EQ(r.shots[0].text(1, 2, 2), c.glyphs ? "○" : " ");
  }
}

TEST(ViewrSession, IgnoredKeysAndLeftRight) {
  // Page and function keys other than F1, Enter, letters and unknown extended
  // keys change nothing; Right and Left move like Down and Up; a plain key
  // after a move does not repeat it.
  const std::string ignored = "<PgDn><PgUp><Home><End><Enter><F2><F3><F4><F5><F10><Insert>a1 ";
  std::vector<Step> steps;
  for (size_t i = 0; i < 15; ++i) steps.push_back({0, Flags::Beginning});
  steps.push_back({1, Flags::None});  // after Right
  steps.push_back({1, Flags::None});  // after "x"
  steps.push_back({2, Flags::None});  // after Right
  steps.push_back({1, Flags::None});  // after Left
  expect_walk("lines40.txt", ignored + "<Right>x<Right><Left><Esc>", steps);
}

TEST(ViewrSession, LogoPanelOpensAndClosesOnAnyKey) {
  const Session r = run_viewr({"lines40.txt"}, "<Down><F1><Esc><F1>q<Down><Esc>");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.shots.size(), 8u);
  const Screen& logo = r.shots[2];
  EXPECT_EQ(logo.text(0, 31, 49), " Text File Display ");
  EXPECT_EQ(logo.text(8, 6, 7), "██");
  EXPECT_EQ(logo.text(23, 34, 52), "Press Any Key . . .");
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) ASSERT_EQ(logo.attrs[row][col], 0x78) << row << "," << col;
  // Esc only closes the panel: the viewer's screen is back and keeps going.
  EXPECT_EQ(r.shots[3], r.shots[1]);
  EXPECT_EQ(r.shots[4], logo);  // the same panel again
  EXPECT_EQ(r.shots[5], r.shots[1]);
  expect_view(r.shots[6], shown_lines(fixture("lines40.txt")), 2, Flags::None);
}

// utf8.txt, CR LF lines: accented letters and a dash; three wide characters;
// combining marks (ü, é, é, ő); 90 ü; 77 x and a wide character that does
// not fit the last column; a tab and Ω; "last".
TEST(ViewrSession, Utf8FileShowsItsCharactersCellByCell) {
  const Session r = run_viewr({"utf8.txt"}, "<Down><Esc>");
  ASSERT_EQ(r.shots.size(), 3u);
  const Screen& s = r.shots[0];
  EXPECT_EQ(s.text(1, 1, 30), "Grüße aus München — naïve café");
  EXPECT_EQ(s.text(1, 31, 78), std::string(48, ' '));
  EXPECT_EQ(s.chars[1][4], "ß");
  EXPECT_EQ(s.chars[1][19], "—");
  // Two cells a wide character, its second one empty; the frame stays put.
  EXPECT_EQ(s.text(2, 1, 12), "Wide: 日本語");
  EXPECT_EQ(s.chars[2][7], "日");
  EXPECT_EQ(s.chars[2][8], "");
  EXPECT_EQ(s.chars[2][13], " ");
  EXPECT_EQ(s.chars[2][14], "e");
  EXPECT_EQ(s.chars[2][79], "║");
  // A combining mark sits on its base: one cell.
  EXPECT_EQ(s.chars[3][9], "u\u0308");
  EXPECT_EQ(s.chars[3][10], "n");
  EXPECT_EQ(s.chars[3][16], "e\u0301");
  EXPECT_EQ(s.chars[3][20], "o\u030b");
  EXPECT_EQ(s.chars[3][21], " ");
  // A long line is cut at 78 cells, not 78 bytes.
  for (int c = 1; c <= 78; ++c) EXPECT_EQ(s.chars[4][c], "ü") << c;
  EXPECT_EQ(s.chars[4][79], "║");
  // A wide character is not begun in the last column: it shows blank.
  EXPECT_EQ(s.text(5, 1, 77), std::string(77, 'x'));
  EXPECT_EQ(s.chars[5][78], " ");
  EXPECT_EQ(s.text(6, 1, 11), "Tab here Ω ");
  for (int row = 1; row <= 7; ++row) {
    ASSERT_EQ(s.chars[row].size(), 80u) << row;
    for (int c = 1; c <= 78; ++c) EXPECT_EQ(s.attrs[row][c], 0x1F) << row << "," << c;
  }
  // Scrolling moves the characters with their cells.
  const Screen& down = r.shots[1];
  EXPECT_EQ(down.text(1, 1, 16), "Wide: 日本語 end");
  EXPECT_EQ(down.chars[1][8], "");
  EXPECT_EQ(down.chars[2][20], "o\u030b");
  EXPECT_EQ(down.text(6, 1, 4), "last");
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(down.chars[row].size(), 80u) << row;
}

TEST(ViewrSession, Utf8FileControlCharactersWithTheSwitch) {
  const Session r = run_viewr({"utf8.txt", "\\1"}, "<Esc>");
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(r.shots[0].text(6, 1, 12), "Tab○here Ω♪ ");
  EXPECT_EQ(r.shots[0].text(1, 30, 31), "é♪");
}

// cp437_box.txt: a double frame, box pieces, shades and the code page 437
// bytes of ü and é. Its high bytes would pass for UTF-8 only if they paired
// up as lead and continuation bytes; they are shown byte by byte, as ever.
TEST(ViewrSession, CodePage437FileWithBoxDrawingStaysByteForByte) {
  const auto pad = [](const std::string& t) {
    return t + std::string(78 - console::utf8_length(t), ' ');
  };
  const Session r = run_viewr({"cp437_box.txt"}, "<Esc>");
  ASSERT_EQ(r.shots.size(), 2u);
  const Screen& s = r.shots[0];
  EXPECT_EQ(s.row(0), pad("╔════════╗"));
  EXPECT_EQ(s.row(1), pad("║ München ║ café │┤┌─┐"));
  EXPECT_EQ(s.row(2), pad("╚════════╝"));
  EXPECT_EQ(s.row(3), pad("├─┼ ┘└ ░▒▓█"));
}
