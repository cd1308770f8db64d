// The viewer in a real terminal: a tmux pane running a shell, driven with
// send-keys and read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string capture_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// A detached tmux session of its own server, removed at the end.
class Pane {
 public:
  Pane(int cols, int rows)
      : socket_("viewr_test_" + std::to_string(getpid()) + "_" + std::to_string(++count_)) {
    const std::string cmd =
        tmux() + " -f /dev/null new-session -d -x " + std::to_string(cols) + " -y " +
        std::to_string(rows) +
        " 'env -u PC_DISPLAY -u PC_KEYS -u PC_SNAPSHOTS -u PC_CONSOLE "
        "LANG=C.UTF-8 TERM=screen-256color PS1=ready$\\  bash --norc --noprofile'";
    ok_ = std::system(cmd.c_str()) == 0;
    if (ok_) ok_ = wait_for("ready$");
  }
  // The server ends with its one session; a server that will not stop would
  // outlive the test.
  ~Pane() {
    if (ok_ && std::system((tmux() + " kill-server 2>/dev/null").c_str()) != 0)
      ADD_FAILURE() << "the pane's tmux server did not stop";
  }
  bool ok() const { return ok_; }
  void type(const std::string& line) { keys("'" + line + "' Enter"); }
  void keys(const std::string& names) {
    EXPECT_EQ(std::system((tmux() + " send-keys " + names).c_str()), 0) << "send-keys " << names;
  }
  std::string screen() const { return capture_output(tmux() + " capture-pane -p"); }
  void resize(int cols, int rows) {
    const std::string cmd =
        tmux() + " resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Line `n` of the pane.
  std::string line(int n) const { return line_of(screen(), n); }
  static std::string line_of(const std::string& s, int n) {
    size_t pos = 0;
    for (int i = 0; i < n && pos != std::string::npos; ++i) {
      pos = s.find('\n', pos);
      if (pos != std::string::npos) ++pos;
    }
    return pos == std::string::npos ? "" : s.substr(pos, s.find('\n', pos) - pos);
  }
  // Waits (for the programs in the pane, up to ten seconds) until the screen
  // satisfies `ok`. A terminal is updated a piece at a time, so a test waits
  // for the whole of what it then checks, never for a part of it.
  template <class Check>
  bool wait_until(Check ok, const std::string& what) const {
    std::string s;
    for (int i = 0; i < 200; ++i) {
      s = screen();
      if (ok(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "never showed: " << what << "\n" << s;
    return false;
  }
  bool wait_for(const std::string& text) const {
    return wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; },
                      text);
  }
  // The process the pane's shell runs in the foreground.
  pid_t child() const {
    const std::string shell = capture_output(tmux() + " display -p '#{pane_pid}'");
    return static_cast<pid_t>(std::atoi(capture_output("pgrep -P " + shell).c_str()));
  }

 private:
  std::string tmux() const { return "tmux -u -L " + socket_; }
  static inline int count_ = 0;
  std::string socket_;
  bool ok_ = false;
};

const std::string kViewr = PC_BIN_DIR "/viewr";
const std::string kFile = PC_SOURCE_DIR "/tests/files/viewr/lines40.txt";
// Prints whether the terminal is back in line mode with echo, then kDone
// (written so that the typed command line does not show it).
const std::string kModes =
    "stty -a | grep -ow -e -icanon -e icanon -e -echo -e echo | tr \"\\n\" \" \"; echo "
    "DONE$((6*7))";
const std::string kDone = "DONE42";

bool have_tmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

}  // namespace

TEST(ViewrTerminal, ScrollsShowsTheLogoAndGivesTheTerminalBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(100, 30);
  ASSERT_TRUE(pane.ok());
  pane.type("clear; echo BEFORE-VIEWR; " + kViewr + " " + kFile + "; echo rc=$?; " + kModes);
  ASSERT_TRUE(pane.wait_for("Beginning of File!"));
  EXPECT_TRUE(pane.line(0).starts_with("╔══════════════════════════════ Text File Display ═"));
  EXPECT_TRUE(pane.line(1).starts_with("║Line 01: the quick brown fox   "));
  EXPECT_TRUE(pane.line(24).starts_with("╚═"));
  EXPECT_NE(pane.line(23).find("["), std::string::npos);
  EXPECT_EQ(pane.screen().find("BEFORE-VIEWR"), std::string::npos);

  // Three lines down: lines 4 to 25 in the text rows, the flag gone.
  const auto moved = [](const std::string& s) {
    return Pane::line_of(s, 1).starts_with("║Line 04") &&
           Pane::line_of(s, 22).starts_with("║Line 25") &&
           s.find("Beginning of File!") == std::string::npos &&
           s.find("Press Any Key") == std::string::npos;
  };
  pane.keys("Down Down Down");
  ASSERT_TRUE(pane.wait_until(moved, "lines 4 to 25"));

  pane.keys("F1");
  ASSERT_TRUE(pane.wait_for("Press Any Key"));
  EXPECT_NE(pane.line(8).find("██"), std::string::npos);
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_until(moved, "the viewer's screen back after the logo"));

  pane.keys("Up Escape");
  ASSERT_TRUE(pane.wait_for(kDone));
  const std::string after = pane.screen();
  EXPECT_NE(after.find("BEFORE-VIEWR"), std::string::npos) << after;
  EXPECT_EQ(after.find("Text File Display"), std::string::npos) << after;
  EXPECT_NE(after.find("rc=0\nicanon echo "), std::string::npos) << after;
}

TEST(ViewrTerminal, SmallTerminalIsAWindowError) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(79, 30);
  ASSERT_TRUE(pane.ok());
  pane.type(kViewr + " " + kFile + "; echo rc=$?; " + kModes);
  ASSERT_TRUE(pane.wait_for(kDone));
  const std::string s = pane.screen();
  // The message has no line end of its own; the line is ended as the viewer
  // ends, so what the shell prints next starts a line of its own.
  EXPECT_NE(s.find("\nWindow (w1) Error\nrc=9\nicanon echo "), std::string::npos) << s;
}

TEST(ViewrTerminal, TerminationSignalGivesTheTerminalBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // Also with standard input elsewhere, where the terminal is never put into
  // raw mode for keys. The exit status is asked for on a line of its own: a
  // shell drops the rest of a command line whose program ended by SIGINT.
  // (Not /dev/null: a standard input at its end can never type a key, and
  // the viewer ends at once, as on a hung-up terminal.)
  for (const std::string input : {"", " </dev/zero"}) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(::testing::Message() << "signal " << sig << input);
      Pane pane(100, 30);
      ASSERT_TRUE(pane.ok());
      pane.type("clear; echo BEFORE-VIEWR; " + kViewr + " " + kFile + input);
      ASSERT_TRUE(pane.wait_for("Beginning of File!"));
      const pid_t pid = pane.child();
      ASSERT_GT(pid, 0);
      kill(pid, sig);
      ASSERT_TRUE(pane.wait_until(
          [](const std::string& s) {
            const size_t before = s.find("BEFORE-VIEWR");
            return before != std::string::npos && s.find("ready$", before) != std::string::npos;
          },
          "the prompt after the viewer"));
      pane.type("echo rc=$?; " + kModes);
      ASSERT_TRUE(pane.wait_for(kDone));
      const std::string s = pane.screen();
      EXPECT_EQ(s.find("Text File Display"), std::string::npos) << s;
      EXPECT_NE(s.find("rc=" + std::to_string(128 + sig) + "\nicanon echo "), std::string::npos)
          << s;
    }
  }
}

TEST(ViewrTerminal, ATerminalMadeSmallerAndLargerAgainShowsTheWholeScreen) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(100, 30);
  ASSERT_TRUE(pane.ok());
  pane.type(kViewr + " " + kFile);
  ASSERT_TRUE(pane.wait_for("Beginning of File!"));
  // Too small, the screen is cut at the terminal's edge; large again, the
  // part that was cut off comes back (the view follows the terminal's size).
  pane.resize(60, 20);
  ASSERT_TRUE(pane.wait_until(
      [](const std::string& s) { return Pane::line_of(s, 0).find("╗") == std::string::npos; },
      "the screen cut at 60 columns"));
  pane.resize(100, 30);
  ASSERT_TRUE(pane.wait_until(
      [](const std::string& s) {
        return Pane::line_of(s, 0).ends_with("═╗") && Pane::line_of(s, 1).ends_with("  ║") &&
               Pane::line_of(s, 24).starts_with("╚═") && Pane::line_of(s, 24).ends_with("═╝");
      },
      "the whole screen at 100 columns"));
  pane.keys("Escape");
}

TEST(ViewrTerminal, Utf8FileShowsItsCharactersInTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(100, 30);
  ASSERT_TRUE(pane.ok());
  const std::string file = PC_SOURCE_DIR "/tests/files/viewr/utf8.txt";
  pane.type("clear; " + kViewr + " " + file + "; echo rc=$?");
  ASSERT_TRUE(pane.wait_for("Beginning of File!"));
  const auto blanks = [](int n) { return std::string(n, ' '); };
  // Each row is 78 cells between the frame's sides: the wide characters take
  // two each, the marks none.
  EXPECT_EQ(pane.line(1), "║Grüße aus München — naïve café" + blanks(48) + "║");
  EXPECT_EQ(pane.line(2), "║Wide: 日本語 end" + blanks(62) + "║");
  EXPECT_EQ(pane.line(3), "║Marks: Mu\u0308nchen e\u0301te\u0301 o\u030b" + blanks(58) + "║");
  EXPECT_EQ(pane.line(5), "║" + std::string(77, 'x') + " ║");
  // Down moves them up with their cells.
  pane.keys("Down");
  ASSERT_TRUE(pane.wait_until(
      [](const std::string& s) { return Pane::line_of(s, 1).starts_with("║Wide: 日本語 end"); },
      "the wide characters on top"));
  EXPECT_EQ(pane.line(1), "║Wide: 日本語 end" + blanks(62) + "║");
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_for("rc=0"));
}
