// The text screen shown in a real terminal: a view thread copies the
// console's cells and sends only what changed, written here over terminfo
// (the terminal's own strings for moves, colours, erasing and the scroll
// region). The view keeps a model of what the terminal shows, cell by cell,
// with the pen (colours and attributes), the cursor and the scroll region,
// and sends the fewest bytes it can find: rows that moved are scrolled, only
// the colour that changed is sent, and blanks the terminal already shows in
// the right background are skipped. The terminal is given back as it was on
// the way out, on SIGINT, SIGTERM and SIGHUP too, and while the program is
// stopped (Ctrl+Z). While nothing changes the thread sleeps on a pipe that a
// change, a flush, the way out, SIGWINCH (the terminal's size) and SIGCONT
// write to. Keys are read by the console's terminal key source, not here.
// This is the only file that includes curses.
#include "platform/textwin/term.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// Last: their macros would rename our own names. Only terminfo is used.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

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
// How long a signal handler waits for an update on its way out before it
// gives the terminal back anyway (a terminal stopped with Ctrl+S takes
// nothing), and for a terminal that takes no more output for now.
constexpr int kHandlerWaitMs = 200;
// Code page 437 colour numbers to the terminal's (ANSI) colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal's strings and flags, from terminfo; null when it lacks one.
struct Caps {
  const char *cup = nullptr, *hpa = nullptr, *vpa = nullptr, *cuf = nullptr, *cub = nullptr;
  const char *csr = nullptr, *ind = nullptr, *ri = nullptr, *indn = nullptr, *rin = nullptr;
  const char *clear = nullptr, *ed = nullptr, *el = nullptr, *ech = nullptr;
  const char *sgr0 = nullptr, *op = nullptr, *setaf = nullptr, *setab = nullptr;
  const char *setf = nullptr, *setb = nullptr, *bold = nullptr, *blink = nullptr;
  const char *smcup = nullptr, *rmcup = nullptr, *civis = nullptr, *cnorm = nullptr;
  const char *smam = nullptr, *rmam = nullptr;
  bool bce = false, am = false, xenl = false, msgr = false;
  int colours = 0;  // 0: none used; 8 or 16
};

// A cell as the program wants it shown.
struct Want {
  char32_t ch[1 + console::kCellMarks] = {};  // the character and its marks (0 ends)
  uint8_t attr = 0;
  bool right_half = false;  // the second cell of a wide character
  bool blank() const { return ch[0] == U' ' && ch[1] == 0; }
};

// A cell as the terminal shows it.
struct Shown {
  enum Kind : uint8_t { Unknown, Drawn, Erased, RightHalf };
  Kind kind = Unknown;
  char32_t ch[1 + console::kCellMarks] = {};
  uint8_t attr = 0;
  int8_t bg = -1;  // the background it shows; -1 the terminal's own
};

// The pen: the colours and attributes the next character is written in.
struct Pen {
  int fg = -1, bg = -1;  // -1: the terminal's own
  bool bold = false, blink = false;
  bool known = false;
};

// The leave strings the signal handlers write: two, so that the view can
// build the next (the terminal's size changed) while a handler reads one.
struct Leave {
  std::array<char, 512> bytes{};
  std::atomic<size_t> size{0};
};

// State of the terminal view.
struct View {
  std::mutex cells;                  // see cells_mutex()
  std::mutex m;                      // guards the fields below
  std::condition_variable wake;      // a change, a flush request or stop
  int wake_pipe[2] = {-1, -1};       // the same, and SIGWINCH, while idle
  bool sleeping = false;             // the thread sleeps on the pipe
  std::condition_variable done;      // a flush request was served
  bool dirty = false;                // cells changed since the last update
  bool stopping = false;             // the thread should end
  uint64_t asked = 0, served = 0;    // flush requests and the last one served
  uint64_t touches = 0;              // changes told by touch(), ever
  std::thread thread;                // the view thread
  std::atomic<bool> running{false};  // the view owns the terminal

  // Owned by the view thread while it runs.
  Caps caps;
  std::array<Shown, kCells> shown{};         // what the terminal shows of the 80x25 cells
  std::array<uint64_t, kCells> shown_key{};  // and their keys (key_of), 0 unknown
  std::array<Want, kCells> want{};           // what the program wants shown
  std::array<uint64_t, kCells> want_key{};   // and their keys
  bool shown_valid = false;                  // `shown` may be trusted
  int term_rows = 0, term_cols = 0;          // terminal size at the last update
  Pen pen;
  int cur_row = -1, cur_col = -1;  // the cursor; -1 unknown
  int top = -1, bottom = -1;       // the scroll region; -1 unknown
  std::string out;                 // the update being built

  // Shared with the signal handlers.
  std::atomic<bool> paused{false};   // nothing may be written (stopped, on the way out)
  std::atomic<bool> writing{false};  // the thread is writing an update
  std::atomic<bool> left{false};     // the terminal was given back for a stop
  std::atomic<bool> enter{false};    // the terminal must be taken again
  std::atomic<bool> repaint{false};  // the whole screen must be sent again
  std::array<Leave, 2> leave;
  std::atomic<int> leave_now{0};  // which of `leave` counts
  struct termios original {};     // standard input's modes before the view
  bool have_original = false;
  struct termios out_original {};  // the output's modes before the view
  struct termios out_mode {};      // and while the view runs
  bool have_out = false;
};
View view;

// Previous handlers of the signals that give the terminal back, of SIGWINCH
// and of job control.
struct sigaction old_int, old_term, old_hup, old_winch, old_tstp, old_cont;
bool have_tstp = false;            // our SIGTSTP handler is in place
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

// Writes all of `p` to the terminal: a short write goes on where it ended, a
// terminal that takes nothing for now (EAGAIN on a non-blocking descriptor) is
// waited for, `wait_ms` at most when not -1. False when the terminal is gone
// or the wait ran out. Async-signal-safe.
bool write_all(const char* p, size_t n, int wait_ms) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pf{STDOUT_FILENO, POLLOUT, 0};
      int r;
      while ((r = poll(&pf, 1, wait_ms)) < 0 && errno == EINTR) {
      }
      if (r <= 0 || (pf.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      continue;
    }
    return false;
  }
  return true;
}

void nap_ms(int ms) {
  timespec ts{0, ms * 1000000L};
  nanosleep(&ts, nullptr);
}

bool in_foreground() {
  return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

// Gives the terminal its screen, cursor and output modes back at once
// (async-signal-safe). An update on its way goes out whole first.
void leave_terminal() {
  const int saved = errno;
  view.paused = true;
  for (int i = 0; i < kHandlerWaitMs && view.writing; ++i) nap_ms(1);
  const Leave& l = view.leave[view.leave_now.load()];
  write_all(l.bytes.data(), l.size.load(), kHandlerWaitMs);
  if (view.have_out) tcsetattr(STDOUT_FILENO, TCSANOW, &view.out_original);
  errno = saved;
}

// Undoes what the view did to the terminal using only async-signal-safe calls.
void restore_raw() {
  leave_terminal();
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

// Continued (or continued in the foreground later): the view takes the
// terminal again and sends the whole screen. In the background it waits for
// the next SIGCONT: drawing there would write over the shell.
void resume() {
  if (!view.running || !in_foreground()) return;
  const int saved = errno;
  if (view.have_out) tcsetattr(STDOUT_FILENO, TCSANOW, &view.out_mode);
  if (view.left.exchange(false)) view.enter = true;
  view.repaint = true;
  view.paused = false;
  poke();
  errno = saved;
}

void on_cont(int sig) {
  if (old_cont.sa_handler != SIG_DFL && old_cont.sa_handler != SIG_IGN &&
      old_cont.sa_handler != on_cont)
    old_cont.sa_handler(sig);
  resume();
}

// Ctrl+Z: the shell gets the terminal as it was while the program is
// stopped. A handler found in place (the key source's, which gives standard
// input its modes back) stops the program itself; without one, stop here.
void on_tstp(int sig) {
  const int saved = errno;
  if (view.running) {
    leave_terminal();
    view.left = true;
  }
  if (old_tstp.sa_handler != SIG_DFL && old_tstp.sa_handler != SIG_IGN &&
      old_tstp.sa_handler != on_tstp) {
    old_tstp.sa_handler(sig);
  } else {
    console::stop_process();
  }
  resume();
  errno = saved;
}

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  sigaction(SIGHUP, &sa, &old_hup);
  // The size is followed here.
  struct sigaction sw {};
  sw.sa_handler = on_winch;
  sigemptyset(&sw.sa_mask);
  sw.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sw, &old_winch);
  // Job control, unless the program was started with Ctrl+Z ignored.
  sigaction(SIGTSTP, nullptr, &old_tstp);
  have_tstp = old_tstp.sa_handler != SIG_IGN;
  if (have_tstp) {
    struct sigaction st {};
    st.sa_handler = on_tstp;
    sigemptyset(&st.sa_mask);
    st.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &st, nullptr);
  }
  struct sigaction sc {};
  sc.sa_handler = on_cont;
  sigemptyset(&sc.sa_mask);
  sc.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &sc, &old_cont);
}

void remove_signals() {
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
  if (have_tstp) sigaction(SIGTSTP, &old_tstp, nullptr);
  sigaction(SIGCONT, &old_cont, nullptr);
}

// The text passed to the kit (file names, UTF-8 files) is read in a UTF-8
// character type, as the terminal is sent UTF-8.
void choose_locale() {
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

// --- terminfo ---------------------------------------------------------------

const char* cap(const char* name) {
  char* s = tigetstr(name);
  return s && s != reinterpret_cast<char*>(-1) ? s : nullptr;
}

bool flag(const char* name) {
  return tigetflag(name) > 0;
}

void load_caps() {
  Caps& c = view.caps;
  c = Caps{};
  c.cup = cap("cup"), c.hpa = cap("hpa"), c.vpa = cap("vpa"), c.cuf = cap("cuf");
  c.cub = cap("cub"), c.csr = cap("csr"), c.ind = cap("ind"), c.ri = cap("ri");
  c.indn = cap("indn"), c.rin = cap("rin"), c.clear = cap("clear"), c.ed = cap("ed");
  c.el = cap("el"), c.ech = cap("ech"), c.sgr0 = cap("sgr0"), c.op = cap("op");
  c.setaf = cap("setaf"), c.setab = cap("setab"), c.setf = cap("setf"), c.setb = cap("setb");
  c.bold = cap("bold"), c.blink = cap("blink"), c.smcup = cap("smcup"), c.rmcup = cap("rmcup");
  c.civis = cap("civis"), c.cnorm = cap("cnorm"), c.smam = cap("smam"), c.rmam = cap("rmam");
  c.bce = flag("bce"), c.am = flag("am"), c.xenl = flag("xenl"), c.msgr = flag("msgr");
  const int n = tigetnum("colors");
  const bool settable = (c.setaf && c.setab) || (c.setf && c.setb);
  c.colours = !settable || n < 8 ? 0 : n >= 16 ? 16 : 8;
  // Without a way back to no attributes none are used.
  if (!c.sgr0) c.bold = c.blink = nullptr;
  // Scrolling needs the region and both directions.
  if (!c.ind || !c.ri) c.csr = nullptr;
}

// tputs sends its characters here: only the view thread, or start and stop
// while no view thread runs, build output.
std::string* sink = nullptr;
int to_sink(int ch) {
  sink->push_back(static_cast<char>(ch));
  return ch;
}

void put_into(std::string& s, const char* str) {
  if (!str) return;
  sink = &s;
  tputs(str, 1, to_sink);
}

void put(const char* str) {
  put_into(view.out, str);
}

std::string parm(const char* str, int a, int b = 0) {
  if (!str) return {};
  const char* p = tiparm(str, a, b);
  return p ? p : "";
}

void put_parm(const char* str, int a, int b = 0) {
  const std::string s = parm(str, a, b);
  put(s.c_str());
}

// The leave string for a terminal of `rows` rows: attributes off, the scroll
// region the whole screen, the cursor at the bottom left and shown, line
// wrapping on, the alternate screen left.
void build_leave(int rows) {
  std::string s;
  const Caps& c = view.caps;
  put_into(s, c.sgr0);
  if (c.csr) put_into(s, parm(c.csr, 0, rows - 1).c_str());
  if (c.cup) put_into(s, parm(c.cup, rows - 1, 0).c_str());
  put_into(s, c.cnorm);
  if (c.am && !c.xenl) put_into(s, c.smam);
  put_into(s, c.rmcup);
  const int next = 1 - view.leave_now.load();
  Leave& l = view.leave[next];
  const size_t n = std::min(s.size(), l.bytes.size());
  std::memcpy(l.bytes.data(), s.data(), n);
  l.size = n;
  view.leave_now = next;
}

// What the terminal is first sent and again after a stop: the alternate
// screen, the cursor hidden, and where the last column would scroll, line
// wrapping off.
void put_enter() {
  const Caps& c = view.caps;
  put(c.smcup);
  if (c.am && !c.xenl) put(c.rmam);
  put(c.civis);
}

// --- the model of the terminal ------------------------------------------------

int shown_rows() {
  return std::min(kRows, view.term_rows);
}
int shown_cols() {
  return std::min(kCols, view.term_cols);
}

// The background an attribute shows, in the pen's terms.
int bg_of(uint8_t attr) {
  return view.caps.colours ? (attr >> 4) & 0x07 : -1;
}

// The pen that writes `attr`.
Pen pen_of(uint8_t attr) {
  Pen p;
  const int fg = attr & 0x0F;
  p.blink = (attr & 0x80) && view.caps.blink;
  if (view.caps.colours == 16) {
    p.fg = kAnsiColour[fg & 7] + (fg & 8);
  } else {
    if (view.caps.colours) p.fg = kAnsiColour[fg & 7];
    p.bold = (fg & 8) && view.caps.bold;
  }
  p.bg = view.caps.colours ? kAnsiColour[(attr >> 4) & 7] : -1;
  p.known = true;
  return p;
}

// Erased cells show the pen's background where the terminal erases with it.
int8_t erased_bg() {
  if (!view.caps.bce || !view.pen.known) return -1;
  return static_cast<int8_t>(view.pen.bg);
}

// Pen backgrounds are ANSI numbers; cells keep the PC's.
int8_t pc_bg(int ansi) {
  if (ansi < 0) return -1;
  for (int i = 0; i < 8; ++i)
    if (kAnsiColour[i] == ansi) return static_cast<int8_t>(i);
  return -1;
}

// What a cell looks like, as one number, so that cells and rows compare
// fast: a blank by its background alone (its other colours do not show), the
// second cell of a wide character as such, any other cell by its character
// and attribute, and a hash of its marks, when it has any, which are compared
// one by one besides.
constexpr uint64_t kKeyRightHalf = 1;
constexpr uint64_t kKeyBlank = 2;  // to kKeyBlank + 8, by background
constexpr uint64_t kKeyDrawn = uint64_t{1} << 63;
constexpr uint64_t kKeyMarks = uint64_t{1} << 62;

uint64_t blank_key(int bg) {
  return kKeyBlank + static_cast<uint64_t>(bg + 1);
}

uint64_t key_of(const char32_t (&ch)[1 + console::kCellMarks], uint8_t attr) {
  if (ch[0] == U' ' && ch[1] == 0) return blank_key(bg_of(attr));
  uint64_t key = kKeyDrawn | uint64_t{attr} << 32 | (ch[0] & 0x1FFFFF);
  if (ch[1]) {
    uint64_t h = 0;
    for (int k = 1; k <= console::kCellMarks; ++k) h = h * 0x9E3779B97F4A7C15ull + ch[k];
    key |= kKeyMarks | ((h >> 20) & 0x3FFFFF) << 40;
  }
  return key;
}

// Does cell `si` of the terminal show what cell `wi` wants?
bool same(int wi, int si) {
  const uint64_t key = view.want_key[wi];
  if (key != view.shown_key[si]) return false;
  return !(key & kKeyMarks) ||
         std::equal(std::begin(view.want[wi].ch), std::end(view.want[wi].ch), view.shown[si].ch);
}

void mark_erased(int r, int c0, int c1) {
  const int8_t bg = view.caps.colours ? pc_bg(erased_bg() < 0 ? -1 : view.pen.bg) : -1;
  for (int c = c0; c < c1 && c < kCols; ++c) {
    Shown& s = view.shown[r * kCols + c];
    s = Shown{};
    s.kind = Shown::Erased;
    s.ch[0] = U' ';
    s.bg = bg;
    view.shown_key[r * kCols + c] = blank_key(bg);
  }
}

// --- output -----------------------------------------------------------------

void forget_cursor() {
  view.cur_row = view.cur_col = -1;
}

void set_pen(const Pen& want, bool colours_only_bg) {
  Pen target = want;
  Pen& p = view.pen;
  const Caps& c = view.caps;
  if (colours_only_bg && p.known) {
    target.fg = p.fg;
    target.bold = p.bold;
    target.blink = p.blink;
  }
  if (!p.known || (p.bold && !target.bold) || (p.blink && !target.blink)) {
    put(c.sgr0);
    p = Pen{};
    p.known = true;
    if (colours_only_bg) target.fg = -1, target.bold = false, target.blink = false;
  }
  if (target.bold && !p.bold) put(c.bold), p.bold = true;
  if (target.blink && !p.blink) put(c.blink), p.blink = true;
  if (!c.colours) return;
  if ((target.fg < 0 && p.fg >= 0) || (target.bg < 0 && p.bg >= 0)) {
    // Back to the terminal's own colours.
    if (c.op) {
      put(c.op);
    } else {
      put(c.sgr0);
      p = Pen{};
      p.known = true;
      if (target.bold) put(c.bold), p.bold = true;
      if (target.blink) put(c.blink), p.blink = true;
    }
    p.fg = p.bg = -1;
  }
  if (target.fg >= 0 && target.fg != p.fg) {
    if (c.setaf)
      put_parm(c.setaf, target.fg);
    else
      put_parm(c.setf, (target.fg & 8) | kAnsiColour[target.fg & 7]);
    p.fg = target.fg;
  }
  if (target.bg >= 0 && target.bg != p.bg) {
    if (c.setab)
      put_parm(c.setab, target.bg);
    else
      put_parm(c.setb, kAnsiColour[target.bg & 7]);
    p.bg = target.bg;
  }
}

// Moves the cursor to `r`, `c` the cheapest way the terminal knows.
void move_to(int r, int c) {
  if (view.cur_row == r && view.cur_col == c) return;
  const Caps& cp = view.caps;
  if (!cp.msgr && (view.pen.bold || view.pen.blink)) {
    put(cp.sgr0);
    view.pen = Pen{};
    view.pen.known = true;
  }
  std::string best = parm(cp.cup, r, c);
  const auto consider = [&best](std::string s) {
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  };
  if (view.cur_row == r) {
    if (cp.hpa) consider(parm(cp.hpa, c));
    if (view.cur_col >= 0 && c > view.cur_col && cp.cuf) consider(parm(cp.cuf, c - view.cur_col));
    if (view.cur_col >= 0 && c < view.cur_col && cp.cub) consider(parm(cp.cub, view.cur_col - c));
  } else if (view.cur_col == c && view.cur_row >= 0 && cp.vpa) {
    consider(parm(cp.vpa, r));
  }
  put(best.c_str());
  view.cur_row = r;
  view.cur_col = c;
}

// Control characters never reach the terminal: it would act on them.
char32_t printable(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? U'?' : ch;
}

void put_utf8(char32_t ch) {
  if (ch < 0x80) {
    view.out.push_back(static_cast<char>(ch));
  } else {
    view.out += console::utf8_of(ch);
  }
}

// Writes cell `c` of row `r` as `w` wants it; `wide` when it takes two.
void draw(int r, int c, const Want& w, const std::array<Want, kCells>& want) {
  const int cols = view.term_cols;
  // The bottom right corner of a terminal that scrolls once it is written
  // and that cannot stop wrapping stays as it is.
  if (view.caps.am && !view.caps.xenl && !view.caps.rmam && c == cols - 1) return;
  move_to(r, c);
  set_pen(pen_of(w.attr), w.blank());
  bool wide = console::char_cells(w.ch[0]) == 2;
  Want shown = w;
  // A wide character that the terminal's edge cuts shows blank, and counts
  // as shown: it is all the terminal can show of it.
  const bool cut = wide && (c + 1 >= shown_cols() || !want[r * kCols + c + 1].right_half);
  if (cut) {
    wide = false;
    shown = Want{};
    shown.ch[0] = U' ';
    shown.attr = w.attr;
  }
  for (char32_t ch : shown.ch) {
    if (!ch) break;
    put_utf8(printable(ch));
  }
  // Writing over half of a wide character blanks its other half.
  const auto split = [r](int k) {
    if (k >= 0 && k < kCols) {
      view.shown[r * kCols + k] = Shown{};
      view.shown_key[r * kCols + k] = 0;
    }
  };
  Shown& s = view.shown[r * kCols + c];
  if (s.kind == Shown::RightHalf) split(c - 1);
  if (!wide && c + 1 < kCols && view.shown[r * kCols + c + 1].kind == Shown::RightHalf)
    split(c + 1);
  s = Shown{};
  s.kind = Shown::Drawn;
  std::copy(std::begin(shown.ch), std::end(shown.ch), s.ch);
  s.attr = shown.attr;
  s.bg = static_cast<int8_t>(bg_of(shown.attr));
  view.shown_key[r * kCols + c] = key_of(s.ch, s.attr);
  if (cut) {
    std::copy(std::begin(w.ch), std::end(w.ch), s.ch);
    view.shown_key[r * kCols + c] = view.want_key[r * kCols + c];
  }
  int next = c + 1;
  if (wide) {
    Shown& h = view.shown[r * kCols + c + 1];
    if (c + 2 < kCols && view.shown[r * kCols + c + 2].kind == Shown::RightHalf) split(c + 2);
    h = Shown{};
    h.kind = Shown::RightHalf;
    h.bg = s.bg;
    view.shown_key[r * kCols + c + 1] = kKeyRightHalf;
    // The terminal may count a wide character's cells otherwise.
    view.cur_col = -1;
    return;
  }
  // At the last column the cursor waits for the next character to wrap.
  view.cur_col = next >= cols ? -1 : next;
}

// Sends row `r`: the cells that differ from what the terminal shows.
void draw_row(int r, const std::array<Want, kCells>& want) {
  const int cols = shown_cols();
  const Caps& cp = view.caps;
  for (int c = 0; c < cols; ++c) {
    const Want& w = want[r * kCols + c];
    if (same(r * kCols + c, r * kCols + c)) continue;
    if (w.right_half) {
      // Its first cell draws both.
      if (c > 0) draw(r, c - 1, want[r * kCols + c - 1], want);
      if (!same(r * kCols + c, r * kCols + c)) {
        Want blank;
        blank.ch[0] = U' ';
        blank.attr = w.attr;
        draw(r, c, blank, want);
      }
      continue;
    }
    if (w.blank() && (cp.bce || !cp.colours) && (cp.el || cp.ech)) {
      // A run of blanks in one background: erased, when that is cheaper.
      const int bg = bg_of(w.attr);
      int end = c, last_dirty = c;
      while (end < cols && want[r * kCols + end].blank() &&
             bg_of(want[r * kCols + end].attr) == bg) {
        if (!same(r * kCols + end, r * kCols + end)) last_dirty = end;
        ++end;
      }
      const int n = last_dirty - c + 1;
      // To the end of the line only where the line ends with our cells.
      const bool to_eol = cp.el && end == cols && view.term_cols <= kCols;
      const int cost = to_eol   ? static_cast<int>(std::strlen(cp.el))
                       : cp.ech ? static_cast<int>(parm(cp.ech, n).size())
                                : 1 << 20;
      if (cost < n) {
        move_to(r, c);
        set_pen(pen_of(w.attr), true);
        if (to_eol) {
          put(cp.el);
          mark_erased(r, c, view.term_cols);
        } else {
          put_parm(cp.ech, n);
          mark_erased(r, c, c + n);
        }
        c = last_dirty;
        continue;
      }
    }
    // A short gap of cells already right is written over rather than moved
    // across, when the pen stays and that is cheaper.
    if (view.cur_row == r && view.cur_col >= 0 && view.cur_col < c) {
      const int gap = c - view.cur_col;
      const Pen pen = view.pen;
      bool cheap = gap <= 4;
      for (int k = view.cur_col; cheap && k < c; ++k) {
        const Want& g = want[r * kCols + k];
        const Pen gp = pen_of(g.attr);
        cheap = !g.right_half && g.ch[0] < 0x80 && g.ch[1] == 0 && g.ch[0] >= 0x20 &&
                (g.blank() ? gp.bg == pen.bg
                           : gp.fg == pen.fg && gp.bg == pen.bg && gp.bold == pen.bold &&
                                 gp.blink == pen.blink);
      }
      if (cheap && gap < static_cast<int>(parm(cp.cuf ? cp.cuf : cp.cup, gap, c).size())) {
        for (int k = view.cur_col; k < c; ++k) draw(r, k, want[r * kCols + k], want);
      }
    }
    draw(r, c, w, want);
  }
}

// Rows as numbers that differ where the rows do (as far as a hash can tell;
// a block is compared cell by cell before it is scrolled). Unknown cells
// are unlike any other.
void row_looks(uint64_t* want_rows, uint64_t* old_rows) {
  const int rows = shown_rows(), cols = shown_cols();
  for (int r = 0; r < rows; ++r) {
    uint64_t a = 0, b = 0;
    bool unknown = false;
    const uint64_t* wk = &view.want_key[r * kCols];
    const uint64_t* sk = &view.shown_key[r * kCols];
    for (int c = 0; c < cols; ++c) {
      const uint64_t m = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(2 * c + 1);
      a += wk[c] * m;
      unknown |= sk[c] == 0;
      b += sk[c] * m;
    }
    want_rows[r] = a;
    old_rows[r] = unknown ? ~a : b;
  }
}

// The cells of a row equal, as the terminal would show them.
bool rows_equal(int wr, int sr) {
  const size_t n = static_cast<size_t>(shown_cols());
  const bool keys = std::equal(&view.want_key[wr * kCols], &view.want_key[wr * kCols] + n,
                               &view.shown_key[sr * kCols]);
  if (!keys) return false;
  for (int c = 0; c < shown_cols(); ++c)
    if ((view.want_key[wr * kCols + c] & kKeyMarks) && !same(wr * kCols + c, sr * kCols + c))
      return false;
  return true;
}

// Cells of row `wr` of `want` that row `sr` of the terminal gets wrong.
int row_cost(int wr, int sr) {
  int n = 0;
  for (int c = 0; c < shown_cols(); ++c)
    if (!same(wr * kCols + c, sr * kCols + c)) ++n;
  return n;
}

// Rows that moved: scrolls the one block of them that saves the most, in the
// scroll region around it. Returns false when no scroll pays.
bool scroll_moved_rows(const std::array<Want, kCells>& want) {
  const Caps& cp = view.caps;
  const int rows = shown_rows();
  if (!cp.csr || rows < 3) return false;
  int cost_here[kRows];
  uint64_t want_rows[kRows], old_rows[kRows];
  row_looks(want_rows, old_rows);
  for (int r = 0; r < rows; ++r) cost_here[r] = want_rows[r] == old_rows[r] ? 0 : row_cost(r, r);
  const auto equal = [&](int wr, int sr) { return want_rows[wr] == old_rows[sr]; };
  int best_gain = 0, best_top = 0, best_bottom = 0, best_k = 0;
  for (int k = -(rows - 1); k <= rows - 1; ++k) {
    if (k == 0) continue;
    // New row r shows old row r + k; the run of such rows [a, b].
    for (int a = 0; a < rows;) {
      const int from = a + k;
      if (from < 0 || from >= rows || cost_here[a] == 0 || !equal(a, from)) {
        ++a;
        continue;
      }
      int b = a;
      int gain = 0;
      while (b < rows && b + k >= 0 && b + k < rows && equal(b, b + k)) {
        gain += cost_here[b];
        ++b;
      }
      --b;
      // The region holds the run and the rows it came from; the rows it
      // leaves become blank and may have been right before.
      const int top = std::min(a, a + k), bottom = std::max(b, b + k);
      const int n = std::abs(k);
      for (int r = k > 0 ? b + 1 : top; r < (k > 0 ? b + 1 + n : top + n); ++r)
        gain -= std::max(0, shown_cols() - cost_here[r]) / 4;
      gain -= 12 + 2 * n;
      if (gain > best_gain) {
        best_gain = gain;
        best_top = top;
        best_bottom = bottom;
        best_k = k;
      }
      a = b + 1;
    }
  }
  if (best_gain <= 0) return false;
  const int n = std::abs(best_k);
  {
    // The rows that will show the block must show it cell for cell.
    const int a = best_k > 0 ? best_top : best_top + n,
              b = best_k > 0 ? best_bottom - n : best_bottom;
    for (int r = a; r <= b; ++r)
      if (!rows_equal(r, r + best_k)) return false;
  }
  // Where lines are erased with the pen's background, take the one the new
  // lines show. A terminal wider than our cells must show its own beyond
  // them, also one that says it erases in its own colours: many erase in the
  // pen's all the same.
  if (cp.colours && view.term_cols > kCols) {
    if (!view.pen.known || view.pen.bg >= 0)
      set_pen(Pen{view.pen.fg, -1, view.pen.bold, view.pen.blink, true}, false);
  } else if (cp.colours && cp.bce) {
    const int first = best_k > 0 ? best_bottom - n + 1 : best_top;
    const Want& w = want[first * kCols + shown_cols() / 2];
    set_pen(pen_of(w.attr), true);
  }
  if (view.top != best_top || view.bottom != best_bottom) {
    put_parm(cp.csr, best_top, best_bottom);
    view.top = best_top;
    view.bottom = best_bottom;
    forget_cursor();  // the region puts the cursor home
  }
  if (best_k > 0) {
    move_to(best_bottom, 0);
    if (n > 1 && cp.indn)
      put_parm(cp.indn, n);
    else
      for (int i = 0; i < n; ++i) put(cp.ind);
  } else {
    move_to(best_top, 0);
    if (n > 1 && cp.rin)
      put_parm(cp.rin, n);
    else
      for (int i = 0; i < n; ++i) put(cp.ri);
  }
  // The model follows.
  auto& s = view.shown;
  if (best_k > 0) {
    for (int r = best_top; r <= best_bottom - n; ++r) {
      std::copy_n(&s[(r + n) * kCols], kCols, &s[r * kCols]);
      std::copy_n(&view.shown_key[(r + n) * kCols], kCols, &view.shown_key[r * kCols]);
    }
    for (int r = best_bottom - n + 1; r <= best_bottom; ++r) mark_erased(r, 0, kCols);
  } else {
    for (int r = best_bottom; r >= best_top + n; --r) {
      std::copy_n(&s[(r - n) * kCols], kCols, &s[r * kCols]);
      std::copy_n(&view.shown_key[(r - n) * kCols], kCols, &view.shown_key[r * kCols]);
    }
    for (int r = best_top; r < best_top + n; ++r) mark_erased(r, 0, kCols);
  }
  return true;
}

// The whole screen from a clean start: no attributes, the whole screen as
// the scroll region, all erased.
void clear_all() {
  const Caps& cp = view.caps;
  put(cp.sgr0);
  view.pen = Pen{};
  view.pen.known = cp.sgr0 != nullptr;
  if (cp.csr) {
    put_parm(cp.csr, 0, view.term_rows - 1);
    view.top = 0;
    view.bottom = view.term_rows - 1;
  }
  if (cp.clear) {
    put(cp.clear);
  } else {
    put_parm(cp.cup, 0, 0);
    put(cp.ed);
  }
  forget_cursor();
  for (int r = 0; r < kRows; ++r) mark_erased(r, 0, kCols);
  view.shown_valid = true;
}

// Sends the cells that differ from what the terminal shows.
void update() {
  std::array<console::Cell, kCells> now;
  std::array<Want, kCells>& want = view.want;
  {
    std::lock_guard lock(view.cells);
    auto text = console::text();
    std::copy(text.begin(), text.end(), now.begin());
    for (int i = 0; i < kCells; ++i) {
      Want& w = want[i];
      w = Want{};
      w.attr = now[i].attr;
      // Most cells hold only their code page 437 byte.
      if (!console::cell_text(i, now[i])) {
        w.ch[0] = console::cp437_to_unicode(now[i].ch);
        continue;
      }
      const std::u32string chars = console::cell_chars(now, i);
      if (chars.empty()) {
        w.right_half = true;
        continue;
      }
      for (size_t k = 0; k < chars.size() && k <= console::kCellMarks; ++k) w.ch[k] = chars[k];
    }
  }
  for (int i = 0; i < kCells; ++i)
    view.want_key[i] = want[i].right_half ? kKeyRightHalf : key_of(want[i].ch, want[i].attr);
  view.out.clear();
  if (view.enter.exchange(false)) {
    put_enter();
    view.shown_valid = false;
  }
  if (view.repaint.exchange(false)) view.shown_valid = false;
  if (!view.shown_valid) clear_all();
  // Each scroll leaves its rows right; a few are plenty for any operation.
  for (int i = 0; i < 4 && scroll_moved_rows(want); ++i) {
  }
  for (int r = 0; r < shown_rows(); ++r)
    if (!rows_equal(r, r)) draw_row(r, want);
  if (view.out.empty()) return;
  // Nothing is written while the program is stopped or on its way out; the
  // whole screen goes out again when it goes on.
  view.writing = true;
  if (view.paused) {
    view.writing = false;
    view.shown_valid = false;
    return;
  }
  if (!write_all(view.out.data(), view.out.size(), -1)) view.shown_valid = false;
  view.writing = false;
}

// Follows a change of the terminal's size: true when it changed.
bool follow_size() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  if (ws.ws_row == view.term_rows && ws.ws_col == view.term_cols) return false;
  view.term_rows = ws.ws_row;
  view.term_cols = ws.ws_col;
  build_leave(view.term_rows);
  // A terminal that changed its size may have moved and cut what it showed.
  view.shown_valid = false;
  return true;
}

// Sleeps until a change, a flush request, stop, a change of the terminal's
// size or a repaint (true for those two alone).
bool sleep_until_asked(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (view.dirty || view.stopping || view.asked != view.served) return false;
    if (resized || view.repaint) return true;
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
  // The signal handlers wait for this thread's writing: they run elsewhere.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The quiet wait is short: the kernel's usual slack of 50 µs on timers
  // would double it.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  std::unique_lock lock(view.m);
  while (true) {
    if (sleep_until_asked(lock)) {
      const bool size = resized.exchange(false) && follow_size();
      if (!size && !view.repaint) continue;
      view.dirty = true;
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
    const bool send = view.dirty || view.repaint || view.asked != view.served;
    view.dirty = false;
    lock.unlock();
    // A size that changed since the last look counts for this update.
    if (resized.exchange(false)) follow_size();
    if (send) update();
    lock.lock();
    view.served = serving;
    view.done.notify_all();
    if (stop) return;
  }
}

// The output's modes while the view runs: no echo, keys one at a time (the
// key source reads them), a line feed that only moves down, a carriage
// return typed as such.
void take_modes() {
  view.have_out = tcgetattr(STDOUT_FILENO, &view.out_mode) == 0;
  if (!view.have_out) return;
  termios& t = view.out_mode;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  t.c_lflag |= ISIG;
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDOUT_FILENO, TCSANOW, &t);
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
  const bool have_out_original = tcgetattr(STDOUT_FILENO, &view.out_original) == 0;
  // The console's key source puts the terminal into raw mode on its first
  // look and keeps the modes it found for the way out; let it see them before
  // the view changes anything, and before it draws, so no key is echoed.
  console::key_waiting();
  choose_locale();
  std::fflush(stdout);
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return false;
  load_caps();
  // A terminal that cannot place its cursor cannot show the screen.
  if (!view.caps.cup || (!view.caps.clear && !view.caps.ed)) {
    del_curterm(cur_term);
    return false;
  }
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    ws.ws_row = static_cast<unsigned short>(std::max(tigetnum("lines"), kRows));
    ws.ws_col = static_cast<unsigned short>(std::max(tigetnum("cols"), kCols));
  }
  view.term_rows = ws.ws_row;
  view.term_cols = ws.ws_col;
  view.leave_now = 0;
  build_leave(view.term_rows);
  install_signals();
  take_modes();
  view.have_out = view.have_out && have_out_original;
  view.shown_valid = false;
  view.pen = Pen{};
  forget_cursor();
  view.top = view.bottom = -1;
  view.paused = false;
  view.writing = false;
  view.left = false;
  view.repaint = false;
  view.enter = true;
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
  // that aborts the program with the terminal in the view's hands.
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
  // Stopped (Ctrl+Z) the terminal is the shell's already.
  if (!view.paused) {
    const Leave& l = view.leave[view.leave_now.load()];
    write_all(l.bytes.data(), l.size.load(), kHandlerWaitMs);
    if (view.have_out) tcsetattr(STDOUT_FILENO, TCSANOW, &view.out_original);
  }
  view.paused = true;
  remove_signals();
  for (int& fd : view.wake_pipe) {  // no handler writes to it any more
    if (fd >= 0) close(fd);
    fd = -1;
  }
  del_curterm(cur_term);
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
