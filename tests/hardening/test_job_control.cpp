// Job control in a real terminal (tmux): a program reading keys in raw mode
// is stopped with Ctrl+Z and brought back with fg; it must read keys in raw
// mode again, not from a cooked, echoing terminal.
#include <chrono>
#include <cstdio>
#include <thread>

#include "run.h"

using namespace hardening;

namespace {

std::string output_of(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A tmux server of its own with one pane running an interactive shell.
class Pane {
 public:
  // A server of its own for each pane: one that is still stopping must not
  // take the next pane's session with it.
  Pane()
      : tmux_("tmux -u -L job_control_" + std::to_string(getpid()) + "_" + std::to_string(++made_) +
              " ") {
    ok_ = std::system((tmux_ + "-f /dev/null new-session -d -x 100 -y 30 'env -u PC_CONSOLE "
                               "-u PC_KEYS -u PC_SNAPSHOTS -u PC_TRACE TERM=screen-256color "
                               "PS1=ready$\\  bash --norc --noprofile'")
                          .c_str()) == 0;
    tty_ = output_of(tmux_ + "display -p '#{pane_tty}'");
    while (!tty_.empty() && tty_.back() == '\n') tty_.pop_back();
    ok_ = ok_ && !tty_.empty() &&
          eventually([&] { return screen().find("ready$") != std::string::npos; });
  }
  // The server ends with its one session; a server that will not stop would
  // outlive the test.
  ~Pane() {
    const int rc = std::system((tmux_ + "kill-server 2>/dev/null").c_str());
    if (ok_ && rc != 0) ADD_FAILURE() << "the pane's tmux server did not stop";
  }
  bool ok() const { return ok_; }
  void keys(const std::string& k) {
    EXPECT_EQ(std::system((tmux_ + "send-keys " + k).c_str()), 0) << "send-keys " << k;
  }
  std::string screen() const { return output_of(tmux_ + "capture-pane -p"); }
  // The terminal's line discipline as stty shows it.
  std::string modes() const { return output_of("stty -a <" + tty_); }
  // The program the shell runs, if any.
  pid_t job() const {
    const std::string shell = output_of(tmux_ + "display -p '#{pane_pid}'");
    return static_cast<pid_t>(std::atoi(output_of("pgrep -P " + shell).c_str()));
  }
  // The program runs in the foreground (the shell is not reading, so the
  // terminal's modes are the program's) and the terminal is in raw mode.
  bool raw() const {
    const pid_t pid = job();
    if (pid <= 0) return false;
    const std::string stat = output_of("ps -o stat= -p " + std::to_string(pid));
    if (stat.find('+') == std::string::npos || stat.find('T') != std::string::npos) return false;
    const std::string m = modes();
    return m.find("-icanon") != std::string::npos && m.find("-echo ") != std::string::npos;
  }
  static bool eventually(const std::function<bool()>& ok) {
    for (int i = 0; i < 400; ++i) {
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  static inline int made_ = 0;
  std::string tmux_, tty_;
  bool ok_ = false;
};

}  // namespace

TEST(HardeningJobControl, RawModeComesBackAfterFg) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = PC_BIN_DIR;
  for (const std::string& program : {bin + "/moxil", bin + "/tarn c"}) {
    SCOPED_TRACE(program);
    Pane pane;
    ASSERT_TRUE(pane.ok());
    pane.keys("'PC_DISPLAY=headless " + program + "' Enter");
    ASSERT_TRUE(Pane::eventually([&] { return pane.raw(); })) << pane.modes();
    pane.keys("C-z");
    ASSERT_TRUE(Pane::eventually([&] {
      return pane.screen().find("Stopped") != std::string::npos;
    })) << pane.screen();
    pane.keys("fg Enter");
    EXPECT_TRUE(Pane::eventually([&] { return pane.raw(); }))
        << "the terminal stayed cooked after fg\n"
        << pane.modes();
    pane.keys("x");
    EXPECT_TRUE(Pane::eventually([&] { return pane.job() <= 0; })) << pane.screen();
    pane.keys("'echo rc=$?' Enter");
    EXPECT_TRUE(Pane::eventually([&] { return pane.screen().find("rc=0") != std::string::npos; }))
        << pane.screen();
  }
}
