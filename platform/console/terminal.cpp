// The terminal key source: standard input in raw mode while this program
// reads keys, decoded into PC key words. The terminal is put back as it was
// on every way out (exit, quit, SIGINT, SIGTERM, SIGHUP), before another
// program runs and while the program is stopped (Ctrl+Z); the raw mode comes
// back when it is continued.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/console/internal.h"
#include "platform/console/keys.h"

namespace console::detail {

namespace {

constexpr int kEscTimeoutMs = 30;  // how long a lone Esc waits for its sequence

// The terminal as this process's keyboard. The signal handlers read `raw`,
// `saved` and `raw_mode`; the two modes are set before `raw` is.
struct KeyTerminal {
  termios saved{};                   // the modes it had when the program took it
  termios raw_mode{};                // what enter_raw applied (again on SIGCONT)
  std::atomic<bool> raw{false};      // raw_mode is applied now
  bool handlers = false;             // the job-control and ending handlers are in
  std::string pending;               // bytes read but not decoded yet
  std::atomic<bool> hung_up{false};  // the terminal went away under us
  // Standard input is a terminal: 1 yes, 0 no, -1 not looked at yet (it can
  // be replaced by the console's own terminal, see text_screen.cpp).
  std::atomic<int> tty{-1};
};
KeyTerminal g_term;

void restore_now() {
  if (g_term.raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
}

bool in_foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Job control: the shell gets the terminal as it was found while this
// program is stopped, and the program its raw mode back when it goes on in
// the foreground (the shell does not keep a stopped job's modes for it).
// Everything here is async-signal-safe.
void on_continue(int) {
  if (g_term.raw && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &g_term.raw_mode);
  terminal_host_continue();
}

void on_stop(int) {
  const int saved_errno = errno;
  if (g_term.raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_term.saved);
  terminal_host_stop();
  stop_process();
  on_continue(0);
  errno = saved_errno;
}

void install_handlers() {
  if (g_term.handlers) return;
  g_term.handlers = true;
  catch_ending_signals();
  const std::pair<int, void (*)(int)> job_control[] = {{SIGTSTP, on_stop}, {SIGCONT, on_continue}};
  for (const auto& [sig, handler] : job_control) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

void enter_raw() {
  if (g_term.raw) return;
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  g_term.saved = t;
  install_handlers();
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  g_term.raw_mode = t;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) g_term.raw = true;
}

// A closed terminal (its program ignores SIGHUP, as under nohup) types no
// more keys: it stops being a key source, and the console ends the program
// when nobody else can type (see console.cpp).
void hang_up() {
  g_term.hung_up = true;
  g_term.tty = 0;
  g_term.pending.clear();
}

// Reads what standard input holds, waiting up to `ms` (-1: no limit) for the
// first byte, or until one of `wake` becomes readable.
bool read_more(int ms, std::span<const int> wake = {}) {
  constexpr size_t kMaxWake = 4;
  pollfd p[1 + kMaxWake] = {{STDIN_FILENO, POLLIN, 0}};
  const size_t extra = std::min(wake.size(), kMaxWake);
  for (size_t i = 0; i < extra; ++i) p[1 + i] = pollfd{wake[i], POLLIN, 0};
  int r;
  while ((r = poll(p, static_cast<nfds_t>(1 + extra), ms)) < 0 && errno == EINTR) {
  }
  if (r > 0 && !(p[0].revents & POLLIN) && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    hang_up();
    return false;
  }
  if (r <= 0 || !(p[0].revents & POLLIN)) return false;
  char buf[256];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno == EIO)) {
    hang_up();
    return false;
  }
  if (n < 0) return false;
  g_term.pending.append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool terminal_hung_up() {
  return g_term.hung_up.load();
}

bool terminal_available() {
  int tty = g_term.tty.load();
  if (tty < 0) {
    tty = isatty(STDIN_FILENO) == 1 ? 1 : 0;
    g_term.tty = tty;
  }
  return tty == 1;
}

void terminal_changed() {
  restore_now();
  g_term.pending.clear();
  g_term.tty = -1;
  g_term.hung_up = false;
}

std::optional<KeyWord> terminal_key(int wait_ms, std::span<const int> wake) {
  if (!terminal_available()) return std::nullopt;
  enter_raw();
  if (g_term.pending.empty() && !read_more(wait_ms, wake)) return std::nullopt;
  for (;;) {
    if (g_term.pending.empty()) return std::nullopt;
    Decoded d = decode_terminal(g_term.pending, true);
    if (d.kind == Decoded::Kind::NeedMore) {
      if (read_more(kEscTimeoutMs)) continue;
      d = decode_terminal(g_term.pending, false);
    }
    g_term.pending.erase(0, d.used ? d.used : 1);
    if (d.kind == Decoded::Kind::Key) return d.key;
  }
}

void terminal_restore() {
  restore_now();
}

void terminal_take() {
  if (terminal_available()) enter_raw();
}

}  // namespace console::detail

namespace console {

void stop_process() {
  struct sigaction dfl {
  }, self{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &self);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &self, nullptr);
}

}  // namespace console
