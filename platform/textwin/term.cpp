// The text screen shown in a real terminal through ncursesw: a view thread
// copies the console's cells, sends only what changed (curses finds scrolled
// rows itself) and gives the terminal back as it was on the way out, on
// SIGINT, SIGTERM and SIGHUP too. While nothing changes the thread sleeps on a
// pipe that a change, a flush, the way out and SIGWINCH (the terminal's size)
// write to. Keys are read by the console's terminal key
// source, not here. This is the only file that includes curses.
#include "platform/textwin/term.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/unicode.h"
#include "platform/textwin/textwin.h"

// Last: its macros (getch, lines ...) would rename our own names.
#include <curses.h>

namespace textwin::term {

namespace {

constexpr int kCells = kRows * kCols;
// After a change the view waits for the rest of the operation (a scroll and a
// status row are several writes) so that one update goes out: until the cells
// have been left alone for kQuiet, a flush is asked, or kSettle has passed.
// A program's operation takes microseconds; a waking thread takes longer.
constexpr auto kQuiet = std::chrono::microseconds(50);
constexpr auto kSettle = std::chrono::milliseconds(3);
// How often the view looks at the terminal's size when it has no pipe to
// sleep on.
constexpr int kNoPipePollMs = 200;
// Code page 437 colour numbers to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// State of the terminal view.
struct View {
  std::mutex cells;                                // see cells_mutex()
  std::mutex m;                                    // guards the fields below
  std::condition_variable wake;                    // a change, a flush request or stop
  int wake_pipe[2] = {-1, -1};                     // the same, and SIGWINCH, while idle
  bool sleeping = false;                           // the thread sleeps on the pipe
  std::condition_variable done;                    // a flush request was served
  bool dirty = false;                              // cells changed since the last update
  bool stopping = false;                           // the thread should end
  uint64_t asked = 0, served = 0;                  // flush requests and the last one served
  uint64_t touches = 0;                            // changes told by touch(), ever
  std::thread thread;                              // the view thread
  std::atomic<bool> running{false};                // curses owns the terminal
  SCREEN* screen = nullptr;                        // the curses screen
  std::array<console::Cell, kCells> shown{};       // what the terminal shows
  std::array<std::u32string, kCells> shown_chars;  // and the characters of those cells
  bool shown_valid = false;                        // `shown` may be trusted
  int lines = 0, cols = 0;                         // terminal size at the last update
  bool sixteen = false;                            // the terminal has 16 colours
  std::array<bool, 257> pair_ready{};              // colour pairs initialised
  struct termios original {};                      // terminal modes before curses
  bool have_original = false;
  std::string restore;  // what undoes curses's screen changes
};
View view;

// Previous handlers of the signals that give the terminal back, and of
// SIGWINCH.
struct sigaction old_int, old_term, old_hup, old_winch;
std::atomic<bool> resized{false};  // SIGWINCH came: look at the size

// Wakes the view thread from its idle sleep (async-signal-safe). The pipe
// does not block: when it is full, the thread has enough to wake for.
void poke() {
  const int saved = errno;
  if (view.wake_pipe[1] >= 0) {
    const char c = 0;
    const ssize_t w = ::write(view.wake_pipe[1], &c, 1);
    (void)w;
  }
  errno = saved;
}

void on_winch(int sig) {
  resized = true;
  poke();
  if (old_winch.sa_handler != SIG_DFL && old_winch.sa_handler != SIG_IGN &&
      old_winch.sa_handler != on_winch)
    old_winch.sa_handler(sig);
}

void write_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Undoes what curses did to the terminal using only async-signal-safe calls.
void restore_raw() {
  if (!view.restore.empty()) write_all(view.restore.data(), view.restore.size());
  if (view.have_original) tcsetattr(STDIN_FILENO, TCSANOW, &view.original);
}

void on_signal(int sig) {
  if (view.running.exchange(false)) restore_raw();
  struct sigaction* old = sig == SIGINT ? &old_int : sig == SIGTERM ? &old_term : &old_hup;
  if (old->sa_handler != SIG_DFL && old->sa_handler != SIG_IGN && old->sa_handler != on_signal) {
    old->sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  sigaction(SIGHUP, &sa, &old_hup);
  // Ours, so that curses puts in none of its own: the size is followed here.
  struct sigaction sw {};
  sw.sa_handler = on_winch;
  sigemptyset(&sw.sa_mask);
  sw.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sw, &old_winch);
}

void remove_signals() {
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
}

void add_cap(const char* name) {
  char* s = tigetstr(name);
  if (s && s != reinterpret_cast<char*>(-1)) view.restore += s;
}

// Curses wants a UTF-8 character type to send Unicode.
void choose_locale() {
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

// The colour pair and extra attributes of a cell attribute.
void colours_of(uint8_t attr, short& pair, attr_t& extra) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  extra = (attr & 0x80) ? A_BLINK : A_NORMAL;
  if (view.sixteen) {
    pair = static_cast<short>(1 + bg * 16 + fg);
  } else {
    pair = static_cast<short>(1 + bg * 8 + (fg & 7));
    if (fg & 8) extra |= A_BOLD;
    if (pair >= COLOR_PAIRS) pair = 0;
  }
  if (pair > 0 && !view.pair_ready[pair]) {
    short f = kCursesColour[fg & 7];
    if (view.sixteen && (fg & 8)) f = static_cast<short>(f + 8);
    init_pair(pair, f, kCursesColour[bg]);
    view.pair_ready[pair] = true;
  }
}

// Sends the cells that differ from what the terminal shows.
void update() {
  std::array<console::Cell, kCells> now;
  std::array<std::u32string, kCells> chars;
  {
    std::lock_guard lock(view.cells);
    auto text = console::text();
    std::copy(text.begin(), text.end(), now.begin());
    for (int i = 0; i < kCells; ++i) chars[i] = console::cell_chars(now, i);
  }
  if (LINES != view.lines || COLS != view.cols) {
    view.lines = LINES;
    view.cols = COLS;
    view.shown_valid = false;
    clearok(curscr, TRUE);
  }
  const int rows = std::min(kRows, LINES), cols = std::min(kCols, COLS);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int i = r * kCols + c;
      const console::Cell k = now[i];
      const console::Cell old = view.shown[i];
      if (view.shown_valid && chars[i] == view.shown_chars[i] && k.attr == old.attr) continue;
      // The second cell of a wide character: its first cell draws both.
      if (chars[i].empty()) continue;
      // A wide character that the terminal's right edge cuts shows blank.
      if (c + 1 == cols && cols < kCols && console::char_cells(chars[i][0]) == 2)
        chars[i].assign(1, U' ');
      wchar_t wc[console::kCellMarks + 2] = {};
      for (size_t n = 0; n < chars[i].size() && n <= console::kCellMarks; ++n)
        wc[n] = static_cast<wchar_t>(chars[i][n]);
      short pair;
      attr_t extra;
      colours_of(k.attr, pair, extra);
      cchar_t cc;
      setcchar(&cc, wc, extra, pair, nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
    }
  }
  view.shown = now;
  view.shown_chars = std::move(chars);
  view.shown_valid = true;
  wnoutrefresh(stdscr);
  doupdate();
}

// Sleeps until a change, a flush request, stop or a change of the
// terminal's size (true for that alone).
bool sleep_until_asked(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (view.dirty || view.stopping || view.asked != view.served) return false;
    if (resized.exchange(false)) return true;
    const int fd = view.wake_pipe[0];
    view.sleeping = true;
    lock.unlock();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, fd >= 0 ? 1 : 0, fd >= 0 ? -1 : kNoPipePollMs) == 0)
      resized = true;  // no pipe: the size is looked at now and then
    char buf[64];
    while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
    lock.lock();
    view.sleeping = false;
  }
}

void run() {
  std::unique_lock lock(view.m);
  while (true) {
    if (sleep_until_asked(lock)) {
      // Follow a change of the terminal's size.
      struct winsize ws {};
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
          (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resizeterm(ws.ws_row, ws.ws_col);
        view.dirty = true;
      } else {
        continue;
      }
    }
    const auto limit = std::chrono::steady_clock::now() + kSettle;
    while (view.asked == view.served && !view.stopping &&
           std::chrono::steady_clock::now() < limit) {
      const uint64_t seen = view.touches;
      const bool more = view.wake.wait_for(lock, kQuiet, [seen] {
        return view.touches != seen || view.asked != view.served || view.stopping;
      });
      if (!more) break;  // quiet: the operation is done
    }
    const uint64_t serving = view.asked;
    const bool stop = view.stopping;
    view.dirty = false;
    lock.unlock();
    update();
    lock.lock();
    view.served = serving;
    view.done.notify_all();
    if (stop) return;
  }
}

}  // namespace

std::mutex& cells_mutex() {
  return view.cells;
}

bool wanted() {
  // The console's own terminal is a terminal even in a headless run.
  return (!console::headless() || console::own_terminal()) && isatty(STDOUT_FILENO) == 1;
}

bool fits() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  return ws.ws_row >= kRows && ws.ws_col >= kCols;
}

bool running() {
  return view.running.load();
}

bool start() {
  if (view.running) return true;
  view.have_original = tcgetattr(STDIN_FILENO, &view.original) == 0;
  // The console's key source puts the terminal into raw mode on its first
  // look and keeps the modes it found for the way out; let it see them before
  // curses changes anything, and before curses draws, so no key is echoed.
  console::key_waiting();
  choose_locale();
  std::fflush(stdout);
  // Ours first: curses puts in handlers of its own for SIGINT and SIGTERM
  // where it finds none, and those end the program with exit code 1.
  install_signals();
  view.screen = newterm(nullptr, stdout, stdin);
  if (!view.screen) {
    remove_signals();
    return false;
  }
  set_term(view.screen);
  view.restore.clear();
  add_cap("sgr0");
  add_cap("cnorm");
  add_cap("rmcup");
  if (has_colors()) {
    start_color();
    // Every cell has its own pair; with the terminal's own colours as pair 0
    // an update ends with a plain attribute reset instead of white on black.
    use_default_colors();
    view.sixteen = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  }
  leaveok(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  curs_set(0);
  view.pair_ready.fill(false);
  view.shown_valid = false;
  view.lines = LINES;
  view.cols = COLS;
  erase();
  if (pipe2(view.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    view.wake_pipe[0] = view.wake_pipe[1] = -1;
  resized = false;
  view.running = true;
  {
    std::lock_guard lock(view.m);
    view.stopping = false;
    view.dirty = true;
  }
  view.thread = std::thread(run);
  // A program that ends without closing its windows (console::quit on a
  // hang-up, say) must not destroy the view with its thread still running:
  // that aborts the program with the terminal in curses' hands.
  static const bool hooked = std::atexit([] { release(); }) == 0;
  (void)hooked;
  return true;
}

void touch() {
  if (!view.running) return;
  std::lock_guard lock(view.m);
  view.dirty = true;
  ++view.touches;
  view.wake.notify_one();
  if (view.sleeping) poke();
}

void flush() {
  if (!view.running) return;
  std::unique_lock lock(view.m);
  const uint64_t ticket = ++view.asked;
  view.wake.notify_one();
  if (view.sleeping) poke();
  view.done.wait(lock, [ticket] { return view.served >= ticket || !view.thread.joinable(); });
}

namespace {
void end_view(bool last_update) {
  if (!view.running.exchange(false)) return;
  {
    std::lock_guard lock(view.m);
    view.stopping = true;
    if (!last_update) view.dirty = false;
    view.wake.notify_one();
    if (view.sleeping) poke();
  }
  if (view.thread.joinable()) view.thread.join();
  endwin();
  delscreen(view.screen);
  view.screen = nullptr;
  remove_signals();
  for (int& fd : view.wake_pipe) {  // no handler writes to it any more
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (view.have_original) tcsetattr(STDIN_FILENO, TCSANOW, &view.original);
}
}  // namespace

void stop() {
  end_view(true);
}

void release() {
  end_view(false);
}

}  // namespace textwin::term
