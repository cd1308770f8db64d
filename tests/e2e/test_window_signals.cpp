// Ending signals in a window: SIGTERM, SIGINT and SIGHUP end the menu shell
// with 128 + N, on a page, while a command runs and while the screen saver
// runs, after ending the command or the saver; the last lines of the trace
// show an ending of the shell's own, not a death by the signal.
#include "e2e_util.h"

namespace {

using e2e::eventually;
using e2e::fs::path;

// A menu of one page: the entry starts a command that runs until it is
// ended, writing its process id first; the saver starts after `timeout`
// seconds of idleness.
path signal_menu(const path& dir, const std::string& timeout) {
  path m = dir / "menu";
  e2e::fs::create_directories(m);
  for (auto f : {"EGAVGA.BGI", "TRIP.CHR", "LITT.CHR"})
    e2e::fs::copy_file(path(PC_SHARE_DIR) / f, m / f);
  std::ofstream(m / "VELM.MNU", std::ios::binary)
      << "@BLUE,WHITE,BLUE,YELLOW,\r\n!Main Page\r\ntimeout=" << timeout
      << "\r\n060060Runs until ended\r\n"
         "&echo $$ > \"$E2E_DIR/command.pid\"; exec tail -f /dev/null\r\n;\r\n";
  return m;
}

// Lines of the trace that begin with `prefix`.
int count_lines(const path& trace, const std::string& prefix) {
  std::istringstream in(e2e::slurp(trace));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.rfind(prefix, 0) == 0;
  return n;
}

bool gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

struct Shell {
  path dir, trace;
  std::unique_ptr<e2e::Process> velm;
  std::string window;
};

Shell start(const std::string& name, const std::string& timeout) {
  Shell r;
  r.dir = e2e::scratch(name);
  r.trace = r.dir / "trace.tsv";
  r.velm = std::make_unique<e2e::Process>(
      std::vector<std::string>{e2e::bin("velm")},
      std::map<std::string, std::string>{{"VELMDIR", signal_menu(r.dir, timeout).string()},
                                         {"E2E_DIR", r.dir.string()},
                                         {"PATH", std::string(PC_BIN_DIR) + ":/usr/bin:/bin"},
                                         {"PC_TRACE", r.trace.string()}});
  r.window = e2e::find_window(r.velm->pid());
  return r;
}

TEST(WindowSignals, OnAPage) {
  E2E_NEED_WINDOW();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::testing::Message() << "signal " << sig);
    Shell r = start("signal-page", "never");
    ASSERT_FALSE(r.window.empty()) << "no window appeared";
    ASSERT_TRUE(eventually([&] { return e2e::count_text(r.trace, "Main Page") == 1; }));
    kill(r.velm->pid(), sig);
    EXPECT_EQ(r.velm->wait(), 128 + sig);
    EXPECT_TRUE(e2e::has_line(r.trace, "exit\tvelm\t" + std::to_string(128 + sig)))
        << e2e::slurp(r.trace);
  }
}

TEST(WindowSignals, WhileACommandRuns) {
  E2E_NEED_WINDOW();
  Shell r = start("signal-command", "never");
  ASSERT_FALSE(r.window.empty()) << "no window appeared";
  ASSERT_TRUE(eventually([&] { return e2e::count_text(r.trace, "Main Page") == 1; }));
  // Enter until the command runs: a key typed before the window takes the
  // keyboard is lost (once it runs, more Enters reach only its terminal).
  pid_t command = 0;
  int tries = 0;
  ASSERT_TRUE(eventually([&] {
    command = std::atoi(e2e::slurp(r.dir / "command.pid").c_str());
    if (command <= 0 && tries++ % 20 == 0) e2e::key(r.window, "Return");
    return command > 0;
  }));
  kill(r.velm->pid(), SIGTERM);
  EXPECT_EQ(r.velm->wait(), 128 + SIGTERM);
  EXPECT_TRUE(gone(command)) << "the command still runs";
  if (!gone(command)) kill(command, SIGKILL);
  EXPECT_TRUE(e2e::has_line(r.trace, "exit\tvelm\t143")) << e2e::slurp(r.trace);
}

TEST(WindowSignals, WhileTheSaverRuns) {
  E2E_NEED_WINDOW();
  Shell r = start("signal-saver", "1");
  ASSERT_FALSE(r.window.empty()) << "no window appeared";
  ASSERT_TRUE(eventually([&] { return e2e::has_line(r.trace, "start\tmoxil"); }));
  kill(r.velm->pid(), SIGTERM);
  EXPECT_EQ(r.velm->wait(), 128 + SIGTERM);
  // The saver ended with the shell, and the shell did not start it again.
  EXPECT_EQ(count_lines(r.trace, "start\tmoxil"), 1) << e2e::slurp(r.trace);
  EXPECT_TRUE(e2e::has_line(r.trace, "exit\tvelm\t143")) << e2e::slurp(r.trace);
}

}  // namespace
