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

// Reads the terminal until `text` has come (or the program closed it).
bool read_until(int master, std::string& seen, const std::string& text) {
  char buf[4096];
  while (seen.find(text) == std::string::npos) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, size_t(n));
  }
  return true;
}

// Runs `program args` on a fresh pseudo terminal of 80x25; `drive` talks to
// it, then the master side is closed and the program's end awaited.
Hangup run_on_terminal(const std::vector<std::string>& argv_in,
                       const std::map<std::string, std::string>& env_in, bool ignore_hup,
                       const std::function<void(int, std::string&)>& drive) {
  std::vector<std::string> kv;
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) kv.push_back(std::string(keep) + "=" + v);
  kv.push_back("TERM=xterm");
  kv.push_back("LANG=C.UTF-8");
  for (const auto& [k, v] : env_in) kv.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& e : kv) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv_in;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string bin = std::string(PC_BIN_DIR) + "/" + args[0];

  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (ignore_hup) signal(SIGHUP, SIG_IGN);
    alarm(10);  // a safety net: a program that hangs ends by SIGALRM
    execve(bin.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  Hangup h;
  if (pid < 0) return h;
  drive(master, h.seen);
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  h.signaled = WIFSIGNALED(status);
  h.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
