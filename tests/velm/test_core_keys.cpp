// VELM's key commands in scripted headless sessions: moving the selection,
// turning pages, running an entry's command, the help lookup and leaving.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/velm/core_session.h"

namespace {

using velm_test::Options;
using velm_test::run;
using velm_test::Screen;
using velm_test::Session;
namespace fs = std::filesystem;

constexpr int kPageTop = 43;

// The entry at page position (x, y) has a frame in `color`: its top row runs
// unbroken for 60 pixels, which no text does.
bool framed(const Screen& s, int x, int y, int color) {
  if (s.w == 0) return false;
  for (int k = 0; k < 60; ++k)
    if (s.at(x + k, y + kPageTop) != color) return false;
  return true;
}

// Which of the keys fixture's three first-page entries is framed (-1: none).
int framed_entry(const Screen& s) {
  const int ys[] = {60, 100, 140};
  int found = -1;
  for (int k = 0; k < 3; ++k)
    if (framed(s, 40, ys[k], 15) || framed(s, 40, ys[k], 14)) found = found == -1 ? k : -2;
  return found;
}

Session keys_run(const std::string& keys, const std::string& help = "help.ini") {
  Options o;
  o.menu = "keys.mnu";
  o.help = help;
  o.keys = keys;
  return run(o);
}

TEST(VelmKeys, UpAndDownWrapAndLeftRightActAsThem) {
  auto s = keys_run("<Down><Down><Down><Up><Left><Right>");
  ASSERT_EQ(s.code, 124) << s.out;
  ASSERT_EQ(s.snaps.size(), 7u);
  const int expected[] = {0, 1, 2, 0, 2, 1, 2};
  for (std::size_t k = 0; k < 7; ++k)
    EXPECT_EQ(framed_entry(s.snap(k)), expected[k]) << "snapshot " << k;
  // The first frame is white, frames after a move take the entry colour.
  EXPECT_TRUE(framed(s.snap(0), 40, 60, 15));
  EXPECT_TRUE(framed(s.snap(1), 40, 100, 14));
}

TEST(VelmKeys, PageKeysAndPageDownPastTheEndExits) {
  auto s = keys_run("<PgDn><PgDn><PgUp><Home><End><PgDn><PgDn>");
  EXPECT_EQ(s.code, 0) << s.out;
  const char* titles[] = {"Page One", "Page Two", "Page Three",
                          "Page Two", "Page One", "Page Three"};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_TRUE(s.drew_in(k, titles[k])) << "after key " << k;
  // The end mark's view: no title drawn, the end-of-file line.
  EXPECT_TRUE(s.drew_in(6, " End of File"));
  EXPECT_FALSE(s.drew_in(6, "Page"));
  EXPECT_TRUE(s.drew_in(7, " VELM -- Exits"));
}

TEST(VelmKeys, EscExitsWithItsPopUp) {
  auto s = keys_run("<Esc>");
  EXPECT_EQ(s.code, 0);
  auto exits = s.find(" VELM -- Exits");
  ASSERT_TRUE(exits);
  EXPECT_EQ(exits->x, 639 / 2 - 65 + 8);
  EXPECT_EQ(exits->y, 479 / 2 + 12);
}

TEST(VelmKeys, EnterRunsTheSelectedCommandAndTheFirstEntryComesBack) {
  auto s = keys_run("<Down><Enter><Space><Enter><Space>");
  ASSERT_EQ(s.code, 124) << s.out;
  EXPECT_EQ(s.file("second"), "second\n");
  EXPECT_EQ(s.file("first"), "1\n") << "commands see VELM=1";
  EXPECT_NE(s.out.find(" VELM - Press a key..."), std::string::npos) << s.out;
  // While the command runs VELM is in text mode; afterwards the page is drawn
  // again from its start with the first entry framed.
  ASSERT_EQ(s.snaps.size(), 6u);
  EXPECT_EQ(s.snaps[2].extension(), ".txt");
  EXPECT_TRUE(s.drew_in(3, "Page One"));
  EXPECT_EQ(framed_entry(s.snap(3)), 0);
  EXPECT_TRUE(s.drew_in(2, " -- echo second"));
}

TEST(VelmKeys, TextPagesAndEntriesWithoutCommandsRunNothing) {
  auto s = keys_run("<PgDn><Enter><PgDn><Enter>");
  EXPECT_EQ(s.code, 124) << s.out;
  EXPECT_FALSE(s.has_file("never"));
  EXPECT_EQ(s.out.find("Press a key"), std::string::npos) << s.out;
  for (const auto& snap : s.snaps) EXPECT_EQ(snap.extension(), ".png") << "never left graphics";
}

TEST(VelmKeys, HelpLookup) {
  struct Case {
    const char* name;
    const char* keys;
    const char* help;
    std::vector<std::string> after;  // drawn after the last key, in any order
  };
  const Case cases[] = {
      {"F1 any case", "<F1>", "help.ini", {"keys and commands", "Up and Down move"}},
      {"F2 typed", "<F2>sEc<Enter>", "help.ini", {"Second help page"}},
      {"F2 empty", "<F2><Enter>", "help.ini", {"Introduction"}},
      {"F2 not found", "<F2>zzz<Enter>", "help.ini", {"No HELP for - ZZZ", "Page One"}},
      {"F4 back", "<F1><F4>", "help.ini", {"Page One"}},
      {"F4 on the menu", "<PgDn><F4>", "help.ini", {"Page One"}},
      {"help pages turn", "<F1><PgDn>", "help.ini", {"Second help page"}},
      {"no help file", "<PgDn><F1>", "", {"Page Two"}},
      {"help ends with a bare @", "<F1>", "help_bare_end.ini", {"Keys and commands"}},
      // A title equal to the last page's ends the search: the Keys page after it
      // is never compared. Of two equal titles the first is found.
      {"past the last title", "<F1>", "help_early_end.ini", {"No HELP for - KEYS", "Page One"}},
      {"first of two titles", "<F2>en<Enter>", "help_early_end.ini", {"First end page"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = keys_run(c.keys, c.help);
    EXPECT_EQ(s.code, 124) << s.out;
    const std::size_t last = s.snaps.size() - 1;
    for (const auto& t : c.after) EXPECT_TRUE(s.drew_in(last, t)) << t;
  }
}

// Help files that fill the page index: F1 finds the Keys page, End reaches
// the last page the index holds, a typed title finds that page, and a title
// past it is not found, whether or not the closing "@" line's end mark fits.
TEST(VelmKeys, HelpLookupInHelpFilesThatFillTheIndex) {
  struct Case {
    int pages;
    bool closing_at;
    int last;  // the number of the last page the index holds
  };
  const Case cases[] = {{48, false, 48}, {48, true, 48}, {49, false, 49}, {49, true, 49},
                        {50, false, 50}, {50, true, 50}, {60, false, 51}, {60, true, 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + (c.closing_at ? " pages and @" : " pages"));
    const fs::path dir = velm_test::make_dir();
    std::ofstream(dir / "VELM.MNU", std::ios::binary) << "@\r\n!Menu page\r\n010010Entry\r\n@\r\n";
    std::ofstream help(dir / "VELM.INI", std::ios::binary);
    for (int k = 1; k <= c.pages; ++k)
      help << "@CYAN,BLACK,CYAN,BLACK,\r\n!"
           << (k == 3 ? std::string("Keys") : "Help " + std::to_string(k))
           << "\r\n&TEXT\r\n010010Entry " << k << "\r\n";
    if (c.closing_at) help << "@\r\n";
    help.close();
    const std::string last = "HELP " + std::to_string(c.last);
    const std::string past = "HELP " + std::to_string(c.last + 1);
    Options o;
    o.velmdir = dir.string();
    o.keys = "<F1><End><F2>" + last + "<Enter><F2>" + past + "<Enter>";
    const Session s = run(o);
    EXPECT_EQ(s.code, 124) << s.out;
    EXPECT_TRUE(s.drew_in(1, "Keys"));
    // The last page is the file's last or the closing "@" line's end-of-file
    // view; with 60 pages it is the last page the index holds, followed by more.
    const bool end_view = c.closing_at && c.pages <= 50;
    EXPECT_EQ(s.drew_in(2, "Help " + std::to_string(c.last)), !end_view);
    EXPECT_EQ(s.drew_in(2, " End of File"), c.pages <= 50);
    EXPECT_FALSE(s.drew_in(2, "Keys"));
    const std::size_t found = 3 + last.size() + 1;
    EXPECT_TRUE(s.drew_in(found, "Help " + std::to_string(c.last)));
    EXPECT_FALSE(s.drew("No HELP for - " + last));
    EXPECT_TRUE(s.drew("No HELP for - " + past));
  }
}

TEST(VelmKeys, MissingHelpFileNamesItsPath) {
  auto s = keys_run("<F1>", "");
  EXPECT_TRUE(s.drew("Not found - " + (s.dir / "VELM.INI").string()));
}

TEST(VelmKeys, TypedTitleIsEchoedInItsBoxWithBackspace) {
  auto s = keys_run("<F2>sx<Backspace>ec<Enter>");
  EXPECT_TRUE(s.drew_in(s.snaps.size() - 1, "Second help page"));
  auto prompt = s.find(" Enter Help Title  -- :");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->x, 25);
  EXPECT_EQ(prompt->y, 50 + 18);
  // The echo after each key, at the text cursor's cell (column 28, row 5 of
  // 8x16 cells): right of the prompt, on its line.
  std::vector<std::string> echoes;
  for (const auto& t : s.texts())
    if (t.x == 27 * 8 && t.y == prompt->y) echoes.push_back(t.text);
  const std::vector<std::string> expected = {"", "s", "sx", "s", "se", "sec"};
  EXPECT_EQ(echoes, expected);
}

TEST(VelmKeys, EntriesThatOnceEndedVelm) {
  Options o;
  o.menu = "edges.mnu";
  // A command long enough that its pop-up would pass the screen's edge.
  o.keys = "<Enter><Space>";
  auto s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  EXPECT_TRUE(s.has_file("long"));
  bool shown = false;
  for (const auto& t : s.texts())
    if (t.text.rfind(" -- echo xxx", 0) == 0) {
      shown = true;
      EXPECT_LE(t.x - 8 + 8 * static_cast<int>(t.text.size()) + 16, 639) << t.text;
    }
  EXPECT_TRUE(shown);

  // An entry placed low on the page: its blanked spot is kept in the page area.
  o.keys = "<Down><Enter><Space>";
  s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  EXPECT_EQ(s.file("low"), "low\n");

  // A command longer than 81 characters is refused, never cut and run.
  o.keys = "<Down><Down><Enter>";
  s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  EXPECT_FALSE(s.has_file("toolong"));
  bool refused = false;
  for (const auto& t : s.texts())
    if (t.text.find("longer than 81 characters") != std::string::npos) refused = true;
  EXPECT_TRUE(refused);

  // A command that begins with TEXT is never run, however long: no pop-up,
  // no text mode, nothing to refuse.
  o.keys = "<Up><Enter>";
  s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  for (const auto& t : s.texts()) {
    EXPECT_EQ(t.text.find("longer than"), std::string::npos) << t.text;
    EXPECT_NE(t.text.rfind(" -- ", 0), 0u) << t.text;
  }
  for (const auto& snap : s.snaps) EXPECT_EQ(snap.extension(), ".png") << "never left graphics";
}

}  // namespace
