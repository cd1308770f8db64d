// VELM's page drawing, seen through the headless trace and snapshots: the
// page marker's colours and title size, setting lines that affect only what
// follows, the selection frame and its width rule, pages without entries, the
// end-of-file view and the command store's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/velm/core_session.h"

namespace {

using velm_test::Options;
using velm_test::run;
using velm_test::Screen;

constexpr int kPageTop = 43;  // screen y of the page area's first row

// Width of the frame drawn around the entry at page position (x, y): its left
// column is followed down to the bottom row, which is then followed right.
int frame_width(const Screen& s, int x, int y, int color) {
  int sy = y + kPageTop;
  if (s.at(x, sy) != color) return -1;
  int bottom = sy;
  while (bottom + 1 < s.h && s.at(x, bottom + 1) == color) ++bottom;
  int right = x;
  while (right + 1 < s.w && s.at(right + 1, bottom) == color) ++right;
  return right - x;
}

TEST(VelmPages, FirstPageColoursTextAndSettingsInOrder) {
  Options o;
  o.menu = "render.mnu";
  o.keys = "<Down><Down>";
  auto s = run(o);
  ASSERT_EQ(s.code, 124) << s.out;
  ASSERT_GE(s.snaps.size(), 3u);
  const Screen first = s.snap(0);
  ASSERT_EQ(first.w, 640);

  EXPECT_EQ(first.at(20, 20), 1) << "title bar: BLUE";
  EXPECT_EQ(first.at(600, 400), 3) << "page area: CYAN";
  EXPECT_EQ(first.at(620, 468), 7) << "status line: LIGHT GRAY";

  auto title = s.find("Render Page");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->x, 319);
  EXPECT_EQ(title->color, 15) << "title text: WHITE";
  EXPECT_EQ(title->font, "1");
  EXPECT_EQ(title->scale, "6/11,1/2") << "TSize=13";

  // "%" changes only the free text after it.
  auto before = s.find("Free text before");
  auto after = s.find("Free text after");
  ASSERT_TRUE(before && after);
  EXPECT_NE(before->scale, after->scale);

  // "#" changes only the entries after it.
  auto twelve = s.find("Twelve chars");
  auto fourteen = s.find("Fourteen chars");
  ASSERT_TRUE(twelve && fourteen);
  EXPECT_EQ(twelve->color, 14) << "YELLOW from the page marker";
  EXPECT_EQ(fourteen->color, 12) << "LIGHT RED from the # line";
  EXPECT_EQ(twelve->x, 40);
  EXPECT_EQ(twelve->y, 100 + kPageTop);

  // A "%" in an entry is drawn as it stands.
  EXPECT_TRUE(s.drew("100% literal"));

  // Status line: the prompt in white on light gray, with the idle setting.
  bool prompt = false;
  for (const auto& t : s.texts())
    if (t.text.find("Make a selection -- or [Esc] to QUIT.") != std::string::npos) {
      prompt = true;
      EXPECT_EQ(t.color, 15);
      EXPECT_NE(t.text.find("ScrSavr=never"), std::string::npos) << t.text;
    }
  EXPECT_TRUE(prompt);
}

TEST(VelmPages, FrameWidthRuleForTwelveThirteenFourteenCharacters) {
  Options o;
  o.menu = "render.mnu";
  o.keys = "<Down><Down>";
  auto s = run(o);
  ASSERT_GE(s.snaps.size(), 3u);
  // Entry 0 is framed in white when the page is completed; after a move the
  // frame takes the entry colour in force (LIGHT RED after the "#" line).
  const int w12 = frame_width(s.snap(0), 40, 100, 15);
  const int w13 = frame_width(s.snap(1), 40, 140, 12);
  const int w14 = frame_width(s.snap(2), 40, 180, 12);
  ASSERT_GT(w12, 0);
  ASSERT_GT(w13, 0);
  ASSERT_GT(w14, 0);
  const int char_w = w13 - w12;  // one more character, both below 14
  EXPECT_GT(char_w, 2);
  EXPECT_EQ(w12, 12 * char_w + 2);
  EXPECT_EQ(w14 - w13, char_w - 2) << "14 characters lose the two extra pixels";
  // The frame moved: entry 0 is no longer framed.
  EXPECT_NE(s.snap(1).at(40, 100 + kPageTop), 15);
}

// The free-memory box holds the byte count while its digits fit inside the
// bevel, else the first of K, M, G that fits, rounded down; PC_FREEMEM fixes
// the figure of a headless run.
TEST(VelmPages, FreeMemoryFigureFitsItsBox) {
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"655360", "655360"},      {"99999999", "99999999"},   {"100000000", "97656K"},
      {"20165668032", "19231M"}, {"1099511627776", "1024G"}, {"1125899906842624", "1048576G"},
  };
  for (const auto& c : cases) {
    Options o;
    o.menu = "render.mnu";
    o.keys = "<Esc>";
    o.env["PC_FREEMEM"] = c.bytes;
    auto s = run(o);
    ASSERT_GE(s.snaps.size(), 1u) << s.out;
    EXPECT_TRUE(s.drew_in(0, c.shown)) << c.bytes;
    // Nothing white on the box's frame and bevel (x 549 to 629, y 10 to 32,
    // the dark gray inside at x 553 to 625, y 14 to 28): the figure stays in.
    const Screen page = s.snap(0);
    int outside = 0;
    for (int y = 10; y <= 32; ++y)
      for (int x = 549; x <= 629; ++x)
        if ((y < 14 || y > 28 || x < 553 || x > 625) && page.at(x, y) == 15) ++outside;
    EXPECT_EQ(outside, 0) << c.bytes;
  }
  Options bad;
  bad.menu = "render.mnu";
  bad.keys = "<Esc>";
  bad.env["PC_FREEMEM"] = "lots";
  auto s = run(bad);
  EXPECT_EQ(s.code, 2) << s.out;
}

TEST(VelmPages, PageWithoutEntriesAndEndOfFileView) {
  Options o;
  o.menu = "render.mnu";
  o.keys = "<PgDn><PgDn><PgDn>";
  auto s = run(o);
  ASSERT_EQ(s.code, 124) << s.out;
  ASSERT_GE(s.snaps.size(), 4u);
  // Page 2 has no entries: its free text, the memory box and the prompt.
  EXPECT_TRUE(s.drew_in(1, "No Entries"));
  EXPECT_TRUE(s.drew_in(1, "Only free text here"));
  EXPECT_TRUE(s.drew_in(1, "  Make a selection"));
  bool mem_box = false;
  for (const auto& t : s.segments[1]) {
    const auto digits = t.text.find_first_not_of("0123456789");
    if (digits > 0 && (digits == std::string::npos ||
                       (digits + 1 == t.text.size() && std::strchr("KMG", t.text[digits]))))
      mem_box = true;
  }
  EXPECT_TRUE(mem_box) << "free-memory number";
  const Screen empty = s.snap(1);
  EXPECT_EQ(empty.at(620, 468), 10) << "status line: LIGHT GREEN from the ^ line";

  // Page 3 ends at the end of the file: red status line, nothing framed.
  EXPECT_TRUE(s.drew_in(2, "Last Page"));
  EXPECT_TRUE(s.drew_in(2, " End of File - [Home] [PgUp], [Esc] will Exit."));
  EXPECT_FALSE(s.drew_in(2, "  Make a selection"));
  const Screen last = s.snap(2);
  EXPECT_EQ(last.at(620, 468), 4);
  EXPECT_EQ(last.at(600, 400), 6) << "page area: BROWN";
  EXPECT_NE(last.at(50, 50 + kPageTop), 15) << "no frame on the end-of-file page";
  auto last_title = s.find("Last Page");
  ASSERT_TRUE(last_title);
  EXPECT_EQ(last_title->scale, "6/13,1/2") << "TSize=99 falls back to size 11";
  EXPECT_EQ(last_title->color, 0) << "BLACK title text";
  auto entry = s.find("Entry on the last page");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->color, 11);

  // One more page down: the end mark's view, an empty page and the red line.
  EXPECT_TRUE(s.drew_in(3, " End of File"));
  EXPECT_FALSE(s.drew_in(3, "Entry on the last page"));
}

TEST(VelmPages, CommandStoreOverflowIsReportedAndThePageGoesOn) {
  // 8 commands of 99 characters fill more than the 776-byte store.
  std::string menu = "@BLUE,WHITE,BLUE,YELLOW,\r\n!Many Commands\r\ntimeout=never\r\n";
  for (int k = 0; k < 8; ++k) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "040%03dEntry %d\r\n", 40 + 30 * k, k);
    menu += entry;
    menu += "&echo " + std::string(93, 'a' + k) + "\r\n";
  }
  menu += "040300After the overflow\r\n@\r\n";
  Options o;
  o.keys = "<Space>";  // the key the overflow message waits for
  auto sdir = velm_test::make_dir();
  {
    std::ofstream f(sdir / "VELM.MNU", std::ios::binary);
    f << menu;
  }
  o.velmdir = sdir.string();
  auto s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  EXPECT_TRUE(s.drew(" No [PATH] space. Use shorter PATH/Less Menu Items for this screen."));
  // What follows the message is drawn in the page area, not in the status line.
  auto after = s.find("After the overflow");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->y, 300 + kPageTop);
  EXPECT_TRUE(s.drew_in(s.snaps.size() - 1, "  Make a selection"));
}

// A command is stored when the whole of it, line feed included, fits in the
// store's 776 bytes: one that fills it exactly is kept and runs, one a byte
// longer is refused.
TEST(VelmPages, CommandThatFillsTheStoreExactlyIsKept) {
  struct Case {
    std::size_t last_length;  // characters of the last command
    bool stored;
  };
  const Case cases[] = {{80, true}, {81, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_length);
    std::string menu = "@BLUE,WHITE,BLUE,YELLOW,\r\n!Full Store\r\ntimeout=never\r\n";
    std::string commands;
    for (int k = 0; k < 9; ++k) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "040%03dEntry %d\r\n", 20 + 25 * k, k);
      menu += entry;
    }
    // 7 commands of 97 bytes and one of 16 leave 81 bytes of the 776.
    for (int k = 0; k < 7; ++k) commands += "&echo " + std::string(91, 'a' + k) + "\r\n";
    commands += "&echo " + std::string(10, 'h') + "\r\n";
    std::string last = "echo last > \"$OUT/last\"";
    last += std::string(c.last_length - last.size(), ' ');
    menu += commands + "&" + last + "\r\n@\r\n";
    const auto dir = velm_test::make_dir();
    std::ofstream(dir / "VELM.MNU", std::ios::binary) << menu;
    Options o;
    o.velmdir = dir.string();
    const std::string downs = "<Down><Down><Down><Down><Down><Down><Down><Down>";
    o.keys = c.stored ? downs + "<Enter><Space>" : "<Space>" + downs + "<Enter>";
    const auto s = run(o);
    EXPECT_EQ(s.code, 124) << s.out;
    EXPECT_EQ(s.drew(" No [PATH] space. Use shorter PATH/Less Menu Items for this screen."),
              !c.stored);
    EXPECT_EQ(s.has_file("last"), c.stored);
  }
}

// Lines longer than the line buffer, each followed by a normal entry: the
// part past the buffer is skipped, so no tail becomes an entry, a command or a
// page of its own, and every entry keeps its command. The cut command is
// refused at Enter as too long.
TEST(VelmPages, OverLongLinesKeepEntriesAndCommandsPaired) {
  // The first 101 characters of a line are read; `tail` follows them.
  const auto over_long = [](std::string head, const std::string& tail) {
    head.resize(101, ' ');
    return head + tail + "\r\n";
  };
  const std::string menu = over_long("@BLUE,WHITE,BLUE,YELLOW,", "040010Tail of the page line") +
                           "!Long Lines\r\n"
                           "040040First entry\r\n"
                           "&echo > \"$OUT/first\"\r\n" +
                           over_long("040070Second entry", "&echo > \"$OUT/tail\"") +
                           "&echo > \"$OUT/second\"\r\n" +
                           over_long("$010250Free text", "@RED,RED,RED,RED,") +
                           "040100Third entry\r\n"
                           "&echo > \"$OUT/third\"\r\n"
                           "040130Fourth entry\r\n" +
                           over_long("&echo > \"$OUT/fourth\"", "040160orld from the tail") +
                           "040190Fifth entry\r\n"
                           "&echo > \"$OUT/fifth\"\r\n"
                           "@\r\n";
  ASSERT_EQ(menu.find("\r\n"), 128u);  // the page line: 128 characters
  const auto dir = velm_test::make_dir();
  std::ofstream(dir / "VELM.MNU", std::ios::binary) << menu;
  Options o;
  o.velmdir = dir.string();
  std::string keys, downs;
  for (int k = 0; k < 5; ++k, downs += "<Down>")
    keys += downs + (k == 3 ? "<Enter>" : "<Enter><Space>");
  o.keys = keys + "<PgDn>";
  const auto s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  for (const char* ran : {"first", "second", "third", "fifth"}) EXPECT_TRUE(s.has_file(ran)) << ran;
  EXPECT_FALSE(s.has_file("fourth"));
  EXPECT_FALSE(s.has_file("tail"));
  EXPECT_TRUE(s.drew(" Command longer than 81 characters -- not run "));
  for (const auto& t : s.texts()) {
    EXPECT_EQ(t.text.find("orld from the tail"), std::string::npos);
    EXPECT_EQ(t.text.find("Tail of the page line"), std::string::npos);
  }
  // One page: Page Down goes to the end-of-file view, not to a page of the tail.
  EXPECT_TRUE(s.drew_in(s.snaps.size() - 1, " End of File"));
}

}  // namespace

namespace {

TEST(VelmPages, LinesPastTheBuffersAreCutNotOverrun) {
  // A tab-laden entry whose expansion passes the 101-character line, then 105
  // entries: the table keeps the first 100.
  std::string menu = "@BLUE,WHITE,BLUE,YELLOW,\r\n!Big\r\ntimeout=never\r\n040005";
  for (int k = 0; k < 45; ++k) menu += "x\t";
  menu += "\r\n";
  for (int k = 0; k < 105; ++k) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%03d%03dE%d\r\n", 10 + (k % 10) * 60, 40 + (k / 10) * 30,
                  k);
    menu += entry;
  }
  menu += "@\r\n";
  auto dir = velm_test::make_dir();
  {
    std::ofstream f(dir / "VELM.MNU", std::ios::binary);
    f << menu;
  }
  Options o;
  o.velmdir = dir.string();
  o.keys = "<Up>";
  auto s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  bool tabbed = false;
  for (const auto& t : s.texts())
    if (t.text.rfind("x    x", 0) == 0) {
      tabbed = true;
      EXPECT_EQ(t.text.size(), 101u - 7u) << "cut at the line buffer, the line end kept";
    }
  EXPECT_TRUE(tabbed);
  EXPECT_TRUE(s.drew("E98"));
  EXPECT_FALSE(s.drew("E99")) << "the 101st entry";
  EXPECT_FALSE(s.drew("E104"));
  // Up from the first entry frames the last one kept (E98 at x 490, y 310).
  const auto last = s.last();
  for (int k = 0; k < 20; ++k) EXPECT_EQ(last.at(490 + k, 310 + kPageTop), 14);
}

}  // namespace

namespace {

// What the bad-input guide says of a menu's last line, of lines of blanks and
// control bytes, of NUL bytes and of a help file without pages.
TEST(VelmPages, LastLinesBlankLinesAndNulBytesAsTheGuideTellsThem) {
  using namespace std::string_literals;
  const std::string page = "@BLUE,WHITE,BLUE,YELLOW,\r\n!Odd Lines\r\n";
  struct Case {
    const char* what;
    std::string menu;
    std::string help;  // "" for none
    const char* keys;
    std::vector<std::string> drawn, not_drawn, ran, not_ran;
  };
  const std::vector<Case> cases = {
      // The last line is read with its page; its start is only the end mark.
      {"a command on the last line runs",
       page + "040060Entry\r\n&echo > \"$OUT/last\"\r\n",
       "",
       "<Enter><Space>",
       {"Entry"},
       {},
       {"last"},
       {}},
      {"an entry on the last line is drawn; Page Down shows the end-of-file view",
       page + "040060First\r\n&echo > \"$OUT/first\"\r\n040100Last entry\r\n",
       "",
       "<PgDn>",
       {"Last entry", " End of File - [Home] [PgUp], [Esc] will Exit."},
       {},
       {},
       {}},
      // Lines of blanks, tabs and control bytes are no entries: pairing holds.
      {"lines at or below blank",
       page + "040060First\r\n \t\x01\x1f\r\n040100Second\r\n\t\r\n&echo > \"$OUT/first\"\r\n"
              "&echo > \"$OUT/second\"\r\n@\r\n",
       "",
       "<Down><Enter><Space>",
       {"First", "Second"},
       {},
       {"second"},
       {"first"}},
      // A NUL ends the line for drawing and for the help title's match.
      {"NUL bytes",
       page + "040060En\0try\r\n@\r\n"s,
       "@\r\n!Ke\0ys\r\n010010Cut title\r\n@\r\n!Keys\0 and more\r\n010010Found\r\n@\r\n"s,
       "<F1>",
       {"En", "Keys", "Found"},
       {"Entry", "try", "Cut title", "No HELP for - KEYS"},
       {},
       {}},
      {"a help file without pages",
       page + "040060Entry\r\n@\r\n",
       "; nothing\r\n!KEYS\r\n",
       "<F1>",
       {"No HELP for - KEYS", "Odd Lines"},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = velm_test::make_dir();
    std::ofstream(dir / "VELM.MNU", std::ios::binary) << c.menu;
    if (!c.help.empty()) std::ofstream(dir / "VELM.INI", std::ios::binary) << c.help;
    Options o;
    o.velmdir = dir.string();
    o.keys = c.keys;
    const auto s = run(o);
    EXPECT_EQ(s.code, 124) << s.out;
    const std::size_t after = s.snaps.size() - 1;  // what the last key drew
    for (const auto& t : c.drawn) EXPECT_TRUE(s.drew(t)) << t;
    for (const auto& t : c.not_drawn) EXPECT_FALSE(s.drew(t)) << t;
    for (const auto& f : c.ran) EXPECT_TRUE(s.has_file(f)) << f;
    for (const auto& f : c.not_ran) EXPECT_FALSE(s.has_file(f)) << f;
    if (std::string(c.keys) == "<PgDn>") {
      EXPECT_FALSE(s.drew_in(after, "Last entry")) << "the end-of-file view draws no line";
      EXPECT_FALSE(s.drew_in(after, "  Make a selection"));
    }
    if (std::string(c.keys) == "<F1>") {
      EXPECT_TRUE(s.drew_in(after, c.drawn.back()));
    }
  }
}

TEST(VelmPages, LastLineWithoutItsLineEndIsNotDrawn) {
  // The file ends in the middle of a line: that piece is the end of the file,
  // not an entry, whatever it holds.
  for (const char* tail : {"040100Unended entry", "!Unended title", "$040100Unended text"}) {
    SCOPED_TRACE(tail);
    auto dir = velm_test::make_dir();
    {
      std::ofstream f(dir / "VELM.MNU", std::ios::binary);
      f << "@BLUE,WHITE,BLUE,YELLOW,\r\n!Open End\r\n040060Whole entry\r\n" << tail;
    }
    Options o;
    o.velmdir = dir.string();
    o.keys = "<Down>";
    auto s = run(o);
    EXPECT_EQ(s.code, 124) << s.out;
    EXPECT_TRUE(s.drew("Whole entry"));
    EXPECT_TRUE(s.drew(" End of File - [Home] [PgUp], [Esc] will Exit."));
    for (const auto& t : s.texts()) EXPECT_EQ(t.text.find("Unended"), std::string::npos) << t.text;
  }
}

}  // namespace

namespace {

TEST(VelmPages, ShortLinesHaveNoCoordinatesLeftFromLongerOnes) {
  // An entry line of one character after a full one: its y field is past the
  // line's end and reads as 0, not as the columns of the line before.
  auto dir = velm_test::make_dir();
  {
    std::ofstream f(dir / "VELM.MNU", std::ios::binary);
    f << "@BLUE,WHITE,BLUE,YELLOW,\r\n!Short\r\n040123Long entry\r\n7\r\n"
         "$123456Free text\r\n$05\r\n@\r\n";
  }
  Options o;
  o.velmdir = dir.string();
  auto s = run(o);
  EXPECT_EQ(s.code, 124) << s.out;
  std::vector<std::pair<int, int>> empty_texts;  // anchors of the two short lines
  for (const auto& t : s.texts())
    if (t.text.empty()) empty_texts.emplace_back(t.x, t.y);
  const std::vector<std::pair<int, int>> expected = {{7, kPageTop}, {5, kPageTop}};
  EXPECT_EQ(empty_texts, expected);
}

}  // namespace
