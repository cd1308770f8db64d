// VELM in a sixel terminal (PC_DISPLAY=terminal, and chosen by itself when
// no window opens): every image the terminal receives is decoded onto a
// canvas, which must show what the headless snapshot of the same moment
// shows, pixel for pixel; a frame move sends only what changed, an idle
// screen sends nothing, and the terminal is given back as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/png.h"
#include "tests/common/test_util.h"
#include "tests/sixel/page_compare.h"
#include "tests/sixel/pty_session.h"
#include "tests/sixel/sample_menu.h"

namespace {

namespace fs = std::filesystem;
using sixel_test::Answers;
using sixel_test::Geometry;
using sixel_test::Menu;
using sixel_test::PtySession;
using sixel_test::same_page;

constexpr const char* kDown = "\x1b[B";
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";

// The terminal as the program found it: the normal screen, the cursor, line
// mode and echo; what is not, in words.
std::string restored(const PtySession& s) {
  const termios now = s.modes();
  const termios& was = s.modes_before();
  std::string wrong;
  if (s.screen().alternate()) wrong += " alternate screen";
  if (!s.screen().cursor_visible()) wrong += " cursor hidden";
  if ((now.c_lflag & (ICANON | ECHO)) != (was.c_lflag & (ICANON | ECHO))) wrong += " modes";
  return wrong.empty() ? "restored" : "not restored:" + wrong;
}

}  // namespace

// The first page, a Down, a command and back, the screen saver drawn over
// the page and ended by a key it swallows: each time the canvas is the
// headless screen.
TEST(TerminalDisplay, ShowsWhatTheHeadlessScreenShows) {
  Menu m("session");
  // The headless run of the same keys: before Down (the first page), before
  // the second Down (after one), before Enter, before Esc (back from the
  // command); before x and at the end text mode shows, with no PNG.
  const auto want = m.headless("<Down><Down><Enter>x<Esc>");
  ASSERT_EQ(want.size(), 4u);
  const auto& first_page = want[0];
  const auto& after_down = want[1];
  const auto& back = want[3];

  PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env("terminal"), m.dir());
  ASSERT_TRUE(s.ok());
  const auto shows = [&](const std::vector<uint8_t>& page) {
    return [&s, &page] { return same_page(s.screen().page(1), page); };
  };

  ASSERT_TRUE(s.until(shows(first_page)))
      << sixel_test::difference(s.screen().page(1), first_page, "sixel-canvas");
  EXPECT_TRUE(s.screen().alternate());
  EXPECT_FALSE(s.screen().cursor_visible());
  EXPECT_EQ(s.screen().foreign_colours(), 0);
  const size_t first_bytes = s.bytes();

  s.type(kDown);
  ASSERT_TRUE(s.until(shows(after_down)))
      << sixel_test::difference(s.screen().page(1), after_down, "sixel-canvas");
  const size_t down_bytes = s.bytes() - first_bytes;
  EXPECT_LT(down_bytes * 5, first_bytes)
      << down_bytes << " bytes for a Down, " << first_bytes << " for the first page";
  // An idle second sends nothing.
  const size_t idle_from = s.bytes();
  s.pump(1000);
  EXPECT_EQ(s.bytes(), idle_from);

  // A command runs on the normal screen, with the cursor; back in graphics
  // the whole page comes again.
  s.type(kDown);
  s.type(kEnter);
  ASSERT_TRUE(s.until([&] { return s.text().find("Press a key...") != std::string::npos; }))
      << s.text();
  EXPECT_FALSE(s.screen().alternate());
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_NE(s.text().find("VELM.MNU"), std::string::npos);  // what ls printed
  s.type("x");
  ASSERT_TRUE(s.until(shows(back)))
      << sixel_test::difference(s.screen().page(1), back, "sixel-canvas");
  EXPECT_TRUE(s.screen().alternate());

  // Five idle seconds start the saver over the page; the key that ends it
  // is swallowed (a Down would move the frame) and the page comes back.
  ASSERT_TRUE(s.until([&] { return !same_page(s.screen().page(1), back); }, 30));
  s.type(kDown);
  ASSERT_TRUE(s.until(shows(back)))
      << sixel_test::difference(s.screen().page(1), back, "sixel-canvas");

  s.type(kEsc);
  EXPECT_EQ(s.wait(), 0);
  EXPECT_EQ(restored(s), "restored");
}

// Where the terminal's text area holds the page twice over, the image is
// twice the size; where it holds it once or less, 1:1.
TEST(TerminalDisplay, ScalesByWholeNumbersWhenThePageFits) {
  Menu m("scale");
  const auto want = m.headless("<Esc>");
  ASSERT_FALSE(want.empty());
  struct Case {
    Geometry geometry;
    int scale;
  } cases[] = {
      {{100, 40, 8, 16}, 1},  // 800 x 640
      {{170, 62, 8, 16}, 2},  // 1360 x 992: 960 rows and one text row to spare
      {{170, 60, 8, 16}, 1},  // 1360 x 960: no row to spare at twice the size
  };
  for (const auto& c : cases) {
    PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env("terminal"), m.dir(), c.geometry);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.until([&] { return same_page(s.screen().page(c.scale), want[0]); }))
        << c.geometry.width() << "x" << c.geometry.height() << ": "
        << sixel_test::difference(s.screen().page(c.scale), want[0], "sixel-canvas");
    s.type(kEsc);
    EXPECT_EQ(s.wait(), 0);
  }
}

// A resized terminal gets the picture at its new scale, with nothing else
// changing on the screen.
TEST(TerminalDisplay, ResizedTerminalGetsThePictureAtItsNewScale) {
  Menu m("resize");
  const auto want = m.headless("<Esc>");
  ASSERT_FALSE(want.empty());
  PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env("terminal"), m.dir(), {170, 62, 8, 16});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.until([&] { return same_page(s.screen().page(2), want[0]); }))
      << sixel_test::difference(s.screen().page(2), want[0], "sixel-before-resize");
  s.resize({100, 40, 8, 16});
  EXPECT_TRUE(s.until([&] {
    // Twice the size is gone: nothing right of the 1:1 picture.
    return same_page(s.screen().page(1), want[0]) &&
           s.screen().at(700, 100) == sixel_test::Screen::kUnpainted;
  })) << sixel_test::difference(s.screen().page(1), want[0], "sixel-after-resize");
  s.type(kEsc);
  EXPECT_EQ(s.wait(), 0);
}

// Without PC_DISPLAY and without a window: a terminal that announces sixel
// graphics is drawn in; one that answers without them, or never answers,
// gets the error within the timeout, a hint naming PC_DISPLAY, and is left
// as it was.
TEST(TerminalDisplay, ChosenOnlyWhenTheTerminalAnnouncesSixels) {
  Menu m("auto");
  const auto want = m.headless("<Esc>");
  ASSERT_FALSE(want.empty());
  {
    PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env(""), m.dir());
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.until([&] { return same_page(s.screen().page(1), want[0]); }))
        << sixel_test::difference(s.screen().page(1), want[0], "sixel-canvas");
    s.type(kEsc);
    EXPECT_EQ(s.wait(), 0);
    EXPECT_EQ(restored(s), "restored");
  }
  for (const std::string& attributes : {std::string("\x1b[?62;22c"), std::string()}) {
    Answers a;
    a.attributes = attributes;
    PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env(""), m.dir(), {}, a);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.wait(10), 1) << s.text();
    EXPECT_NE(s.text().find("Graphics hardware not detected"), std::string::npos) << s.text();
    EXPECT_NE(s.text().find("PC_DISPLAY=terminal"), std::string::npos) << s.text();
    EXPECT_EQ(s.screen().images(), 0);
    EXPECT_EQ(restored(s), "restored");
  }
}

// A program started from a menu entry (the saver as a command) enters and
// leaves graphics itself: it draws in the same terminal, and the menu shell's
// prompt after it lands on the normal screen, once the image is gone. The
// key that ends the saver is left for the prompt, which takes it: the page
// comes back.
TEST(TerminalDisplay, AProgramStartedFromTheMenuDrawsInTheSameTerminal) {
  Menu m("command");
  PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env("terminal"), m.dir());
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.until([&] { return s.screen().images() > 0 && s.screen().alternate(); }));
  s.type(std::string(kDown) + kDown + kDown + kDown + kDown + kEnter);  // Start the screen saver
  ASSERT_TRUE(s.until([&] { return !s.screen().alternate(); }));        // the command runs
  ASSERT_TRUE(s.until([&] { return s.screen().alternate(); }));         // the saver draws
  const int images = s.screen().images();
  ASSERT_TRUE(s.until([&] { return s.screen().images() > images + 2; }));
  s.type("x");
  const auto prompt_then_page = [&] {
    const size_t at = s.received().rfind("Press a key...");
    return at != std::string::npos && s.received().find("\x1b[?1049h", at) != std::string::npos;
  };
  ASSERT_TRUE(s.until(prompt_then_page)) << s.text();
  const std::string& got = s.received();
  const size_t prompt = got.rfind("Press a key...");
  const size_t left = got.rfind("\x1b[?1049l", prompt);
  ASSERT_NE(left, std::string::npos);
  EXPECT_GT(left, got.rfind("\x1bP", prompt));  // after the saver's last image
  EXPECT_NE(got.find("\x1b[?25h", left), std::string::npos);
  s.type(kEsc);
  EXPECT_EQ(s.wait(), 0);
  EXPECT_EQ(restored(s), "restored");
}

// A signal in graphics mode: the terminal gets its normal screen, cursor and
// modes back, and the program ends with the signal's status.
TEST(TerminalDisplay, ASignalGivesTheTerminalBack) {
  Menu m("signal");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env("terminal"), m.dir());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.until([&] { return s.screen().images() > 0 && s.screen().alternate(); }));
    s.signal(sig);
    EXPECT_EQ(s.wait(), 128 + sig) << sig;
    EXPECT_EQ(restored(s), "restored") << sig;
  }
}

// Ctrl+Z in graphics: the shell gets the normal screen, the cursor and its
// modes while the program is stopped; continued, the program has the whole
// page drawn again and goes on with its keys.
TEST(TerminalDisplay, StoppedAndContinued) {
  Menu m("stop");
  const auto want = m.headless("<Down><Esc>");
  ASSERT_GE(want.size(), 2u);
  PtySession s({std::string(PC_BIN_DIR) + "/velm"}, m.env("terminal"), m.dir(), {}, {},
               PtySession::JobControl::Shell);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.until([&] { return same_page(s.screen().page(1), want[0]); }));
  ASSERT_TRUE(s.until([&] { return (s.modes().c_lflag & ICANON) == 0; }));  // reading keys
  s.type("\x1a");                                                           // Ctrl+Z
  ASSERT_TRUE(s.until([&] { return s.state() == 'T'; }));
  ASSERT_TRUE(s.until([&] { return restored(s) == "restored"; })) << restored(s);
  const int images = s.screen().images();
  kill(-s.program(), SIGCONT);
  ASSERT_TRUE(s.until([&] {
    return s.screen().alternate() && s.screen().images() > images &&
           same_page(s.screen().page(1), want[0]);
  })) << sixel_test::difference(s.screen().page(1), want[0], "sixel-continued");
  EXPECT_FALSE(s.screen().cursor_visible());
  s.type(kDown);
  EXPECT_TRUE(s.until([&] { return same_page(s.screen().page(1), want[1]); }));
  s.type(kEsc);
  EXPECT_EQ(s.wait(), 0);
  EXPECT_EQ(restored(s), "restored");
}
