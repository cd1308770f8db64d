// A terminal that goes away under the programs that read keys from it: the
// pseudo terminal's master side is closed while the viewer shows a file and
// while the menu shell waits for a key. The program must end (a hang-up is
// an ending, 128 + SIGHUP), also when SIGHUP is ignored as under nohup, where
// only the terminal's end of input tells.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run.h"

using namespace hardening;

namespace {

struct Hangup {
  int code = -1;
  bool signaled = false;
  std::string seen;  // what the program wrote to the terminal
};

using test_util::read_until;

// Runs `program args` on a fresh pseudo terminal of 80x25; `drive` talks to
// it, then the master side is closed and the program's end awaited.
Hangup run_on_terminal(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, bool ignore_hup,
                       const std::function<void(int, std::string&)>& drive) {
  test_util::OnTerminal t = test_util::start_on_terminal(args, env, 25, 10, [ignore_hup] {
    if (ignore_hup) signal(SIGHUP, SIG_IGN);
  });
  Hangup h;
  if (t.pid < 0) return h;
  drive(t.master, h.seen);
  const test_util::Ended ended = test_util::end_on_terminal(t);
  h.signaled = ended.signaled;
  h.code = ended.code;
  return h;
}

}  // namespace

TEST(HardeningHangup, ViewerOnAClosedTerminal) {
  const std::string file = PC_SOURCE_DIR "/tests/files/viewr/lines40.txt";
  for (bool ignore_hup : {false, true}) {
    SCOPED_TRACE(ignore_hup ? "SIGHUP ignored" : "SIGHUP");
    const Hangup h = run_on_terminal({"viewr", file}, {}, ignore_hup, [](int m, std::string& seen) {
      EXPECT_TRUE(read_until(m, seen, "Beginning of File!")) << seen;
      EXPECT_EQ(::write(m, "\033[B", 3), 3);  // one line down, then the terminal goes
    });
    EXPECT_NE(h.code, 128 + SIGALRM) << "the viewer hung on a closed terminal";
    EXPECT_FALSE(h.signaled && h.code != 128 + SIGHUP) << "ended by signal " << h.code - 128;
    if (!ignore_hup) {
      EXPECT_EQ(h.code, 128 + SIGHUP);
    }
  }
}

TEST(HardeningHangup, MenuShellOnAClosedTerminal) {
  const fs::path dir = menu_dir();
  write_file(dir / "VELM.MNU", crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Ready",
                                     "&echo READY-NOW", ";"}));
  for (bool ignore_hup : {false, true}) {
    SCOPED_TRACE(ignore_hup ? "SIGHUP ignored" : "SIGHUP");
    const Hangup h =
        run_on_terminal({"velm"}, {{"PC_DISPLAY", "headless"}, {"VELMDIR", dir.string()}},
                        ignore_hup, [](int m, std::string& seen) {
                          // Enter runs the command, a key after it brings the page back;
                          // then VELM waits for the next key when the terminal goes.
                          EXPECT_TRUE(read_until(m, seen, " VELM /")) << seen;
                          EXPECT_EQ(::write(m, "\r", 1), 1);
                          EXPECT_TRUE(read_until(m, seen, "Press a key...")) << seen;
                          EXPECT_NE(seen.find("READY-NOW"), std::string::npos) << seen;
                          EXPECT_EQ(::write(m, " ", 1), 1);
                        });
    EXPECT_NE(h.code, 128 + SIGALRM) << "the menu shell hung on a closed terminal";
    EXPECT_FALSE(h.signaled && h.code != 128 + SIGHUP) << "ended by signal " << h.code - 128;
    if (!ignore_hup) {
      EXPECT_EQ(h.code, 128 + SIGHUP);
    }
  }
}
