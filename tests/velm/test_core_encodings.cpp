// Menu and help files in UTF-8 and in code page 437: the encoding decided per
// file, frames counted in characters, the trace in UTF-8, the help lookup.
#include <gtest/gtest.h>

#include "tests/velm/core_session.h"
#include "velm/DO_POPUP.h"

namespace {

using velm_test::Options;
using velm_test::run;
using velm_test::Screen;
using velm_test::Session;

constexpr int kPageTop = 43;

Session code_run(const std::string& code, const std::string& keys) {
  Options o;
  o.menu = code + "/VELM.MNU";
  o.help = code + "/VELM.INI";
  o.keys = keys;
  return run(o);
}

// The columns of the page row y that hold colour c, from x 30 to 300.
std::vector<int> row_of(const Screen& s, int y, int c) {
  std::vector<int> xs;
  for (int x = 30; x < 300; ++x)
    if (s.at(x, y + kPageTop) == c) xs.push_back(x);
  return xs;
}

}  // namespace

// The two fixtures hold the same entries, one in UTF-8 and one in code page
// 437 (the second entry box-drawing characters there, Greek and Japanese
// here, twelve characters either way): their frames are the same, first on
// the first entry, then on the second.
TEST(VelmEncodings, FramesCountCharactersNotBytes) {
  const Session u = code_run("utf8", "<Down><Esc>");
  const Session c = code_run("cp437", "<Down><Esc>");
  ASSERT_GE(u.snaps.size(), 2u);
  ASSERT_GE(c.snaps.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    // White at first, the entry colour after a move.
    const int y = k == 0 ? 50 : 80, colour = k == 0 ? 15 : 14;
    const auto frame = row_of(u.snap(k), y, colour);
    ASSERT_GT(frame.size(), 60u);
    EXPECT_EQ(frame, row_of(c.snap(k), y, colour));
  }
}

// What a page draws is traced as UTF-8 whatever the file's encoding; UTF-8
// text reaches the screen as its characters, code page 437 text as its bytes.
TEST(VelmEncodings, TheTraceWritesTheTextAsUtf8) {
  const Session u = code_run("utf8", "<Esc>");
  const Session c = code_run("cp437", "<Esc>");
  EXPECT_TRUE(u.drew("Café crème"));
  EXPECT_TRUE(c.drew("Café crème"));
  EXPECT_TRUE(u.drew("Menü — Grüße aus Łódź"));
  EXPECT_TRUE(u.drew("Ελληνικά 日本語"));
  EXPECT_TRUE(c.drew("┌─┐ │Ç│ └──┘"));
  EXPECT_TRUE(c.drew("Menü ═ Grüße ║ ╔═╗"));
}

TEST(VelmEncodings, HelpLookupInAUtf8HelpFile) {
  struct Case {
    const char* keys;
    const char* after;  // drawn after the last key
  };
  const Case cases[] = {
      {"<F1>", "Zurück zum Menü"},
      {"<F2>cr<Enter>", "Une page d’aide en français"},
      {"<F2>zz<Enter>", "No HELP for - ZZ"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.keys);
    const Session s = code_run("utf8", t.keys);
    EXPECT_TRUE(s.drew_in(s.snaps.size() - 1, t.after));
  }
}

// A UTF-8 line too long for the line buffer, read or with its tab expanded,
// is cut before the character that would not fit whole.
TEST(VelmEncodings, LongUtf8LinesAreCutBetweenCharacters) {
  Options o;
  o.menu = "utf8_long.mnu";
  o.keys = "<Esc>";
  const Session s = run(o);
  std::string e46, e44;
  for (int k = 0; k < 46; ++k) e46 += "é";
  for (int k = 0; k < 44; ++k) e44 += "é";
  EXPECT_TRUE(s.drew("a" + e46));
  EXPECT_TRUE(s.drew("    b" + e44));
}

TEST(VelmEncodings, EnterShowsAndRunsTheCommandAsItsFileSpellsIt) {
  const Session s = code_run("utf8", "<Enter>x<Esc>");
  EXPECT_TRUE(s.drew(" -- echo café -- "));
  EXPECT_NE(s.out.find("café"), std::string::npos) << s.out;
}

// A pop-up's box is as wide as its characters; one too long for the screen
// is cut between characters.
TEST(PopUpBox, Utf8TextCountsAndIsCutByCharacters) {
  const velm::PopUpBox b = velm::PopUp_Box(10, 50, " -- echo café -- ", 639, 479, true);
  EXPECT_EQ(b.R - b.L, 8 * 17 + 16);
  EXPECT_EQ(b.text, " -- echo café -- ");
  const velm::PopUpBox marks = velm::PopUp_Box(10, 50, "cafe\u0301", 639, 479, true);
  EXPECT_EQ(marks.R - marks.L, 8 * 4 + 16);
  std::string wide;
  for (int k = 0; k < 90; ++k) wide += "é";
  const velm::PopUpBox cut = velm::PopUp_Box(10, 50, wide, 639, 479, true);
  EXPECT_EQ(cut.text.size(), 2u * 76);  // (639 - 10 - 16) / 8 letters of two bytes
  EXPECT_EQ(cut.R - cut.L, 8 * 76 + 16);
}
