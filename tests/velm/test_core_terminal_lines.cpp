// The programs on the user's own terminal: what a command writes starts on a
// line of its own when graphics give way to text, and the shell's prompt
// after a program stands on its own line. The bytes are read from the
// pseudo terminal's master side, line ends as the terminal turns them (CR LF).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace {

namespace fs = std::filesystem;

struct TermRun {
  int code = -1;
  std::string seen;  // everything written to the terminal
};

// Runs `args` on a pseudo terminal of `rows` x 80, typing each of `steps`
// (text to wait for, then bytes to type) in turn, and reads to the end.
TermRun on_terminal(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::vector<std::pair<std::string, std::string>>& steps, int rows = 25) {
  test_util::OnTerminal t = test_util::start_on_terminal(args, env, rows, 20, [] {
    // No echo: a key typed before the program reads it must not show.
    termios tio{};
    if (tcgetattr(STDIN_FILENO, &tio) == 0) {
      tio.c_lflag &= ~tcflag_t(ECHO);
      tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
  });
  TermRun r;
  if (t.pid < 0) return r;
  for (const auto& [wait_for, type] : steps) {
    EXPECT_TRUE(test_util::read_until(t.master, r.seen, wait_for)) << r.seen;
    EXPECT_EQ(::write(t.master, type.data(), type.size()), ssize_t(type.size()));
  }
  test_util::read_until(t.master, r.seen, std::string(1, '\0'));  // to the end (EIO once closed)
  r.code = test_util::end_on_terminal(t).code;
  return r;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(VelmOnTheTerminal, CommandOutputAndThePromptStartLinesOfTheirOwn) {
  char tmpl[] = "/tmp/velm_lines_XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  for (const auto& e : fs::directory_iterator(PC_SHARE_DIR))  // the driver and font files
    if (e.is_regular_file() && e.path().extension() != ".MNU")
      fs::copy_file(e.path(), dir / e.path().filename());
  std::ofstream(dir / "VELM.MNU", std::ios::binary)
      << "@BLUE,WHITE,BLUE,YELLOW,\r\n!Main Page\r\n040060Ready\r\n&echo OUTPUT-LINE\r\n;\r\n";
  const TermRun r = on_terminal({"velm"}, {{"PC_DISPLAY", "headless"}, {"VELMDIR", dir.string()}},
                                {{" VELM " + dir.string(), "\r"},  // run the entry
                                 {"Press a key...", " "},          // back to the page
                                 {"Press a key...", "\x1b"}});     // and leave
  fs::remove_all(dir);
  EXPECT_EQ(r.code, 0) << r.seen;
  // The banner's line is ended once, before the command writes.
  EXPECT_NE(r.seen.find(" VELM " + dir.string() + "\r\nOUTPUT-LINE\r\n"), std::string::npos)
      << r.seen;
  // The texts stay as they were: the prompt follows the output as before.
  EXPECT_NE(r.seen.find("OUTPUT-LINE\r\n\r\n  VELM - Press a key..."), std::string::npos) << r.seen;
  // VELM's last line is ended, once.
  EXPECT_TRUE(ends_with(r.seen, "Press a key...\r\n")) << r.seen;
}

TEST(VelmOnTheTerminal, ProgramsEndTheirLastLineOnce) {
  // A message without a line end gets one; text that ended its line gets none.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int rows, code;
    std::string tail;
  };
  const Case cases[] = {
      // The viewer on a terminal too small for its window.
      {{"viewr", PC_SOURCE_DIR "/tests/files/viewr/lines40.txt"},
       {},
       20,
       9,
       "Window (w1) Error\r\n"},
      {{"tarn"}, {{"PC_DISPLAY", "headless"}}, 25, 0, " VGA GRAPHICS is required.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const TermRun r = on_terminal(c.args, c.env, {}, c.rows);
    EXPECT_EQ(r.code, c.code) << r.seen;
    EXPECT_TRUE(ends_with(r.seen, c.tail)) << r.seen;
  }
}
