// A program run on a pseudo-terminal that plays a sixel terminal: it answers
// the device attributes and size requests as told, and feeds everything the
// program writes into a sixel_test::Screen. The test types keys into it and
// waits, with a bound, for what the screen shows.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/test_util.h"
#include "tests/sixel/sixel_screen.h"

namespace sixel_test {

namespace fs = std::filesystem;

// How the pseudo-terminal answers.
struct Answers {
  std::string attributes = "\x1b[?62;4;22c";  // empty: never answers
  bool size = true;                           // answers ESC [ 14 t
};

// A terminal of `cols` x `rows` cells of `cell_w` x `cell_h` pixels.
struct Geometry {
  int cols = 100, rows = 40, cell_w = 8, cell_h = 16;
  int width() const { return cols * cell_w; }
  int height() const { return rows * cell_h; }
};

class PtySession {
 public:
  // JobControl::Shell: the program runs in a process group of its own in the
  // foreground under a session leader that waits for it, as a shell with
  // job control runs it (so Ctrl+Z stops it).
  enum class JobControl { None, Shell };

  PtySession(const std::vector<std::string>& argv, std::map<std::string, std::string> env,
             const fs::path& cwd, Geometry g = {}, Answers answers = {},
             JobControl jobs = JobControl::None)
      : geometry_(g),
        answers_(std::move(answers)),
        screen_(g.width(), g.height(), g.cell_w, g.cell_h) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(g.cols);
    ws.ws_row = static_cast<unsigned short>(g.rows);
    // The pixel size is told only by the answer to ESC [ 14 t, as over
    // connections that do not pass it on.
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
    termios t{};
    tcgetattr(slave, &t);
    before_ = t;
    const std::vector<std::string> kv = test_util::env_strings(env);
    std::vector<char*> envp = test_util::exec_array(kv), av = test_util::exec_array(argv);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(slave);
      close(master_);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      alarm(120);  // a safety net; never reached normally
      if (jobs == JobControl::Shell) {
        const pid_t job = fork();
        if (job == 0) {
          setpgid(0, 0);
          ::signal(SIGTTOU, SIG_IGN);
          tcsetpgrp(0, getpid());
          ::signal(SIGTTOU, SIG_DFL);
          execve(av[0], av.data(), envp.data());
          _exit(127);
        }
        int status = 0;
        while (waitpid(job, &status, 0) == job && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      execve(av[0], av.data(), envp.data());
      _exit(127);
    }
    close(slave);
  }
  ~PtySession() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool ok() const { return pid_ > 0; }
  const Screen& screen() const { return screen_; }
  // All the bytes received, and how many so far (to measure a stretch).
  const std::string& received() const { return received_; }
  size_t bytes() const { return received_.size(); }
  // The text received, without escape sequences and images, CR LF as LF.
  std::string text() const {
    std::string out;
    int state = 0;  // 0 text, 1 after ESC, 2 in CSI, 3 in DCS, 4 DCS after ESC
    for (char c : received_) {
      switch (state) {
        case 0:
          if (c == '\x1b')
            state = 1;
          else if (c != '\r')
            out += c;
          break;
        case 1:
          state = c == '[' ? 2 : c == 'P' ? 3 : 0;
          break;
        case 2:
          if (c >= 0x40 && c <= 0x7E) state = 0;
          break;
        case 3:
          if (c == '\x1b') state = 4;
          break;
        case 4:
          state = c == '\\' ? 0 : 3;
          break;
      }
    }
    return out;
  }

  void signal(int sig) { kill(pid_, sig); }
  // Resizes the terminal, telling its pixel size this time, as a terminal
  // window does.
  void resize(const Geometry& g) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(g.cols);
    ws.ws_row = static_cast<unsigned short>(g.rows);
    ws.ws_xpixel = static_cast<unsigned short>(g.width());
    ws.ws_ypixel = static_cast<unsigned short>(g.height());
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // The program's process (under the session leader with JobControl::Shell).
  pid_t program() const {
    const std::string kids = test_util::slurp("/proc/" + std::to_string(pid_) + "/task/" +
                                              std::to_string(pid_) + "/children");
    return kids.empty() ? pid_ : static_cast<pid_t>(std::atoi(kids.c_str()));
  }
  // The state letter of the program's process (R, S, T for stopped ...).
  char state() const {
    const std::string stat = test_util::slurp("/proc/" + std::to_string(program()) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
  }

  void type(const std::string& bytes) {
    const ssize_t w = write(master_, bytes.data(), bytes.size());
    (void)w;
  }

  // Reads what comes for up to `ms` milliseconds (less when something came
  // and more may follow at once); true when something was read.
  bool pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    const std::string_view got(buf, static_cast<size_t>(n));
    received_.append(got);
    screen_.feed(got);
    answer();
    return true;
  }

  // Reads until `cond` holds, at most `seconds`.
  bool until(const std::function<bool()>& cond, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      pump(50);
    }
    return true;
  }

  // The exit code once the program ended (reading what it writes meanwhile),
  // -1 when it has not within `seconds`.
  int wait(double seconds = 20) {
    int status = 0;
    const bool done = until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!done) return -1;
    ended_ = true;
    while (pump(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The terminal's modes now and when the session started.
  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  const termios& modes_before() const { return before_; }

 private:
  void answer() {
    // Requests are looked for in what came since the last answer.
    for (;;) {
      const size_t da = received_.find("\x1b[c", scanned_);
      const size_t sz = received_.find("\x1b[14t", scanned_);
      const size_t at = std::min(da, sz);
      if (at == std::string::npos) break;
      if (at == sz) {
        if (answers_.size)
          type("\x1b[4;" + std::to_string(geometry_.height()) + ";" +
               std::to_string(geometry_.width()) + "t");
        scanned_ = sz + 5;
      } else {
        type(answers_.attributes);
        scanned_ = da + 3;
      }
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  Geometry geometry_;
  Answers answers_;
  Screen screen_;
  std::string received_;
  size_t scanned_ = 0;
  termios before_{};
};

}  // namespace sixel_test
