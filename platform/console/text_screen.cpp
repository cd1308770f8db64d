// The console's own terminal: a pseudo-terminal whose slave becomes the
// standard input, output and error of the creating program (and so of every
// command it starts), a thread that feeds what the programs write into
// libvterm and copies its screen into the console's text cells, the keys of
// the window and of the key script typed into it, and the 8x16 text screen
// the window draws.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/fd.h"
#include "platform/console/internal.h"
#include "platform/console/keys.h"
#include "platform/console/lazy_vterm.h"
#include "platform/console/unicode.h"

namespace console {

namespace detail {
extern const uint8_t kVga16Glyphs[256 * 16];
}

namespace {

using detail::kTextPixelsX;
using detail::kTextPixelsY;

// What the emulator understands: libvterm follows xterm, and every system
// with ncurses has this entry.
constexpr const char* kTerm = "xterm-256color";
constexpr const char* kTtyVar = "PC_TEXT_TTY";  // the slave's path, for the children
constexpr int64_t kQuietMs = 50;                // no output this long: the screen is settled
constexpr int64_t kSettleLimitMs = 2000;        // a program that never stops writing
constexpr int64_t kLandLimitMs = 100;           // a typed key reaching the program's input
constexpr int64_t kCopyEveryMs = 16;  // cells copied at least this often while output flows
constexpr int kPumpRetryMs = 50;      // after a failed read of the terminal

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void sleep_real_ms(int ms) {
  timespec ts{0, ms * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The console's own terminal, kept by the creator's pump and typist threads.
struct Terminal {
  std::atomic<bool> active{false};  // open
  pid_t owner = 0;                  // the process whose threads keep it (not a forked child)
  int master = -1;                  // the pseudo-terminal's master: output read, keys typed
  int slave = -1;                   // its slave: the programs' standard input, output, error
  int saved[3] = {-1, -1, -1};      // the program's own standard input, output, error
  std::mutex vt_mu;                 // guards vt, state, the grids and the pen
  VTerm* vt = nullptr;              // libvterm's terminal
  VTermState* state = nullptr;      // and its state layer
  // The terminal's screen as libvterm's state layer draws it, in PC cells
  // (two bytes a cell: scrolling moves little), the main and the alternate
  // screen, and the pen glyphs and erasing take their colours from.
  std::array<Cell, kTextRows * kTextCols> grids[2]{};
  int grid = 0;                                // the one shown: 0 main, 1 alternate
  uint8_t pen_fg = 7, pen_bg = 0;              // PC colours of the pen
  bool pen_bold = false, pen_reverse = false;  // the pen's bright and reversed
  std::atomic<bool> cursor_visible{true};      // the programs show the cursor
  // The terminal's screen in cells, apart from the console's text cells: the
  // programs of the suite keep those as their own picture of the screen.
  std::array<Cell, kTextRows * kTextCols> cells{};
  int cursor_col = 0, cursor_row = 0;   // the terminal's cursor
  std::atomic<int64_t> last_output{0};  // real time the last output was copied
  std::atomic<bool> busy{false};        // output read and not copied yet
  std::atomic<bool> stop{false};        // the threads are asked to end
  int wake = -1;                        // eventfd: written to stop the pump
  // Graphics entries (graphics_entries()) the text screen has been cleared
  // for, under vt_mu.
  uint32_t cleared_for = 0;
  std::thread pump;    // copies the terminal's output into the cells
  std::thread typist;  // types the key script into the terminal
};

Terminal t;

// Open, and kept by this process: a forked child sees the flag but has none
// of the threads.
bool mine() {
  return t.active.load() && getpid() == t.owner;
}

// --- own_terminal(): is this process's standard input and output the slave? ---

std::atomic<int> g_own{-1};  // -1 not known yet

bool same_tty(int fd, const struct stat& tty) {
  struct stat st {};
  return isatty(fd) == 1 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == tty.st_rdev;
}

bool compute_own() {
  const char* path = std::getenv(kTtyVar);
  if (!path || !*path) return false;
  struct stat tty {};
  if (stat(path, &tty) != 0 || !S_ISCHR(tty.st_mode)) return false;
  return same_tty(STDIN_FILENO, tty) && same_tty(STDOUT_FILENO, tty);
}

// --- colours and characters ----------------------------------------------------

uint8_t nearest_colour(uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = long(kPalette[i] >> 16 & 0xFF) - r;
    const long dg = long(kPalette[i] >> 8 & 0xFF) - g;
    const long db = long(kPalette[i] & 0xFF) - b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return static_cast<uint8_t>(best);
}

// A terminal colour as one of the PC's 16.
uint8_t pc_colour(VTermColor c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return foreground ? 7 : 0;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
    // ANSI order (red before blue) to the PC's (blue before red).
    static constexpr uint8_t kFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return static_cast<uint8_t>(kFromAnsi[c.indexed.idx & 7] | (c.indexed.idx & 8));
  }
  vterm_state_convert_color_to_rgb(t.state, &c);
  return nearest_colour(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Copies the screen and the cursor into the terminal's cells.
void copy_screen_locked() {
  t.cells = t.grids[t.grid];
  VTermPos pos{};
  vterm_state_get_cursorpos(t.state, &pos);
  t.cursor_col = std::clamp(pos.col, 0, kTextCols - 1);
  t.cursor_row = std::clamp(pos.row, 0, kTextRows - 1);
  changed();
}

// --- libvterm callbacks -------------------------------------------------------------

// What the terminal answers or the keyboard sends goes to the programs' input.
void on_output(const char* s, size_t len, void*) {
  while (len > 0) {
    const ssize_t w = write(t.master, s, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the input is full: the keys are lost, as on a full keyboard buffer
    }
    s += w;
    len -= static_cast<size_t>(w);
  }
}

// The screen, as libvterm's state layer changes it.

Cell* grid_at(int row, int col) {
  return &t.grids[t.grid][size_t(row) * kTextCols + size_t(col)];
}

bool on_grid(VTermPos p) {
  return p.row >= 0 && p.row < kTextRows && p.col >= 0 && p.col < kTextCols;
}

// The attribute of a glyph: bold shows bright, as on the PC; reverse swaps.
uint8_t glyph_attr() {
  uint8_t fg = t.pen_fg, bg = t.pen_bg;
  if (t.pen_bold && fg < 8) fg |= 8;
  if (t.pen_reverse) std::swap(fg, bg);
  return static_cast<uint8_t>(bg << 4 | fg);
}

int on_glyph(VTermGlyphInfo* info, VTermPos pos, void*) {
  if (!on_grid(pos)) return 1;
  uint32_t ch = info->chars[0];
  // A letter with a combining mark shows as the one letter they make, when
  // there is one.
  if (ch != 0 && info->chars[1] != 0 && info->chars[2] == 0)
    if (const char32_t made = compose(ch, info->chars[1])) ch = made;
  uint8_t b = ' ';
  if (ch != 0) b = info->width > 1 ? '?' : detail::unicode_to_cp437(ch);
  *grid_at(pos.row, pos.col) = Cell{b, glyph_attr()};
  // The rest of a wide character shows blank.
  for (int i = 1; i < info->width && pos.col + i < kTextCols; ++i)
    grid_at(pos.row, pos.col + i)->ch = ' ';
  return 1;
}

int on_moverect(VTermRect dest, VTermRect src, void*) {
  const int rows = src.end_row - src.start_row, cols = src.end_col - src.start_col;
  if (rows <= 0 || cols <= 0 || !on_grid({dest.start_row, dest.start_col}) ||
      !on_grid({dest.start_row + rows - 1, dest.start_col + cols - 1}) ||
      !on_grid({src.start_row, src.start_col}) ||
      !on_grid({src.start_row + rows - 1, src.start_col + cols - 1}))
    return 1;
  // Rows in the order that reads each before it is overwritten.
  const bool up = dest.start_row <= src.start_row;
  for (int i = 0; i < rows; ++i) {
    const int r = up ? i : rows - 1 - i;
    std::memmove(grid_at(dest.start_row + r, dest.start_col),
                 grid_at(src.start_row + r, src.start_col), size_t(cols) * sizeof(Cell));
  }
  return 1;
}

// Erased cells take the pen's colours, without bold or reverse.
int on_erase(VTermRect rect, int, void*) {
  const Cell blank{' ', static_cast<uint8_t>(t.pen_bg << 4 | t.pen_fg)};
  for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, kTextRows); ++r)
    for (int c = std::max(rect.start_col, 0); c < std::min(rect.end_col, kTextCols); ++c)
      *grid_at(r, c) = blank;
  return 1;
}

int on_penattr(VTermAttr attr, VTermValue* val, void*) {
  if (attr == VTERM_ATTR_BOLD) t.pen_bold = val->boolean != 0;
  if (attr == VTERM_ATTR_REVERSE) t.pen_reverse = val->boolean != 0;
  if (attr == VTERM_ATTR_FOREGROUND) t.pen_fg = pc_colour(val->color, true);
  if (attr == VTERM_ATTR_BACKGROUND) t.pen_bg = pc_colour(val->color, false);
  return 1;
}

int on_prop(VTermProp prop, VTermValue* val, void*) {
  if (prop == VTERM_PROP_CURSORVISIBLE) t.cursor_visible = val->boolean != 0;
  // Entering the alternate screen erases it; leaving shows the main one as it was.
  if (prop == VTERM_PROP_ALTSCREEN) t.grid = val->boolean ? 1 : 0;
  return 1;
}

int on_resize(int, int, VTermPos*, void*) {
  return 1;  // the size is fixed
}

const VTermStateCallbacks kCallbacks = [] {
  VTermStateCallbacks cb{};
  cb.putglyph = on_glyph;
  cb.moverect = on_moverect;
  cb.erase = on_erase;
  cb.setpenattr = on_penattr;
  cb.settermprop = on_prop;
  cb.resize = on_resize;
  return cb;
}();

// --- threads -------------------------------------------------------------------------

// Setting a video mode cleared the PC's text screen: back in text mode after
// graphics, the text screen starts blank with the cursor at the top. Looked
// at before the terminal's output is taken in and before its screen is
// shown, so no change of mode, by any program, can slip by.
void clear_after_graphics_locked() {
  const uint32_t entries = detail::graphics_entries();
  if (entries == t.cleared_for || mode() != Mode::Text) return;
  t.cleared_for = entries;
  static const char kClear[] = "\033[0m\033[H\033[2J";
  vterm_input_write(t.vt, kClear, sizeof kClear - 1);
  copy_screen_locked();
}

// Feeds what the programs write into the emulator. Sleeps on the terminal
// (and on t.wake, to stop) until output comes.
void pump() {
  std::array<char, 65536> buf;
  while (!t.stop.load()) {
    pollfd p[2] = {{t.master, POLLIN, 0}, {t.wake, POLLIN, 0}};
    const int r = poll(p, 2, -1);
    if (r < 0 && errno != EINTR) return;
    if (r <= 0 || t.stop.load()) continue;
    if (p[0].revents & (POLLERR | POLLNVAL)) return;
    if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
    t.busy = true;
    ssize_t n = read(t.master, buf.data(), buf.size());
    if (n > 0) {
      // Output that is already waiting goes into libvterm before the cells
      // are copied: a copy per read (a pipe's worth of bytes) cost more than
      // libvterm itself. The cells still follow at least every kCopyEveryMs.
      const int64_t first = monotonic_ms();
      ssize_t more = n;
      while (more > 0) {
        {
          std::lock_guard lock(t.vt_mu);
          clear_after_graphics_locked();
          vterm_input_write(t.vt, buf.data(), static_cast<size_t>(more));
        }
        if (t.stop.load() || monotonic_ms() - first >= kCopyEveryMs) break;
        more = read(t.master, buf.data(), buf.size());  // the master does not block
      }
      std::lock_guard lock(t.vt_mu);
      copy_screen_locked();
    }
    t.last_output = monotonic_ms();
    t.busy = false;
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) sleep_real_ms(kPumpRetryMs);
  }
}

void settle_now();

// --- the commands running on the terminal ----------------------------------------

// A process whose controlling terminal is the own terminal (the commands the
// creator started, each in a session of its own).
struct Command {
  pid_t pid;
  pid_t pgrp;
  char state;  // as /proc shows it: R running, S sleeping, T stopped ...
};

bool is_slave(dev_t rdev) {
  struct stat st {};
  return t.slave >= 0 && fstat(t.slave, &st) == 0 && st.st_rdev == rdev;
}

// The processes on the own terminal, this one left out.
std::vector<Command> commands_on_terminal() {
  std::vector<Command> out;
  struct stat slave {};
  if (t.slave < 0 || fstat(t.slave, &slave) != 0) return out;
  for (const detail::ProcessStat& p : detail::process_table()) {
    if (p.pid == getpid() || p.tty == 0 || p.state == 'Z' || p.state == 'X') continue;
    const unsigned tty_major = (p.tty >> 8) & 0xFFF;
    const unsigned tty_minor = (p.tty & 0xFF) | ((p.tty >> 12) & 0xFFF00);
    if (tty_major != major(slave.st_rdev) || tty_minor != minor(slave.st_rdev)) continue;
    out.push_back({p.pid, p.pgrp, p.state});
  }
  return out;
}

// True when process `pid` sleeps in a read of the own terminal: a command
// that reads lines waits for input. The kernel shows the system call a
// process sleeps in to its parent and the parent's parents, which the
// creator is; where it does not, the wait channel of a terminal read counts.
bool reads_terminal(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  char buf[256] = {};
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
  if (fd >= 0) close(fd);
  long reader_fd = -1;
  if (n > 0) {
    buf[n] = '\0';
    char* end = nullptr;
    const long nr = std::strtol(buf, &end, 10);
    if (end == buf || (nr != SYS_read && nr != SYS_readv && nr != SYS_pread64)) return false;
    reader_fd = std::strtol(end, nullptr, 16);  // "0x0"
  } else {
    std::snprintf(path, sizeof path, "/proc/%d/wchan", static_cast<int>(pid));
    fd = open(path, O_RDONLY | O_CLOEXEC);
    n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
    if (fd >= 0) close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    if (std::strcmp(buf, "n_tty_read") != 0 && std::strcmp(buf, "wait_woken") != 0) return false;
    reader_fd = 0;
  }
  std::snprintf(path, sizeof path, "/proc/%d/fd/%ld", static_cast<int>(pid), reader_fd);
  struct stat st {};
  return stat(path, &st) == 0 && S_ISCHR(st.st_mode) && is_slave(st.st_rdev);
}

// A program started by the creator waits for keys on the own terminal. A
// program of the suite says so through the console. Any other program is
// taken to wait when it holds the terminal (its process group is the
// terminal's foreground) and either has put it into raw mode, as programs
// that read single keys do, and has written nothing for a while, or reads
// it in line mode (a shell's `read`, `cat`, a prompt) and sleeps in that read.
constexpr int64_t kOtherProgramQuietMs = 250;
constexpr int64_t kLineReaderLookMs = 20;  // the least time between two looks into /proc

bool child_reads_keys(bool* suite_program) {
  *suite_program = detail::terminal_waiters() > 0;
  if (*suite_program) return true;
  pid_t fg = 0;
  if (ioctl(t.master, TIOCGPGRP, &fg) != 0 || fg <= 0 || fg == getpgrp()) return false;
  termios tio{};
  if (tcgetattr(t.slave, &tio) != 0) return false;
  const int64_t quiet = monotonic_ms() - t.last_output.load();
  if (!(tio.c_lflag & ICANON)) return quiet >= kOtherProgramQuietMs;
  static int64_t last_look = 0;
  const int64_t now = monotonic_ms();
  if (quiet < kQuietMs || now - last_look < kLineReaderLookMs) return false;
  last_look = now;
  int queued = 0;
  if (ioctl(t.slave, FIONREAD, &queued) == 0 && queued > 0) return false;  // a line not taken yet
  for (const Command& c : commands_on_terminal())
    if (c.pgrp == fg && c.state == 'S' && reads_terminal(c.pid)) return true;
  return false;
}

// After the script is used up nobody types for the commands on the terminal
// any more: a command that waits for input, or one that has written nothing
// for a while, is hung up as on a closed terminal (SIGHUP, then SIGKILL
// after a grace), so the run ends. Programs of the suite end by themselves
// when they wait for a key after the script (exit code 124).
constexpr int64_t kIdleCommandMs = 1000;  // silent this long after the script: ended
constexpr int64_t kHangUpGraceMs = 1000;  // from SIGHUP to SIGKILL

void hang_up_commands() {
  auto signal_all = [](int sig) {
    for (const Command& c : commands_on_terminal()) {
      kill(c.pid, sig);
      if (sig == SIGHUP) kill(c.pid, SIGCONT);  // a stopped job sees the hang-up too
    }
  };
  signal_all(SIGHUP);
  const int64_t end = monotonic_ms() + kHangUpGraceMs;
  while (!t.stop.load() && monotonic_ms() < end) {
    if (commands_on_terminal().empty()) return;
    sleep_real_ms(10);
  }
  signal_all(SIGKILL);
}

void end_commands_after_script() {
  if (commands_on_terminal().empty()) return;
  bool suite = false;
  const bool waits = child_reads_keys(&suite);
  if (suite) return;
  if (!waits && monotonic_ms() - t.last_output.load() < kIdleCommandMs) return;
  settle_now();  // the last screen the commands wrote
  if (!t.stop.load()) hang_up_commands();
}

void settle_now() {
  if (!mine()) return;
  const int64_t start = monotonic_ms();
  for (;;) {
    const int64_t now = monotonic_ms();
    if (now - start >= kSettleLimitMs) return;
    pollfd p{t.master, POLLIN, 0};
    const bool pending = t.busy.load() || (poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
    // Quiet is counted from the start of the wait too: output just written
    // may not have reached the terminal's other side yet.
    if (!pending && now - std::max(t.last_output.load(), start) >= kQuietMs) return;
    sleep_real_ms(2);
  }
}

void type_and_land(KeyWord k) {
  if (!detail::text_screen_type(k)) return;
  termios tio{};
  const bool lines = tcgetattr(t.slave, &tio) == 0 && (tio.c_lflag & ICANON);
  // In line mode a character stays in the line being edited: only a whole
  // line can be read. It lands in order with the keys after it.
  if (lines && k != key::kEnter) return;
  // The key counts as typed once the program can read it; a line once the
  // program has taken it, so that the next look sees whether it reads again.
  const int64_t end = monotonic_ms() + kLandLimitMs;
  int queued = 0;
  while (monotonic_ms() < end && ioctl(t.slave, FIONREAD, &queued) == 0 && queued == 0)
    sleep_real_ms(2);
  if (!lines) return;
  const int64_t taken = monotonic_ms() + kSettleLimitMs;
  while (!t.stop.load() && monotonic_ms() < taken && ioctl(t.slave, FIONREAD, &queued) == 0 &&
         queued > 0)
    sleep_real_ms(2);
}

// Types the key script into the own terminal while a program started by the
// creator reads keys there in text mode; the creator's own key reads take the
// script's keys from the key buffer as always. Once the script is used up,
// ends the commands that would wait for keys for ever.
void typist() {
  bool suite = false;
  while (!t.stop.load()) {
    if (mode() != Mode::Text) {
      sleep_real_ms(5);
      continue;
    }
    if (detail::script_finished()) {
      end_commands_after_script();
      sleep_real_ms(kLineReaderLookMs);
      continue;
    }
    if (!child_reads_keys(&suite)) {
      sleep_real_ms(5);
      continue;
    }
    settle_now();  // the screen the script's user sees before typing
    if (t.stop.load() || mode() != Mode::Text || !child_reads_keys(&suite)) continue;
    const int r = detail::type_script_step(type_and_land);
    if (r < 0) {
      if (!detail::script_finished()) return;  // no script: nothing to type
      continue;
    }
    if (r == 0) {
      sleep_real_ms(5);
    } else if (suite) {
      // Until the program has taken the key it still counts as waiting.
      const int64_t end = monotonic_ms() + kSettleLimitMs;
      while (!t.stop.load() && detail::terminal_waiters() > 0 && monotonic_ms() < end)
        sleep_real_ms(1);
    }
  }
}

bool open_pty() {
  if (!detail::lazy::load_vterm()) return false;  // says why
  // Above 2, as every descriptor of the console: standard input, output or
  // error closed at start would otherwise be taken here and then covered by
  // the slave.
  const int m = above_stdio(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (m < 0) return false;
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    close(m);
    return false;
  }
  const int s = above_stdio(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (s < 0) {
    close(m);
    return false;
  }
  winsize ws{};
  ws.ws_row = kTextRows;
  ws.ws_col = kTextCols;
  ws.ws_xpixel = kTextPixelsX;
  ws.ws_ypixel = kTextPixelsY;
  ioctl(s, TIOCSWINSZ, &ws);
  termios tio{};
  if (tcgetattr(s, &tio) == 0) {
    tio.c_iflag |= IUTF8;
    tcsetattr(s, TCSANOW, &tio);
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);

  t.vt = vterm_new(kTextRows, kTextCols);
  t.wake = t.vt ? above_stdio(eventfd(0, EFD_CLOEXEC)) : -1;
  if (t.wake < 0) {
    if (t.vt) vterm_free(t.vt);
    t.vt = nullptr;
    close(s);
    close(m);
    return false;
  }
  vterm_set_utf8(t.vt, 1);
  vterm_output_set_callback(t.vt, on_output, nullptr);
  t.state = vterm_obtain_state(t.vt);
  t.grid = 0;
  t.pen_fg = 7;
  t.pen_bg = 0;
  t.pen_bold = t.pen_reverse = false;
  for (auto& g : t.grids) g.fill(Cell{' ', 0x07});
  vterm_state_set_callbacks(t.state, &kCallbacks, nullptr);
  vterm_state_reset(t.state, 1);
  t.master = m;
  t.slave = s;

  std::fflush(stdout);
  std::fflush(stderr);
  detail::terminal_changed();  // the old standard input as it was found
  for (int fd = 0; fd < 3; ++fd) {
    t.saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    dup2(s, fd);  // the copies are inherited by every command
  }
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);  // a terminal now
  setenv("TERM", kTerm, 1);
  setenv(kTtyVar, name, 1);
  unsetenv("LINES");  // the terminal's own size counts
  unsetenv("COLUMNS");
  g_own = -1;
  detail::terminal_changed();
  {
    std::lock_guard lock(t.vt_mu);
    // Opened in graphics mode, the screen is cleared when text mode comes.
    t.cleared_for = detail::graphics_entries() - (mode() == Mode::Graphics ? 1 : 0);
    copy_screen_locked();
  }
  t.last_output = monotonic_ms();
  t.stop = false;
  t.owner = getpid();
  t.active = true;
  t.pump = std::thread(pump);
  // Only a key script types for the commands (and ends them after it).
  if (detail::script_set()) t.typist = std::thread(typist);
  return true;
}

// The terminal keys of the plain key words that have one (cursor and
// function keys, Enter, Esc, Backspace, Tab); character keys are typed as
// their characters.
struct VTermRow {
  KeyWord from;
  VTermKey to;
};
constexpr VTermRow kVTermKeys[] = {
    {key::kUp, VTERM_KEY_UP},
    {key::kDown, VTERM_KEY_DOWN},
    {key::kLeft, VTERM_KEY_LEFT},
    {key::kRight, VTERM_KEY_RIGHT},
    {key::kPgUp, VTERM_KEY_PAGEUP},
    {key::kPgDn, VTERM_KEY_PAGEDOWN},
    {key::kHome, VTERM_KEY_HOME},
    {key::kEnd, VTERM_KEY_END},
    {key::kInsert, VTERM_KEY_INS},
    {key::kDelete, VTERM_KEY_DEL},
    {key::kEnter, VTERM_KEY_ENTER},
    {key::kEsc, VTERM_KEY_ESCAPE},
    {key::kBackspace, VTERM_KEY_BACKSPACE},
    {key::kTab, VTERM_KEY_TAB},
    {key::function(1), VTermKey(VTERM_KEY_FUNCTION(1))},
    {key::function(2), VTermKey(VTERM_KEY_FUNCTION(2))},
    {key::function(3), VTermKey(VTERM_KEY_FUNCTION(3))},
    {key::function(4), VTermKey(VTERM_KEY_FUNCTION(4))},
    {key::function(5), VTermKey(VTERM_KEY_FUNCTION(5))},
    {key::function(6), VTermKey(VTERM_KEY_FUNCTION(6))},
    {key::function(7), VTermKey(VTERM_KEY_FUNCTION(7))},
    {key::function(8), VTermKey(VTERM_KEY_FUNCTION(8))},
    {key::function(9), VTermKey(VTERM_KEY_FUNCTION(9))},
    {key::function(10), VTermKey(VTERM_KEY_FUNCTION(10))},
    {key::function(11), VTermKey(VTERM_KEY_FUNCTION(11))},
    {key::function(12), VTermKey(VTERM_KEY_FUNCTION(12))},
};

// The terminal key of a plain key word; none for a character key.
VTermKey vterm_key(KeyWord k) {
  for (const VTermRow& row : kVTermKeys)
    if (row.from == k) return row.to;
  return VTERM_KEY_NONE;
}

}  // namespace

// --- public ------------------------------------------------------------------------------

bool own_terminal() {
  int v = g_own.load();
  if (v < 0) {
    v = compute_own() ? 1 : 0;
    g_own = v;
  }
  return v == 1;
}

void adopt_terminal(bool own) {
  if (!own) return;
  // A session of its own with the terminal as its controlling terminal:
  // /dev/tty, Ctrl+C and job control work for the command.
  if (setsid() >= 0) ioctl(STDIN_FILENO, TIOCSCTTY, 0);
}

namespace detail {

TextWish text_wish() {
  const char* v = std::getenv("PC_TEXT");
  if (!v || !*v) return TextWish::Auto;
  if (std::strcmp(v, "window") == 0) return TextWish::Window;
  if (std::strcmp(v, "terminal") == 0) return TextWish::Terminal;
  std::fprintf(stderr, "PC_TEXT=%s: unknown text screen (use window or terminal)\n", v);
  std::fflush(stdout);
  std::exit(2);
}

void text_screen_at_creation() {
  if (text_wish() != TextWish::Window || mine()) return;
  if (host() == Host::Terminal) {
    std::fprintf(stderr,
                 "PC_TEXT=window: with PC_DISPLAY=terminal text mode is the terminal itself\n");
    return;
  }
  if (!headless() && !open_display()) {
    std::fprintf(stderr, "PC_TEXT=window: no window can be opened; text stays on the terminal\n");
    return;
  }
  if (!detail::lazy::load_vterm()) return;  // says why
  if (!open_pty())
    std::fprintf(stderr, "PC_TEXT=window: no pseudo-terminal: %s\n", std::strerror(errno));
}

void text_screen_window_opened() {
  if (mine() || text_wish() != TextWish::Auto || isatty(STDIN_FILENO) == 1) return;
  open_pty();  // without one, text mode stays where standard output goes
}

bool text_screen_active() {
  return mine();
}

void text_screen_settle() {
  // The typist waits for the screen itself before it takes a step.
  if (std::this_thread::get_id() == t.typist.get_id()) return;
  settle_now();
}

bool text_screen_type(KeyWord k) {
  if (!mine() || mode() != Mode::Text) return false;
  const uint8_t ch = k & 0xFF;
  std::lock_guard lock(t.vt_mu);
  if (ch == 0 || (ch == 0xE0 && (k >> 8) != 0)) {
    const KeyWord plain = static_cast<KeyWord>(k & 0xFF00);
    if (VTermKey key = vterm_key(plain); key != VTERM_KEY_NONE) {
      vterm_keyboard_key(t.vt, key, VTERM_MOD_NONE);
    } else if (auto parts = split_modified(plain)) {
      // With its modifiers, as xterm sends them: CSI 1;5A, Esc before a
      // character for Alt.
      const auto mods = static_cast<VTermModifier>((parts->mods & kShift ? VTERM_MOD_SHIFT : 0) |
                                                   (parts->mods & kCtrl ? VTERM_MOD_CTRL : 0) |
                                                   (parts->mods & kAlt ? VTERM_MOD_ALT : 0));
      if (VTermKey base = vterm_key(parts->plain); base != VTERM_KEY_NONE)
        vterm_keyboard_key(t.vt, base, mods);
      else
        vterm_keyboard_unichar(t.vt, parts->plain & 0xFF, mods);
    }
    return true;
  }
  if (VTermKey key = vterm_key(k); key != VTERM_KEY_NONE) {
    vterm_keyboard_key(t.vt, key, VTERM_MOD_NONE);
  } else if (ch < 0x20 || ch == 0x7F) {
    on_output(reinterpret_cast<const char*>(&ch), 1, nullptr);  // Ctrl+letter as typed
  } else {
    vterm_keyboard_unichar(t.vt, cp437_to_unicode(ch), VTERM_MOD_NONE);
  }
  return true;
}

void text_screen_close(int code) {
  if (!mine()) return;
  t.active = false;
  t.stop = true;
  const uint64_t one = 1;
  const ssize_t w = write(t.wake, &one, sizeof one);
  (void)w;
  if (t.typist.joinable()) t.typist.join();
  if (t.pump.joinable()) t.pump.join();
  close(t.wake);
  t.wake = -1;
  std::fflush(stdout);
  std::fflush(stderr);
  terminal_changed();  // the own terminal as it was found
  for (int fd = 0; fd < 3; ++fd) {
    if (t.saved[fd] >= 0) {
      dup2(t.saved[fd], fd);
      close(t.saved[fd]);
      t.saved[fd] = -1;
    }
  }
  if (code != 0) {
    // The last screen, trimmed, for the log of whatever started the program.
    {
      std::lock_guard lock(t.vt_mu);
      char buf[4096];
      ssize_t n;
      while ((n = read(t.master, buf, sizeof buf)) > 0) vterm_input_write(t.vt, buf, size_t(n));
      copy_screen_locked();
    }
    const auto cells = detail::shown_text();
    std::string out;
    int first = -1, last = -1;
    std::array<std::string, kTextRows> rows;
    for (int r = 0; r < kTextRows; ++r) {
      std::string line;
      for (int c = 0; c < kTextCols; ++c) line += cp437_utf8(cells[r * kTextCols + c].ch);
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) {
        if (first < 0) first = r;
        last = r;
      }
      rows[r] = std::move(line);
    }
    for (int r = first; r >= 0 && r <= last; ++r) out += rows[r] + "\n";
    const ssize_t w = write(STDERR_FILENO, out.data(), out.size());
    (void)w;
  }
  close(t.slave);
  close(t.master);
  t.slave = t.master = -1;
  {
    std::lock_guard lock(t.vt_mu);
    vterm_free(t.vt);
    t.vt = nullptr;
    t.state = nullptr;
  }
  unsetenv(kTtyVar);
  g_own = -1;
  terminal_changed();
  changed();  // the window shows text mode no more
}

void text_screen_frame(std::span<uint32_t> out, bool cursor_phase) {
  if (out.size() < size_t(kTextPixelsX) * kTextPixelsY) return;
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | kPalette[i];
  const auto cells = shown_text();
  int cur_col = cursor_col(), cur_row = cursor_row();
  if (mine()) {
    std::lock_guard lock(t.vt_mu);
    cur_col = t.cursor_col;
    cur_row = t.cursor_row;
  }
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < kTextCols; ++c) {
      const Cell cell = cells[r * kTextCols + c];
      const auto glyph = vga16_glyph(cell.ch);
      const uint32_t fg = lut[cell.attr & 15], bg = lut[cell.attr >> 4 & 15];
      for (int y = 0; y < 16; ++y) {
        uint32_t* px = &out[size_t(r * 16 + y) * kTextPixelsX + c * 8];
        const uint8_t bits = glyph[y];
        for (int x = 0; x < 8; ++x) px[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
  // The PC's cursor: the two scan lines under the character, in its colour.
  if (cursor_phase && t.cursor_visible.load()) {
    const int col = std::clamp(cur_col, 0, kTextCols - 1);
    const int row = std::clamp(cur_row, 0, kTextRows - 1);
    const uint32_t fg = lut[cells[row * kTextCols + col].attr & 15];
    for (int y = 14; y < 16; ++y)
      std::fill_n(&out[size_t(row * 16 + y) * kTextPixelsX + col * 8], 8, fg);
  }
}

bool text_screen_cursor_shown() {
  return mine() && t.cursor_visible.load();
}

std::vector<Cell> shown_text() {
  if (mine()) {
    std::lock_guard lock(t.vt_mu);
    if (t.vt) {
      clear_after_graphics_locked();
      return std::vector<Cell>(t.cells.begin(), t.cells.end());
    }
  }
  const auto cells = text();
  return std::vector<Cell>(cells.begin(), cells.end());
}

uint8_t unicode_to_cp437(char32_t c) {
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 256> m{};
    for (int i = 0; i < 256; ++i) m[i] = {cp437_to_unicode(uint8_t(i)), uint8_t(i)};
    m[0] = {U' ', ' '};
    std::sort(m.begin(), m.end());
    return m;
  }();
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, uint8_t>{c, 0});
  if (it != table.end() && it->first == c) return it->second;
  return '?';
}

std::span<const uint8_t, 16> vga16_glyph(uint8_t ch) {
  return std::span<const uint8_t, 16>(kVga16Glyphs + ch * 16, 16);
}

}  // namespace detail

}  // namespace console
