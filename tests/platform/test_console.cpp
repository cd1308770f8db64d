// The shared console in its headless form: key script, virtual clock, keyboard
// calls, children attached to the console, validation, snapshots and trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/console/png.h"
#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pcconsoleXXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char* v : {"PC_KEYS", "PC_SNAPSHOTS", "PC_TRACE", "PC_CLOCK", "PC_CONSOLE"})
      unsetenv(v);
  }
  void TearDown() override {
    console::detail::reset();
    for (const char* v : {"PC_KEYS", "PC_SNAPSHOTS", "PC_TRACE", "PC_CLOCK"}) unsetenv(v);
    fs::remove_all(dir_);
  }
  // A fresh headless console typing `keys` (nullptr: no script).
  void start(const char* keys) {
    console::detail::reset();
    setenv("PC_DISPLAY", "headless", 1);
    if (keys) {
      setenv("PC_KEYS", keys, 1);
    } else {
      unsetenv("PC_KEYS");
    }
    console::init();
  }
  std::string dir_;
};

using Clock = Headless;

TEST_F(Clock, PollingMovesTheVirtualClockUntilAWaitIsOver) {
  start("a<wait:5>b");
  EXPECT_EQ(console::now_ms(), 0);
  EXPECT_TRUE(dos::kbhit());  // the script types as soon as a program looks
  EXPECT_EQ(dos::getch(), 'a');
  int polls = 0;
  while (!dos::kbhit()) ++polls;
  EXPECT_EQ(console::now_ms(), 5000);
  EXPECT_EQ(polls, 500);
  EXPECT_EQ(dos::getch(), 'b');
}

TEST_F(Clock, BlockingReadsAndTimedWaitsJumpTheClock) {
  start("<wait:3>x<wait:10>y");
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_EQ(console::now_ms(), 3000);
  EXPECT_FALSE(console::wait_key(4000));
  EXPECT_EQ(console::now_ms(), 7000);
  EXPECT_TRUE(console::wait_key(100000));
  EXPECT_EQ(console::now_ms(), 13000);
  EXPECT_EQ(dos::getch(), 'y');
}

TEST_F(Clock, TheNextSecondOfTheTimeOfDayIsCountedOnTheVirtualClock) {
  start("");
  EXPECT_EQ(console::next_second_ms(), 1000);
  console::sleep_ms(250);
  EXPECT_EQ(console::next_second_ms(), 750);
  const std::time_t before = console::wall_time();
  console::sleep_ms(749);
  EXPECT_EQ(console::wall_time(), before);
  EXPECT_EQ(console::next_second_ms(), 1);
  console::sleep_ms(1);
  EXPECT_EQ(console::wall_time(), before + 1);
  EXPECT_EQ(console::next_second_ms(), 1000);
}

// The DOS layer's timed key wait sleeps on the clock; a key held back in the
// DOS layer (pushed back, or a scan code still to come) is waiting at once.
TEST_F(Clock, TheTimedKeyWaitSleepsUntilAKeyOrItsTime) {
  start("<wait:3>x<F1>");
  EXPECT_EQ(dos::kbwait(1000), 0);
  EXPECT_EQ(console::now_ms(), 1000);
  EXPECT_EQ(dos::kbwait(100000), 1);
  EXPECT_EQ(console::now_ms(), 3000);
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_EQ(dos::ungetch('x'), 'x');
  EXPECT_EQ(dos::kbwait(500), 1);
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_EQ(dos::kbwait(500), 1);
  EXPECT_EQ(console::now_ms(), 3000);
  EXPECT_EQ(dos::getch(), 59);
}

TEST_F(Clock, DelayMovesTheClockAndTheTimeOfDayFollowsIt) {
  start("");
  const std::tm t0 = dos::localtime(dos::time());
  EXPECT_EQ(dos::asctime(t0), "Mon Jan  5 09:00:00 2026\n");
  dos::delay(1500);
  EXPECT_EQ(console::now_ms(), 1500);
  EXPECT_EQ(dos::asctime(dos::localtime(dos::time())), "Mon Jan  5 09:00:01 2026\n");

  setenv("PC_CLOCK", "2026-03-01 23:59:58", 1);
  start("");
  dos::delay(3000);
  const std::string text = dos::asctime(dos::localtime(dos::time()));
  EXPECT_EQ(text, "Mon Mar  2 00:00:01 2026\n");
  EXPECT_EQ(text.size(), 25u);
}

TEST_F(Clock, MalformedSettingsAreRefusedBeforeAnythingRuns) {
  console::detail::reset();
  setenv("PC_DISPLAY", "headless", 1);
  setenv("PC_KEYS", "ab<Entr>", 1);
  EXPECT_EXIT(console::init(), ::testing::ExitedWithCode(2),
              "PC_KEYS: at position 3: unknown key <Entr>");
  setenv("PC_KEYS", "a", 1);
  setenv("PC_CLOCK", "2026-13-01 00:00:00", 1);
  EXPECT_EXIT(console::init(), ::testing::ExitedWithCode(2), "PC_CLOCK");
  unsetenv("PC_CLOCK");
  setenv("PC_DISPLAY", "vga", 1);
  EXPECT_EXIT(console::init(), ::testing::ExitedWithCode(2), "PC_DISPLAY=vga");
  setenv("PC_DISPLAY", "headless", 1);
}

using Script = Headless;

TEST_F(Script, AUsedUpScriptEndsTheRunWith124) {
  // The console is shared memory, so each case that ends the run starts its
  // own console inside the dying child.
  // Polls before a minute is over just see no key.
  start("a");
  EXPECT_EQ(dos::getch(), 'a');
  dos::delay(59000);
  EXPECT_FALSE(dos::kbhit());
  // The next blocking read after the last key ...
  EXPECT_EXIT(
      {
        start("a");
        dos::getch();
        dos::getch();
      },
      ::testing::ExitedWithCode(124), "");
  // ... or a minute of polling.
  EXPECT_EXIT(
      {
        start("a");
        dos::getch();
        while (!dos::kbhit()) {
        }
      },
      ::testing::ExitedWithCode(124), "");
  // Without a script and without a terminal nobody can type.
  if (!isatty(STDIN_FILENO)) {
    EXPECT_EXIT(
        {
          start(nullptr);
          dos::getch();
        },
        ::testing::ExitedWithCode(124), "");
  }
}

TEST_F(Script, ExtendedKeysComeAsZeroThenTheScanCode) {
  start("<F3><Up>x<Esc>");
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_TRUE(dos::kbhit());  // the scan code is waiting
  EXPECT_EQ(dos::getch(), 61);
  EXPECT_EQ(dos::bioskey(1), 0x4800);  // peek leaves the key
  EXPECT_EQ(dos::bioskey(0), 0x4800);
  // One character can be pushed back; it counts as waiting.
  EXPECT_EQ(dos::ungetch('z'), 'z');
  EXPECT_EQ(dos::ungetch('w'), EOF);
  EXPECT_TRUE(dos::kbhit());
  EXPECT_EQ(dos::getch(), 'z');
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_EQ(console::read_key(), 0x011B);
}

TEST_F(Script, TheBufferDropsKeysBeyondFifteen) {
  start("");
  for (int i = 0; i < 20; ++i) console::push_key(static_cast<console::KeyWord>(0x1E00 | ('a' + i)));
  std::string got;
  while (console::key_waiting()) got += static_cast<char>(console::read_key() & 0xFF);
  EXPECT_EQ(got, "abcdefghijklmno");
}

using Children = Headless;

TEST_F(Children, AChildReadsTheKeyTheParentsScriptTypes) {
  start("ab");
  // The child exits with the character it read (200 if it was not attached).
  EXPECT_EQ(dos::system(CONSOLE_CHILD " read"), 'a');
  EXPECT_EQ(dos::getch(), 'b');
}

TEST_F(Children, AKeyThatEndsAChildStaysForTheParentOnTheSharedClock) {
  start("<wait:2>q");
  EXPECT_EQ(dos::spawnlp(CONSOLE_CHILD, {"console_child", "poll"}), 0);
  EXPECT_GE(console::now_ms(), 2000);  // the child's polling moved the shared clock
  EXPECT_EQ(dos::getch(), 'q');
}

TEST_F(Children, ChildOutputReachesTheSharedTextScreen) {
  start("");
  dos::clrscr();
  EXPECT_EQ(dos::spawnlp(CONSOLE_CHILD, {"console_child", "print", "hi there"}), 0);
  EXPECT_EQ(console::text()[0].ch, 'h');
  EXPECT_EQ(console::text()[7].ch, 'e');
  EXPECT_EQ(console::cursor_col(), 8);
}

TEST_F(Children, ProgramsThatCannotStartAndExitCodesAreReported) {
  start("");
  EXPECT_EQ(dos::spawnlp("/nonexistent/program", {"program"}), -1);
  EXPECT_EQ(dos::system("exit 7"), 7);
  EXPECT_EQ(dos::system("kill -TERM $$"), 128 + 15);
  EXPECT_EQ(dos::system("test \"$VELM_MARK\" = 1"), 1);
  dos::putenv("VELM_MARK=1");
  EXPECT_EQ(dos::system("test \"$VELM_MARK\" = 1"), 0);
  unsetenv("VELM_MARK");
}

using Validation = Headless;

TEST_F(Validation, AConsoleThatDoesNotFitIsReplacedByAFreshOne) {
  // A regular file of the wrong size, and a block of the right size whose
  // header is damaged.
  const int small = memfd_create("small", 0);
  ASSERT_EQ(ftruncate(small, 4096), 0);
  start("");
  const std::string good = std::getenv("PC_CONSOLE");
  const int good_fd = std::atoi(good.substr(good.find(':') + 1).c_str());
  const off_t size = lseek(good_fd, 0, SEEK_END);
  const int damaged = memfd_create("damaged", 0);
  ASSERT_EQ(ftruncate(damaged, size), 0);
  const std::string me = std::to_string(getpid()) + ":";
  const std::string values[] = {"",
                                "abc",
                                "12x",
                                "-1",
                                "999",
                                "0",
                                me,
                                ":3",
                                me + "-1",
                                me + "999",
                                me + "x",
                                me + std::to_string(small),
                                me + std::to_string(damaged),
                                "1:0",
                                std::to_string(good_fd)};
  for (const auto& v : values) {
    console::detail::reset();
    setenv("PC_CONSOLE", v.c_str(), 1);
    console::init();
    EXPECT_TRUE(console::is_creator()) << "PC_CONSOLE=" << v;
    EXPECT_NE(std::getenv("PC_CONSOLE"), v) << "PC_CONSOLE=" << v;
  }
  close(small);
  close(damaged);
}

using Screen = Headless;

TEST_F(Screen, TextOutputIsATeletypeThatScrolls) {
  start("");
  dos::clrscr();
  for (int i = 0; i < 26; ++i) dos::printf("line %d\n", i);
  auto row = [](int r) {
    std::string s;
    for (int c = 0; c < console::kTextCols; ++c)
      s += static_cast<char>(console::text()[r * 80 + c].ch);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(0), "line 2");
  EXPECT_EQ(row(23), "line 25");
  EXPECT_EQ(row(24), "");
  console::text_write("ab\bc\tz\rX");
  EXPECT_EQ(row(24), "Xc      z");
  EXPECT_EQ(console::cursor_col(), 1);
  EXPECT_EQ(console::text()[24 * 80].attr, 0x07);
}

TEST_F(Screen, TextOutputInUtf8TakesACellACharacter) {
  start("");
  dos::clrscr();
  // é as UTF-8 and as the code page 437 byte, a letter and a combining mark,
  // a wide character, one code page 437 lacks.
  console::text_write("Caf\xC3\xA9 \x82 e\xCC\x81 \xE6\x97\xA5|\xC5\x91\n");
  const uint8_t want[] = {'C', 'a', 'f', 0x82, ' ', 0x82, ' ', 0x82, ' ', 0xFE, ' ', '|', 0xFE};
  const auto cells = console::text();
  for (int c = 0; c < 13; ++c) EXPECT_EQ(cells[c].ch, want[c]) << c;
  const std::u32string shows[] = {U"C", U"a", U"f",  U"é", U" ", U"é", U" ",
                                  U"é", U" ", U"日", U"",  U"|", U"ő"};
  for (int c = 0; c < 13; ++c) EXPECT_EQ(console::cell_chars(cells, c), shows[c]) << c;
  // Scrolling takes the characters along.
  for (int i = 0; i < 24; ++i) console::text_write("\n");
  EXPECT_EQ(console::cell_chars(cells, 0), U" ");
  dos::clrscr();
  for (int i = 0; i < 24; ++i) console::text_write("\n");
  console::text_write("\xE6\x97\xA5\n\n");
  EXPECT_EQ(console::cell_chars(cells, 22 * 80), U"日");
  EXPECT_EQ(console::cell_chars(cells, 22 * 80 + 1), U"");
}

TEST_F(Screen, GraphicsRecordTheModeBeforeAndTextmodeGoesBack) {
  start("");
  EXPECT_EQ(console::mode(), console::Mode::Text);
  EXPECT_FALSE(dos::in_graphics());
  console::set_mode(console::Mode::Graphics);
  console::set_mode(console::Mode::Graphics);
  EXPECT_TRUE(dos::in_graphics());
  EXPECT_EQ(console::mode_before_graphics(), console::Mode::Text);
  dos::textmode_last();
  EXPECT_EQ(console::mode(), console::Mode::Text);
  EXPECT_FALSE(dos::in_graphics());
  EXPECT_EQ(console::page(0).size(), static_cast<size_t>(console::kPageBytes));
  EXPECT_TRUE(console::page(2).empty());
  EXPECT_TRUE(console::open_display());
}

using Snapshots = Headless;

TEST_F(Snapshots, EachScriptKeyAndTheEndLeaveASnapshotAndTraceLines) {
  const std::string snaps = dir_ + "/snaps";
  const std::string trace = dir_ + "/trace.tsv";
  setenv("PC_SNAPSHOTS", snaps.c_str(), 1);
  setenv("PC_TRACE", trace.c_str(), 1);
  start("ab");
  dos::clrscr();
  dos::printf("Hello \x01\xC9\xCD\n");
  EXPECT_EQ(dos::getch(), 'a');  // snapshot 0001 just before 'a' is typed
  console::set_mode(console::Mode::Graphics);
  auto page = console::page(1);
  std::fill(page.begin(), page.end(), 1);
  page[5 * console::kWidth + 7] = 14;
  console::set_visual_page(1);
  console::trace("text", {"10", "20", "tab\there"});
  EXPECT_EQ(dos::getch(), 'b');  // snapshot 0002, the visual page
  EXPECT_EXIT(dos::exit(3), ::testing::ExitedWithCode(3), "");

  const std::string text = read_file(snaps + "/0001.txt");
  EXPECT_EQ(text.substr(0, text.find('\n')), "Hello ☺╔═" + std::string(71, ' '));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  const std::string attrs = read_file(snaps + "/0001.attr.txt");
  EXPECT_EQ(attrs.substr(0, 4), "0707");
  EXPECT_EQ(attrs.size(), 25u * 161u);

  auto img = console::read_png(snaps + "/0002.png");
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 640);
  EXPECT_EQ(img->height, 480);
  EXPECT_EQ(img->pixels[0], 1);
  EXPECT_EQ(img->pixels[5 * 640 + 7], 14);
  EXPECT_TRUE(fs::exists(snaps + "/0003.png"));  // the last one, at the end

  const std::string lines = read_file(trace);
  EXPECT_NE(lines.find("start\tplatform_tests"), std::string::npos) << lines;
  EXPECT_NE(lines.find("snapshot\t" + snaps + "/0001.txt\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("text\t10\t20\ttab\\there\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("snapshot\t" + snaps + "/0002.png\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("exit\tplatform_tests\t3\n"), std::string::npos) << lines;
}

// Snapshot PNGs are read by more than libpng: every size (odd widths end in
// half a byte), the same picture gives the same bytes, and a reader with
// nothing but zlib (Python's) finds the same colours.
TEST(SnapshotPng, EverySizeReadsBackThroughLibpngAndZlibAndRepeatsByteForByte) {
  char tmpl[] = "/tmp/pcpngXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  ASSERT_EQ(std::system("command -v python3 >/dev/null"), 0) << "python3 is needed";
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{1, 1}, Case{3, 2}, Case{17, 5}, Case{640, 480}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> pixels(size_t(c.width) * c.height);
    // Runs of one colour, single pixels of every colour, and high bits that
    // must not reach the file.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = uint8_t(i % 7 == 0 ? (i * 5) % 16 : (i / 40) % 16) | (i % 3 == 0 ? 0x30 : 0);
    const std::string a = dir + "/a.png", b = dir + "/b.png";
    ASSERT_TRUE(console::write_png(a, pixels, c.width, c.height));
    ASSERT_TRUE(console::write_png(b, pixels, c.width, c.height));
    EXPECT_EQ(read_file(a), read_file(b));

    const auto img = console::read_png(a);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, c.width);
    EXPECT_EQ(img->height, c.height);
    std::string want = std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t px = pixels[size_t(y) * c.width + x] & 15;
        EXPECT_EQ(img->pixels[size_t(y) * c.width + x], px) << x << "," << y;
        char word[8];
        std::snprintf(word, sizeof word, "%06X", unsigned(console::kPalette[px]));
        if (x) want += ' ';
        want += word;
      }
      want += "\n";
    }
    const std::string out = dir + "/python.txt";
    ASSERT_EQ(std::system(
                  ("python3 tests/files/platform/png_palette_reader.py " + a + " >" + out).c_str()),
              0);
    EXPECT_TRUE(read_file(out) == want) << read_file(out).substr(0, 200);
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Runs the child program on a terminal of its own, types `bytes` on it, and
// returns the child's exit code; `restored` tells whether the terminal had
// its echo and line editing back afterwards.
int type_on_terminal(const std::string& bytes, bool* restored) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    unsetenv("PC_CONSOLE");
    unsetenv("PC_KEYS");
    setenv("PC_DISPLAY", "headless", 1);
    execl(CONSOLE_CHILD, "console_child", "scan", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
  int status = 0;
  // Drain what the child writes so that it never blocks on a full terminal.
  char buf[256];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (poll(&p, 1, 100) > 0 && read(master, buf, sizeof buf) <= 0) {
      waitpid(pid, &status, 0);
      break;
    }
  }
  termios t{};
  *restored = tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TerminalSource, KeysTypedOnTheTerminalArriveAsScanCodesAndTheTerminalIsRestored) {
  struct Case {
    const char* bytes;
    int scan;
  } cases[] = {
      {"\x1b[A", 0x48},
      {"\x1bOP", 0x3B},
      {"\x1b[6~", 0x51},
      {"\x1b", 0x01},
      {"a", 0x1E},
      // Modified keys as xterm sends them: Ctrl+Up, Alt+Down, Shift+F1,
      // Ctrl+PgUp, Alt+x (Esc before the letter, in one write).
      {"\x1b[1;5A", 141},
      {"\x1b[1;3B", 160},
      {"\x1b[1;2P", 84},
      {"\x1b[5;5~", 132},
      {"\x1bx", 0x2D},
  };
  for (const auto& c : cases) {
    bool restored = false;
    EXPECT_EQ(type_on_terminal(c.bytes, &restored), c.scan) << c.bytes + 1;
    EXPECT_TRUE(restored) << c.bytes + 1;
  }
}

// Runs the child's "wait" on a console of its own in real time (no window
// opened), on a terminal or with standard input from a pipe nobody writes to
// (open, so that someone could still type), and returns what it prints:
// whether a key came, and the real sleeps its wait took.
std::string wait_in_child(bool on_terminal, const char* ms, bool push) {
  int out = -1;
  pid_t pid = -1;
  int fds[2] = {-1, -1}, input[2] = {-1, -1};
  if (on_terminal) {
    pid = forkpty(&out, nullptr, nullptr, nullptr);
  } else {
    if (pipe(fds) != 0 || pipe(input) != 0) return "pipe";
    pid = fork();
    out = fds[0];
  }
  if (pid < 0) return "fork";
  if (pid == 0) {
    if (!on_terminal) {
      dup2(input[0], 0);
      dup2(fds[1], 1);
      close(input[1]);
    }
    for (const char* v : {"PC_CONSOLE", "PC_KEYS", "PC_TEXT", "DISPLAY", "WAYLAND_DISPLAY"})
      unsetenv(v);
    setenv("PC_DISPLAY", "window", 1);
    execl(CONSOLE_CHILD, "console_child", "wait", ms, push ? "push" : nullptr,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (!on_terminal) {
    close(fds[1]);
    close(input[0]);
  }
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(out, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  if (input[1] >= 0) close(input[1]);
  while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
  return got;
}

// A wait for a key sleeps once: until its deadline when nothing comes, or
// until a key arrives, also one that comes from elsewhere than the terminal
// it sleeps on (the window's keys). Counted, not timed: the real clock is
// looked at by nobody here.
TEST(KeyWait, SleepsOnceUntilTheDeadlineOrAKey) {
  struct Case {
    bool on_terminal;
    const char* ms;
    bool push;
    const char* printed;  // key came, sleeps
  } cases[] = {
      {true, "150", false, "0 1"},
      {true, "600000", true, "1 1"},
      {false, "150", false, "0 1"},
      {false, "600000", true, "1 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.on_terminal ? "terminal " : "no terminal ") + c.ms +
                 (c.push ? " push" : ""));
    EXPECT_EQ(wait_in_child(c.on_terminal, c.ms, c.push), c.printed);
  }
}

}  // namespace
