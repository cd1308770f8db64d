// The mouse in VELM's scripted headless sessions: clicks frame and run
// entries, the wheel moves the frame, pop-ups take a click as their key,
// movement keeps the saver away and ends it, and nothing of the event that
// ended the saver reaches the page.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/velm/core_session.h"
#include "velm/GWAIT.h"

namespace {

using velm_test::Options;
using velm_test::run;
using velm_test::Screen;
using velm_test::Session;
namespace fs = std::filesystem;

constexpr int kPageTop = 43;

// The keys fixture's first page: entries at page (40, 60), (40, 100) and
// (40, 140); their frames run 22 pixels down from there (the entry font's
// "H" and its margins), so on the screen entry 0's frame is (40, 103) to
// (141, 125) for its 11 characters.
bool framed(const Screen& s, int y, int color) {
  if (s.w == 0) return false;
  for (int k = 0; k < 60; ++k)
    if (s.at(40 + k, y + kPageTop) != color) return false;
  return true;
}

int framed_entry(const Screen& s) {
  const int ys[] = {60, 100, 140};
  int found = -1;
  for (int k = 0; k < 3; ++k)
    if (framed(s, ys[k], 15) || framed(s, ys[k], 14)) found = found == -1 ? k : -2;
  return found;
}

Session keys_run(const std::string& keys) {
  Options o;
  o.menu = "keys.mnu";
  o.help = "help.ini";
  o.keys = keys;
  return run(o);
}

// A snapshot is taken before each step of the script: the frame after each.
TEST(VelmMouse, AClickFramesTheEntryUnderItAsUpAndDownDo) {
  struct Case {
    const char* keys;
    std::vector<int> framed;  // before each step and at the end
  };
  const Case cases[] = {
      {"<click:50,150><click:50,190><click:50,110>", {0, 1, 2, 0}},
      // The frame's edges are the entry's: its corners hold, one pixel past
      // them does not.
      {"<click:40,143><click:39,110><click:141,103><click:50,168><click:141,190><click:142,190>",
       {0, 1, 1, 0, 0, 2, 2}},
      // Beside the entries, on the title bar, on the status line: nothing.
      {"<click:300,300><click:50,20><click:50,470><click:630,150>", {0, 0, 0, 0, 0}},
      // The wheel moves the frame as Up and Down, wrapping alike.
      {"<wheel:down><wheel:down><wheel:down><wheel:up><wheel:up>", {0, 1, 2, 0, 2, 1}},
      // Movement frames nothing.
      {"<move:50,150><move:50,190>", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto s = keys_run(c.keys);
    ASSERT_EQ(s.code, 124) << s.out;
    ASSERT_EQ(s.snaps.size(), c.framed.size());
    for (std::size_t k = 0; k < c.framed.size(); ++k)
      EXPECT_EQ(framed_entry(s.snap(k)), c.framed[k]) << "snapshot " << k;
    EXPECT_FALSE(s.drew(velm::huh)) << "the mouse is no invalid key";
    EXPECT_FALSE(s.has_file("first"));
    EXPECT_FALSE(s.has_file("second"));
  }
  // A frame that a click moved takes the entry colour, as after a key.
  const auto s = keys_run("<click:50,150>");
  EXPECT_TRUE(framed(s.last(), 100, 14));
  EXPECT_FALSE(framed(s.last(), 60, 15));
}

// A click on the framed entry, or a double click, runs it as Enter does; the
// prompt after the command takes a click as its key.
TEST(VelmMouse, AClickOnTheFramedEntryOrADoubleClickRunsIt) {
  struct Case {
    const char* keys;
    const char* ran;      // the file the command wrote
    const char* not_ran;  // and the one it did not
  };
  const Case cases[] = {
      {"<click:50,110><Space>", "first", "second"},
      {"<click:50,150><click:50,150><click:5,5>", "second", "first"},
      {"<dclick:50,150><click:300,300>", "second", "first"},
      {"<dclick:50,110><Space>", "first", "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto s = keys_run(c.keys);
    ASSERT_EQ(s.code, 124) << s.out;
    EXPECT_TRUE(s.has_file(c.ran));
    EXPECT_FALSE(s.has_file(c.not_ran));
    EXPECT_NE(s.out.find(" VELM - Press a key..."), std::string::npos) << s.out;
    // Back on the page, with the first entry framed: the prompt's click
    // reached nothing else.
    EXPECT_EQ(framed_entry(s.last()), 0);
    EXPECT_EQ(s.snaps.back().extension(), ".png");
  }
}

// The about box takes a click as its key, and that click does nothing more:
// here it stands on the framed entry, which does not run.
TEST(VelmMouse, PopUpsTakeAClickAsTheirKey) {
  const auto s = keys_run("<F3><click:50,110><Down>");
  ASSERT_EQ(s.code, 124) << s.out;
  EXPECT_TRUE(s.drew_in(1, "Press a Key"));
  EXPECT_FALSE(s.has_file("first"));
  EXPECT_EQ(framed_entry(s.last()), 1);
}

// A menu of one page whose idle time is 5 seconds, and the end page.
const char kIdleMenu[] =
    "@BLUE,WHITE,BLUE,YELLOW,\r\n!Idle Page\r\ntimeout=5\r\n"
    "040050First entry\r\n&echo one > \"$OUT/one\"\r\n040080Second entry\r\n"
    "&echo two > \"$OUT/two\"\r\n@\r\n";

Session Idle_Run(const std::string& keys) {
  const fs::path dir = velm_test::make_dir();
  std::ofstream(dir / "VELM.MNU", std::ios::binary) << kIdleMenu;
  Options o;
  o.velmdir = dir.string();
  o.keys = keys;
  return run(o);
}

int Saver_Starts(const Session& s) {
  int n = 0;
  for (const auto& f : s.trace)
    if (f.size() > 1 && f[0] == "start" && f[1].find("moxil") != std::string::npos) ++n;
  return n;
}

// Snapshots taken before the trace's line of `kind` for program `program`.
std::size_t Snapshots_Before(const Session& s, const std::string& kind,
                             const std::string& program) {
  std::size_t n = 0;
  for (const auto& f : s.trace) {
    if (f.size() > 1 && f[0] == kind && f[1] == program) return n;
    n += f[0] == "snapshot";
  }
  return n;
}

// The mouse keeps the saver away as keys do, without being a key.
TEST(VelmMouse, MovementAndClicksAreActivityForTheIdleTimer) {
  struct Case {
    const char* keys;
    int starts;
  };
  const Case cases[] = {
      {"<wait:4><move:10,10><wait:4><Esc>", 0},
      {"<wait:4><click:300,300><wait:4><Esc>", 0},  // a click beside the entries
      {"<wait:4><wheel:down><wait:4><Esc>", 0},
      {"<wait:3><move:10,10><wait:3><move:20,10><wait:3><Esc>", 0},
      // The idle check goes on after movement: the count starts afresh.
      {"<wait:4><move:10,10><wait:6><Down><Esc>", 1},
      {"<wait:4><click:300,300><wait:6><Down><Esc>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto s = Idle_Run(c.keys);
    EXPECT_EQ(s.code, 0) << s.out;
    EXPECT_EQ(Saver_Starts(s), c.starts);
    EXPECT_FALSE(s.drew(velm::huh));
  }
}

// Movement of more than a few pixels, a click or a wheel turn ends the saver;
// VELM takes that event whole: a click on an entry neither frames nor runs it.
TEST(VelmMouse, TheMouseEndsTheSaverAndNothingOfItReachesThePage) {
  struct Case {
    const char* keys;
    std::size_t wakes;  // the step (waits not counted) that ends the saver
  };
  const Case cases[] = {
      {"<wait:6><click:50,130><Esc>", 0},
      {"<wait:6><dclick:50,130><Esc>", 0},
      {"<wait:6><wheel:down><Esc>", 0},
      {"<wait:6><move:50,130><Esc>", 0},  // the pointer was not seen before
      // From where the pointer stood when the saver started, a few pixels
      // either way keep it on; more end it.
      {"<move:300,300><wait:6><move:304,296><move:300,300><move:305,300><Esc>", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto s = Idle_Run(c.keys);
    EXPECT_EQ(s.code, 0) << s.out;
    ASSERT_EQ(Saver_Starts(s), 1);
    // A snapshot is taken before each step: the saver ran until the waking
    // step came, and the page is drawn again before the next one.
    EXPECT_EQ(Snapshots_Before(s, "exit", "moxil"), c.wakes + 1);
    EXPECT_TRUE(s.drew_in(c.wakes + 1, "Idle Page"));
    EXPECT_FALSE(s.has_file("one"));
    EXPECT_FALSE(s.has_file("two"));
    EXPECT_FALSE(s.drew(velm::huh));
    // Entry 0 keeps the white frame of a page just drawn.
    const Screen page = s.snap(c.wakes + 1);
    int white_top = 0;
    for (int x = 40; x < 100; ++x) white_top += page.at(x, 50 + kPageTop) == 15;
    EXPECT_EQ(white_top, 60);
  }
}

}  // namespace
