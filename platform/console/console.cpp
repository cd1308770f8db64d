// The shared console core over the shared block (block.cpp): the key ring,
// the key script, the clock, the trace, the order of snapshots, the ending
// signals and how a run ends.
#include "platform/console/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/block.h"
#include "platform/console/cp437.h"
#include "platform/console/internal.h"
#include "platform/console/keys.h"
#include "platform/console/unicode.h"

namespace console {

namespace {

using detail::kMaxScript;
using detail::kMouseRingSize;
using detail::kRingSize;
using detail::RawItem;
using detail::Shared;

constexpr int64_t kPollStepMs = 10;      // virtual time one keyboard test takes
constexpr int64_t kIdleLimitMs = 60000;  // polling without keys after the script
constexpr int64_t kRealWaitMs = 20;      // sleep steps without the wake-up pipe
// Longest sleep of a key wait that has no key notice (see block.h).
constexpr int64_t kUnnoticedWaitMs = 20;
constexpr uint8_t kTextAttr = 0x07;  // light grey on black

// This process's view of the console: what it holds from init() until
// reset().
struct Local {
  detail::Block block;         // the shared block, mapped (empty before init())
  bool creator = false;        // this process created the block
  bool display_tried = false;  // open_display() has tried to start a host
  // This process's descriptors of the block's notices (see block.h): the
  // creator's own, or opened through its /proc entry; empty when none.
  Fd key_fd;
  Fd change_fd;
  std::string program = "?";      // the program's name, for the trace
  std::vector<std::string> args;  // its arguments, for the trace
};

// Never destroyed: what runs while the process ends (other exit handlers,
// the destructors of the programs' statics) may still reach the console,
// and its exit handler has given back what must be given back.
union Forever {
  Local local;
  Forever() : local() {}
  ~Forever() {}
};
Forever g_forever;
Local& g = g_forever.local;
std::mutex g_init_mu;
// For a process that runs program after program in itself (see
// internal.h): what quit() ends a run with, and the block a reset kept.
detail::QuitHandler g_quit_handler = nullptr;
bool g_keep_blocks = false;
std::optional<detail::Block> g_kept_block;
std::atomic<bool> g_quitting{false};
std::atomic<uint64_t> g_key_sleeps{0};  // real sleeps of this process's key waits
// Written by the ending signals' handler, whichever thread it runs on, so
// that a key wait of this process wakes and ends the program.
int g_wake[2] = {-1, -1};

// Ending signals (SIGINT, SIGTERM, SIGHUP). While a command runs the signal
// is passed on to it and the program ends once it has; while this process
// shows the window, the program ends at its next key test, so that the window
// is closed and the last snapshot written as on any ending; otherwise the
// terminal is put back and the program ends at once. The code is 128 + N.
std::atomic<int> g_signal{0};
std::atomic<pid_t> g_child{0};
std::atomic<bool> g_child_group{false};  // the command leads a session of its own
std::atomic<bool> g_defer_signal{false};
// The main thread waits for the command in wait_child and passes an ending
// signal on itself, to the command and everything it started.
std::atomic<bool> g_child_waited{false};

// The run's output could not be written (bits: snapshot, trace).
constexpr uint32_t kSnapshotFailed = 1;
constexpr uint32_t kTraceFailed = 2;
constexpr int kOutputFailedCode = 125;

class Lock {
 public:
  explicit Lock(Shared* s) : s_(s) {
    if (pthread_mutex_lock(&s_->mu) == EOWNERDEAD) pthread_mutex_consistent(&s_->mu);
    detail::repair_locked(*s_);
  }
  ~Lock() { pthread_mutex_unlock(&s_->mu); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Shared* s_;
};

// How this process ends its use of the console (see let_go).
enum class Ending {
  Exit,    // the program returned from main or called exit()
  Quit,    // quit(code)
  Reset,   // reset(), for tests: the console is dropped, the process goes on
  Signal,  // an ending signal that ends the program at once
};

// The one teardown, for every way out. The creator takes the last snapshot
// (not on a reset), closes its own terminal (showing the last text screen on
// standard error when `code` is not 0) and stops the window or terminal
// host; every process gives the terminal back. A signal's ending may not
// lock, write files or join threads: it gives the terminal and its screen
// back and nothing more (async-signal-safe). Returns the code to end with: a
// quit whose run lost its output must not look complete to its script, and
// a failure of the program's own keeps its code.
int let_go(Ending how, int code) {
  if (how == Ending::Signal) {
    detail::terminal_restore();
    detail::terminal_host_restore_now();
    return code;
  }
  if (g.creator) {
    if (how != Ending::Reset) snapshot();
    if (how == Ending::Quit && g.block.get()->output_failed && (code == 0 || code == 124))
      code = kOutputFailedCode;
    detail::text_screen_close(code);
    detail::stop_window_host();
    detail::stop_terminal_host();
    // Said here, once the own terminal has given standard error back.
    if (detail::window_display_lost())
      std::fprintf(stderr, "The window's display has gone (DISPLAY=%s): ending.\n",
                   std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  }
  detail::terminal_restore();
  return code;
}

void on_ending_signal(int sig) {
  int first = 0;
  if (!g_signal.compare_exchange_strong(first, sig)) {
    let_go(Ending::Signal, 0);  // a second signal: no more waiting
    _exit(128 + first);
  }
  if (g_wake[1] >= 0) {  // a key wait looks at g_signal again
    const int saved = errno;
    const char one = 1;
    const ssize_t w = write(g_wake[1], &one, 1);
    (void)w;
    errno = saved;
  }
  if (const pid_t child = g_child.load(); child > 0) {
    if (!g_child_waited) {
      kill(child, sig);
      if (g_child_group) kill(-child, sig);
    }
    return;
  }
  if (g_defer_signal) return;
  let_go(Ending::Signal, 0);
  _exit(128 + sig);
}

// Ends the program when an ending signal came (call with no lock held).
void end_if_signalled() {
  if (const int sig = g_signal.load()) quit(128 + sig);
}

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stdout);
  std::exit(2);
}

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

Shared& sh() {
  init();
  return *g.block.get();
}

bool is_headless(const Shared& s) {
  return s.host == static_cast<uint32_t>(Host::Headless);
}

int64_t clock_ms(const Shared& s) {
  return is_headless(s) ? s.virtual_ms.load() : monotonic_ms();
}

Host host_from_env() {
  const char* d = std::getenv("PC_DISPLAY");
  if (!d || !*d || std::strcmp(d, "window") == 0) return Host::Window;
  if (std::strcmp(d, "headless") == 0) return Host::Headless;
  if (std::strcmp(d, "terminal") == 0) return Host::Terminal;
  refuse(std::string("PC_DISPLAY=") + d + ": unknown display (use headless, window or terminal)");
}

// Creates a fresh console from the PC_* settings; its notices go to `local`.
detail::Block create(Local& local) {
  const Host host = host_from_env();
  ParsedScript script;
  const char* keys = std::getenv("PC_KEYS");
  if (keys) {
    script = parse_script(keys);
    if (!script.ok()) refuse("PC_KEYS: " + script.error);
    if (script.items.size() > kMaxScript)
      refuse("PC_KEYS: the script has more than " + std::to_string(kMaxScript) + " steps");
  }
  std::time_t start_wall = 0;
  if (const char* c = std::getenv("PC_CLOCK"); c && *c) {
    auto t = detail::parse_clock(c);
    if (!t) refuse(std::string("PC_CLOCK=") + c + ": expected \"YYYY-MM-DD HH:MM:SS\"");
    start_wall = *t;
  } else {
    start_wall = *detail::parse_clock("2026-01-05 09:00:00");
  }

  detail::Block block =
      g_kept_block ? detail::renew_block(*std::exchange(g_kept_block, {})) : detail::create_block();
  Shared* s = block.get();
  s->host = static_cast<uint32_t>(host);
  s->mode = static_cast<uint32_t>(Mode::Text);
  s->mode_before = static_cast<uint32_t>(Mode::Text);
  s->terminal_shown = static_cast<uint32_t>(Mode::Text);
  s->start_wall = start_wall;
  for (auto& c : s->text) c = Cell{' ', kTextAttr};
  local.key_fd = detail::create_notice();
  local.change_fd = detail::create_notice();
  s->key_fd = local.key_fd.get();
  s->change_fd = local.change_fd.get();
  s->wait_deadline = -1;
  s->last_key_ms = clock_ms(*s);
  if (keys) {
    s->script_active = 1;
    s->script_len = static_cast<uint32_t>(script.items.size());
    for (size_t i = 0; i < script.items.size(); ++i) {
      const auto& it = script.items[i];
      s->script[i] = RawItem{it.wait_ms,
                             it.key,
                             static_cast<uint16_t>(it.is_wait),
                             static_cast<uint8_t>(it.mouse.kind),
                             it.mouse.at.x,
                             it.mouse.at.y};
    }
  } else if (host == Host::Headless && !detail::terminal_available()) {
    s->script_active = 1;  // nobody can type: behaves as a used-up script
  }
  s->magic = detail::kMagic;  // last: the block is complete
  return block;
}

// Makes a notice readable (one byte: nobody counts them).
void notify(int fd) {
  if (fd < 0) return;
  const char one = 1;
  const ssize_t w = write(fd, &one, 1);
  (void)w;
}

// Empties a notice (its descriptors do not block). A read that returns less
// than it asked for has emptied the pipe: a byte written after it is a new
// notice and stays, which at worst wakes a wait once for nothing.
void drain(int fd) {
  char buf[64];
  ssize_t n;
  while (fd >= 0 &&
         ((n = read(fd, buf, sizeof buf)) == ssize_t(sizeof buf) || (n < 0 && errno == EINTR))) {
  }
}

void read_command_line() {
  g.args.clear();
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return;
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  while (start < all.size()) {
    size_t z = all.find('\0', start);
    if (z == std::string::npos) z = all.size();
    g.args.push_back(all.substr(start, z - start));
    start = z + 1;
  }
  if (!g.args.empty()) {
    const std::string& a0 = g.args.front();
    const size_t slash = a0.rfind('/');
    g.program = slash == std::string::npos ? a0 : a0.substr(slash + 1);
    g.args.erase(g.args.begin());
  }
}

void at_exit() {
  if (g_quitting.exchange(true)) return;
  let_go(Ending::Exit, 0);
}

void trace_line(std::string_view kind, const std::vector<std::string_view>& fields) {
  const char* path = std::getenv("PC_TRACE");
  if (!path || !*path) return;
  std::string line = detail::trace_escape(kind);
  for (auto f : fields) {
    line += '\t';
    line += detail::trace_escape(f);
  }
  line += '\n';
  Shared* s = g.block.get();
  if (s && (s->output_failed & kTraceFailed)) return;
  // Opened per line with O_APPEND so that the lines of parent and children
  // interleave whole. Never through a link, never into a device or a pipe.
  const int fd =
      open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  std::string why;
  struct stat st {};
  if (fd < 0) {
    why = std::strerror(errno);
  } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (const ssize_t w = write(fd, line.data(), line.size());
             w != static_cast<ssize_t>(line.size())) {
    why = std::strerror(w < 0 ? errno : ENOSPC);
    // A line cut short (disk full, file size limit) is taken back.
    const int undone = ftruncate(fd, st.st_size);
    (void)undone;
  }
  if (fd >= 0) close(fd);
  if (!why.empty() && s && !(s->output_failed.fetch_or(kTraceFailed) & kTraceFailed))
    std::fprintf(stderr, "PC_TRACE: cannot write %s: %s\n", path, why.c_str());
}

// Ends the run when its snapshots or trace could not be written (call with
// no lock held).
void end_if_output_failed() {
  if (g.block.get() && g.block.get()->output_failed.load()) quit(kOutputFailedCode);
}

// Ends the program as on a hung-up terminal when the console it attached to
// has lost its creator: nobody shows its screen or types for it any more.
void end_if_creator_gone() {
  if (g.block.creator_gone()) quit(128 + SIGHUP);
}

// Standard input is not a terminal and is at its end (/dev/null, a pipe
// closed by its writer, the end of a regular file). Looked at without taking
// a byte.
bool stdin_at_end() {
  struct stat st {};
  if (isatty(STDIN_FILENO) == 1 || fstat(STDIN_FILENO, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    const off_t pos = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return pos >= 0 && pos >= st.st_size;
  }
  if (S_ISCHR(st.st_mode)) {
    struct stat null {};
    return stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN);
}

// --- keyboard internals (called with the lock held) ---------------------------

// Who tests the keyboard: a program that reads keys only, or one that reads
// the mouse too.
enum class Reader { Keys, KeysAndMouse };

// The lock repairs the mouse queue's indices (block.cpp); an event's kind,
// which another program may have left as anything, is looked at here.
bool known_kind(uint8_t kind) {
  return kind >= static_cast<uint8_t>(MouseKind::Move) &&
         kind <= static_cast<uint8_t>(MouseKind::WheelDown);
}

uint32_t mouse_slot(const Shared& s, uint32_t k) {
  return (s.mouse_head + k) % kMouseRingSize;
}

void push_mouse_locked(Shared& s, MouseEvent e) {
  if (!known_kind(static_cast<uint8_t>(e.kind))) return;
  // A wheel turns where the pointer stands; a press at no point (on the
  // text screen) leaves the pointer where it was.
  if (e.kind == MouseKind::WheelUp || e.kind == MouseKind::WheelDown)
    e.at = s.pointer;
  else if (e.at != MousePoint{})
    s.pointer = e.at;
  const uint32_t n = s.mouse_count;
  if (e.kind == MouseKind::Move && n > 0) {
    MouseEvent& last = s.mouse_ring[mouse_slot(s, n - 1)];
    if (last.kind == MouseKind::Move) {  // only where it went counts
      last = e;
      pthread_cond_broadcast(&s.cv);
      return;
    }
  }
  if (n >= kMouseRingSize - 1) return;  // full: dropped, as keys are
  s.mouse_ring[mouse_slot(s, n)] = e;
  // A wait asleep on the buffer's notice wakes for the mouse too.
  if (s.mouse_count++ == 0) notify(g.key_fd.get());
  pthread_cond_broadcast(&s.cv);
}

std::optional<MouseEvent> front_mouse_locked(Shared& s) {
  while (s.mouse_count > 0) {
    const MouseEvent e = s.mouse_ring[s.mouse_head];
    if (known_kind(static_cast<uint8_t>(e.kind))) return e;
    s.mouse_head = mouse_slot(s, 1);  // not an event: passed over
    --s.mouse_count;
  }
  return std::nullopt;
}

void push_locked(Shared& s, KeyWord k) {
  if (s.count >= kRingSize - 1) return;  // full: dropped, as the BIOS did
  s.ring[(s.head + s.count) % kRingSize] = k;
  if (s.count++ == 0) notify(g.key_fd.get());
  pthread_cond_broadcast(&s.cv);
}

KeyWord take_locked(Shared& s) {
  const KeyWord k = s.ring[s.head];
  s.head = (s.head + 1) % kRingSize;
  if (--s.count == 0) drain(g.key_fd.get());
  s.last_key_ms = clock_ms(s);
  return k;
}

MouseEvent script_mouse_event(const RawItem& it) {
  return {static_cast<MouseKind>(it.mouse_kind), {it.mouse_x, it.mouse_y}};
}

// A mouse step that no program sees: the pointer moves all the same.
void pass_mouse_locked(Shared& s, const MouseEvent& e) {
  if (e.kind != MouseKind::WheelUp && e.kind != MouseKind::WheelDown) s.pointer = e.at;
  if (s.mouse_count == 0) s.taken = s.pointer;
}

bool script_used_up(const Shared& s) {
  return s.script_active && s.script_pos >= s.script_len;
}

bool terminal_source(const Shared& s) {
  return (!s.script_active || detail::script_typed_into_terminal()) && detail::terminal_available();
}

// Lets the script type its next key when the buffer is empty, and make its
// next mouse step when the mouse queue is empty too. A program that reads
// keys only never sees a mouse step: it passes.
void step_script_locked(Shared& s, Reader r) {
  // The creator types the script into its own terminal for this program.
  if (detail::script_typed_into_terminal()) return;
  while (s.count == 0 && (r == Reader::Keys || s.mouse_count == 0) && s.script_pos < s.script_len) {
    const RawItem& it = s.script[s.script_pos];
    const int64_t now = clock_ms(s);
    if (it.is_wait) {
      if (s.wait_deadline < 0) s.wait_deadline = now + it.wait_ms;
      if (now < s.wait_deadline) return;
      s.wait_deadline = -1;
      ++s.script_pos;
      continue;
    }
    snapshot();  // the screen the script's user sees before typing
    // A mouse kind the script language never makes is passed over.
    if (it.mouse_kind == static_cast<uint8_t>(MouseKind::None)) {
      push_locked(s, it.key);
    } else if (known_kind(it.mouse_kind)) {
      if (r == Reader::KeysAndMouse)
        push_mouse_locked(s, script_mouse_event(it));
      else
        pass_mouse_locked(s, script_mouse_event(it));
    }
    ++s.script_pos;
    s.last_key_ms = now;
  }
}

void pump_locked(Shared& s, Reader r) {
  if (terminal_source(s)) {
    while (s.count < kRingSize - 1) {
      auto k = detail::terminal_key(0);
      if (!k) break;
      push_locked(s, *k);
    }
  }
  if (s.script_active) step_script_locked(s, r);
}

// Headless with the terminal hung up and no script: no key can ever come.
bool nobody_types_after_hangup(const Shared& s) {
  return is_headless(s) && !s.script_active && detail::terminal_hung_up();
}

// How a run ends when no key can come: as the hang-up signal would have
// ended it, or as a used-up script does.
int end_code() {
  return detail::terminal_hung_up() ? 128 + SIGHUP : 124;
}

bool idle_limit_reached(const Shared& s) {
  return script_used_up(s) && s.count == 0 && clock_ms(s) - s.last_key_ms >= kIdleLimitMs;
}

// Is there something for reader `r`: a key, or for a mouse reader an event.
Input waiting_locked(Shared& s, Reader r) {
  if (s.count > 0) return Input::Key;
  if (r == Reader::KeysAndMouse && front_mouse_locked(s)) return Input::Mouse;
  return Input::None;
}

void timed_wait_locked(Shared& s, int64_t ms) {
  if (ms < 0) {
    if (pthread_cond_wait(&s.cv, &s.mu) == EOWNERDEAD) pthread_mutex_consistent(&s.mu);
    return;
  }
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_nsec += (ms % 1000) * 1000000;
  ts.tv_sec += ms / 1000 + ts.tv_nsec / 1000000000;
  ts.tv_nsec %= 1000000000;
  if (pthread_cond_timedwait(&s.cv, &s.mu, &ts) == EOWNERDEAD) pthread_mutex_consistent(&s.mu);
}

// One keyboard test by reader `r`: what is waiting, and the waiting key in
// `key`. Moves the headless clock on.
Input poll(Reader r, KeyWord* key) {
  Shared& s = sh();
  end_if_signalled();
  end_if_output_failed();
  end_if_creator_gone();
  bool quit_now = false;
  {
    Lock l(&s);
    pump_locked(s, r);
    Input in = waiting_locked(s, r);
    if (in == Input::Key) *key = s.ring[s.head];
    if (in != Input::None) return in;
    if (is_headless(s)) s.virtual_ms += kPollStepMs;
    quit_now = idle_limit_reached(s) || nobody_types_after_hangup(s);
    if (!quit_now && is_headless(s) && terminal_source(s)) {
      // Someone types on the terminal in real time: let a poll take as long
      // as the virtual clock says it does.
      if (auto k = detail::terminal_key(static_cast<int>(kPollStepMs))) push_locked(s, *k);
      in = waiting_locked(s, r);
      if (in == Input::Key) *key = s.ring[s.head];
      if (in != Input::None) return in;
    }
  }
  if (quit_now) quit(end_code());
  return Input::None;
}

std::optional<KeyWord> poll_key() {
  KeyWord k = 0;
  if (poll(Reader::Keys, &k) == Input::Key) return k;
  return std::nullopt;
}

// Waits for something for reader `r` until clock `end` (-1: for ever). True
// when it is waiting.
bool wait_for_input(int64_t end, Reader r) {
  Shared& s = sh();
  for (;;) {
    end_if_signalled();
    end_if_output_failed();
    end_if_creator_gone();
    bool quit_now = false, hung_up = false, on_terminal = false;
    int64_t real_wait = 0;
    {
      Lock l(&s);
      pump_locked(s, r);
      if (waiting_locked(s, r) != Input::None) return true;
      const int64_t now = clock_ms(s);
      if (script_used_up(s) && (end < 0 || idle_limit_reached(s))) {
        quit_now = true;  // nothing will ever type another key
      } else if (end >= 0 && now >= end) {
        return false;
      } else if (is_headless(s) && !terminal_source(s)) {
        if (!s.script_active) {
          quit_now = true;  // no script and no terminal: nobody can type
        } else {
          // Jump the clock to the next thing that can happen.
          int64_t next = end >= 0 ? end : INT64_MAX;
          if (s.wait_deadline >= 0) next = std::min(next, s.wait_deadline);
          if (script_used_up(s)) next = std::min(next, s.last_key_ms + kIdleLimitMs);
          if (next == INT64_MAX) next = now + kPollStepMs;
          s.virtual_ms = std::max(now, next);
          continue;
        }
      } else {
        // Sleep until a key comes or the next thing that can happen is due:
        // the deadline, the end of a pause of the script, the idle limit.
        int64_t next = end;
        auto sooner = [&next](int64_t t) { next = next < 0 ? t : std::min(next, t); };
        if (s.script_active && s.wait_deadline >= 0) sooner(s.wait_deadline);
        if (script_used_up(s)) sooner(s.last_key_ms + kIdleLimitMs);
        real_wait = next < 0 ? -1 : std::max<int64_t>(1, next - now);
        ++g_key_sleeps;
        on_terminal = terminal_source(s);
        if (!on_terminal) {
          // No window, no script, no terminal, and standard input at its
          // end: nobody can ever type.
          if (!s.window_running && !s.script_active && stdin_at_end()) {
            hung_up = true;
          } else if (!g.key_fd) {
            timed_wait_locked(
                s, std::min(real_wait < 0 ? kUnnoticedWaitMs : real_wait, kUnnoticedWaitMs));
            continue;
          }
        }
        // The buffer is empty: its notice must not stay readable.
        drain(g.key_fd.get());
        if (!g.key_fd && (real_wait < 0 || real_wait > kUnnoticedWaitMs))
          real_wait = kUnnoticedWaitMs;  // a window's key would not wake the terminal wait
      }
    }
    if (hung_up) quit(128 + SIGHUP);
    if (quit_now) quit(end_code());
    // Sleeps on the buffer's notice (a key from the window or another
    // program), this process's wake-up pipe (an ending signal) and the
    // creator (its end), and on the terminal when it types keys.
    const int wakes[] = {g.key_fd.get(), g_wake[0], g.block.creator_fd()};
    if (!on_terminal) {
      pollfd p[3];
      for (int i = 0; i < 3; ++i) p[i] = pollfd{wakes[i], POLLIN, 0};
      poll(p, 3, static_cast<int>(real_wait));
      drain(g_wake[0]);
      continue;
    }
    const int64_t t0 = monotonic_ms();
    const bool typed_for_us = detail::script_typed_into_terminal();
    if (typed_for_us) ++s.terminal_waiting;
    auto k = detail::terminal_key(static_cast<int>(real_wait), wakes);
    drain(g_wake[0]);
    if (typed_for_us) --s.terminal_waiting;
    if (k) push_key(*k);
    if (is_headless(s)) s.virtual_ms += std::max<int64_t>(1, monotonic_ms() - t0);
  }
}

}  // namespace

namespace detail {

void catch_ending_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_DFL) continue;  // the program's own handler (or ignored) stays
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void display_hung_up() {
  on_ending_signal(SIGHUP);
}

std::vector<ProcessStat> process_table() {
  std::vector<ProcessStat> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64], buf[512];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    buf[n] = '\0';
    // "pid (name) state ppid pgrp session tty_nr ...": the name may hold
    // anything, so the fields are counted from its last ')'.
    const char* after = std::strrchr(buf, ')');
    ProcessStat p{static_cast<pid_t>(pid), 0, 0, 0, 0};
    long ppid = 0, pgrp = 0;
    if (!after ||
        std::sscanf(after + 1, " %c %ld %ld %*d %lu", &p.state, &ppid, &pgrp, &p.tty) != 4)
      continue;
    p.ppid = static_cast<pid_t>(ppid);
    p.pgrp = static_cast<pid_t>(pgrp);
    out.push_back(p);
  }
  closedir(proc);
  return out;
}

}  // namespace detail

void child_started(pid_t pid, bool own_session) {
  g_child_group = own_session;
  g_child = pid;
  detail::catch_ending_signals();
  if (const int sig = g_signal.load()) kill(pid, sig);  // came before the command was known
}

void child_ended() {
  g_child = 0;
  end_if_signalled();
}

namespace {

// The processes below `root` (its children, theirs ...) as /proc lists them
// now.
std::vector<pid_t> descendants(pid_t root) {
  const std::vector<detail::ProcessStat> table = detail::process_table();
  std::vector<pid_t> found{root};
  for (size_t i = 0; i < found.size(); ++i)
    for (const auto& p : table)
      if (p.ppid == found[i]) found.push_back(p.pid);
  found.erase(found.begin());
  return found;
}

// An ending signal reaches the command and all it started: a shell running
// a command line waits for its own children, which would otherwise go on
// without it. They are listed before the command ends, while they still
// are its descendants.
void pass_on(pid_t child, int sig) {
  const std::vector<pid_t> below = descendants(child);
  kill(child, sig);
  if (g_child_group) kill(-child, sig);
  for (const pid_t pid : below) kill(pid, sig);
}

}  // namespace

int wait_child(pid_t pid) {
  Fd ended(above_stdio(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))));
  if (ended && g_wake[0] >= 0) {
    g_child_waited = true;
    bool passed = false;
    for (;;) {
      if (const int sig = g_signal.load(); sig && !passed) {
        pass_on(pid, sig);
        passed = true;
      }
      pollfd p[2] = {{ended.get(), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 && errno != EINTR) break;
      if (p[1].revents & POLLIN) drain(g_wake[0]);
      if (p[0].revents & POLLIN) break;
    }
    g_child_waited = false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// --- lifecycle ---------------------------------------------------------------------

namespace detail {
std::atomic<bool> g_ready{false};
}  // namespace detail
using detail::g_ready;

void detail::attach() {
  std::lock_guard<std::mutex> guard(g_init_mu);
  if (g_ready.load()) return;
  read_command_line();
  std::optional<detail::Block> attached;
  if (const char* v = std::getenv("PC_CONSOLE")) attached = detail::attach_block(v);
  g.creator = !attached;
  if (attached) {
    g.block = std::move(*attached);
    g.key_fd = g.block.attach_notice(g.block.get()->key_fd);
    g.change_fd = g.block.attach_notice(g.block.get()->change_fd);
  } else {
    g.block = create(g);
    setenv("PC_CONSOLE", g.block.name().c_str(), 1);
  }
  if (Fd r, w; g_wake[0] < 0 && make_pipe(r, w, O_CLOEXEC | O_NONBLOCK)) {
    g_wake[0] = r.release();  // kept for the life of the process
    g_wake[1] = w.release();
  }
  g.display_tried = false;
  g_quitting = false;
  static bool registered = false;
  if (!registered) {
    std::atexit(at_exit);
    registered = true;
  }
  g_ready.store(true, std::memory_order_release);
  std::vector<std::string_view> fields{g.program};
  for (const auto& a : g.args) fields.push_back(a);
  trace_line("start", fields);
  if (g.creator) detail::text_screen_at_creation();
}

bool is_creator() {
  init();
  return g.creator;
}

namespace detail {
void reset() {
  std::lock_guard<std::mutex> guard(g_init_mu);
  if (!g_ready.load()) return;
  let_go(Ending::Reset, 0);
  if (g_keep_blocks && g.creator) g_kept_block = std::move(g.block);
  g = Local{};
  unsetenv("PC_CONSOLE");
  g_ready.store(false);
}

void set_quit_handler(QuitHandler handler) {
  g_quit_handler = handler;
}

void keep_blocks(bool keep) {
  g_keep_blocks = keep;
  if (!keep) g_kept_block.reset();
}
}  // namespace detail

// --- presentation ---------------------------------------------------------------------

Host host() {
  return static_cast<Host>(sh().host);
}

bool headless() {
  return is_headless(sh());
}

bool open_display() {
  Shared& s = sh();
  if (is_headless(s)) return true;
  if (g.creator && !g.display_tried) {
    g.display_tried = true;
    bool up = false;
    if (s.host == static_cast<uint32_t>(Host::Terminal)) {
      up = detail::start_terminal_host(true);
    } else if (detail::start_window_host()) {
      up = true;
      detail::text_screen_window_opened();
    } else if (const char* d = std::getenv("PC_DISPLAY");
               (!d || !*d) && detail::start_terminal_host(false)) {
      // No window, and the terminal shows sixel images: graphics go there.
      s.host = static_cast<uint32_t>(Host::Terminal);
      up = true;
    }
    s.window_running = up ? 1 : 0;
    if (up) {
      // The host is given back by quit(), as on any ending.
      g_defer_signal = true;
      detail::catch_ending_signals();
    }
  }
  return s.window_running != 0;
}

// --- screen -----------------------------------------------------------------------------

Mode mode() {
  return static_cast<Mode>(sh().mode.load());
}

namespace {

// On the user's own terminal there is no video mode to set, and so nothing
// clears the screen when graphics end, as it did on the PC. Clearing would
// take away what the user had on the terminal (the scrollback too), so a
// line the suite's programs left open is ended instead: what comes next (a
// command's output, the shell's prompt) starts on a line of its own. The
// text cursor follows everything the programs write (dos console output),
// so column 0 means the line is already ended.
void end_open_line() {
  if (own_terminal() || isatty(STDOUT_FILENO) != 1) return;
  if (sh().cursor_col == 0) return;
  std::fflush(stdout);
  text_write("\n");
  const ssize_t w = ::write(STDOUT_FILENO, "\n", 1);
  (void)w;
}

}  // namespace

void set_mode(Mode m) {
  Shared& s = sh();
  if (m == Mode::Text && s.mode == static_cast<uint32_t>(Mode::Graphics)) end_open_line();
  if (m == Mode::Graphics && s.mode != static_cast<uint32_t>(Mode::Graphics)) {
    s.mode_before = s.mode.load();
    ++s.graphics_entries;
  }
  s.mode = static_cast<uint32_t>(m);
  changed();
  // What the program writes next must reach the screen of the new mode.
  if (s.host == static_cast<uint32_t>(Host::Terminal) && s.window_running)
    detail::terminal_host_follow_mode();
}

Mode mode_before_graphics() {
  return static_cast<Mode>(sh().mode_before.load());
}

std::span<uint8_t> page(int n) {
  if (n < 0 || n >= kPages) return {};
  return {sh().pages[n], static_cast<size_t>(kPageBytes)};
}

void clear_page(int n) {
  detail::zero_block(page(n));
}

int visual_page() {
  return sh().visual_page;
}

void set_visual_page(int n) {
  if (n < 0 || n >= kPages) return;
  sh().visual_page = n;
  changed();
}

void changed() {
  Shared& s = sh();
  ++s.generation;
  // Wakes the window host, once for all the changes it has not seen yet.
  if (s.host_asleep.load() && s.host_asleep.exchange(0)) notify(g.change_fd.get());
}

uint64_t generation() {
  return sh().generation.load();
}

std::span<Cell> text() {
  return {sh().text, static_cast<size_t>(kTextRows * kTextCols)};
}

void set_cursor(int col, int row) {
  Shared& s = sh();
  s.cursor_col = std::clamp(col, 0, kTextCols - 1);
  s.cursor_row = std::clamp(row, 0, kTextRows - 1);
}

int cursor_col() {
  return sh().cursor_col;
}
int cursor_row() {
  return sh().cursor_row;
}

void text_write(std::string_view bytes) {
  Shared& s = sh();
  if (own_terminal()) return;  // the bytes reach the text screen through the terminal
  // The cursor lives in shared memory: never trust it as an index.
  int col = std::clamp<int>(s.cursor_col, 0, kTextCols - 1);
  int row = std::clamp<int>(s.cursor_row, 0, kTextRows - 1);
  const auto chars = text_chars();  // the cells' Unicode, moved and cleared with them
  auto scroll_if_needed = [&] {
    if (row < kTextRows) return;
    std::memmove(s.text, s.text + kTextCols, sizeof(Cell) * kTextCols * (kTextRows - 1));
    std::copy(chars.begin() + kTextCols, chars.end(), chars.begin());
    for (int c = 0; c < kTextCols; ++c) {
      s.text[(kTextRows - 1) * kTextCols + c] = Cell{' ', kTextAttr};
      chars[size_t((kTextRows - 1) * kTextCols + c)] = {};
    }
    row = kTextRows - 1;
  };
  auto put = [&](uint8_t glyph, char32_t u) {
    const size_t at = size_t(row * kTextCols + col);
    s.text[at] = Cell{glyph, kTextAttr};
    chars[at] = u ? CellText{{u}, glyph} : CellText{};
    if (++col >= kTextCols) {
      col = 0;
      ++row;
      scroll_if_needed();
    }
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto ch = static_cast<uint8_t>(bytes[i]);
    // Programs write UTF-8: a whole multi-byte character takes its cells, in
    // its code page 437 glyph or the replacement glyph, and keeps its
    // Unicode for the text snapshots. Any other byte is a code page 437 one.
    if (ch >= 0xC2) {
      const Utf8Char u = utf8_at(bytes, i);
      if (u.len > 1) {
        i += u.len - 1;
        const int b = unicode_to_cp437(u.ch);
        const uint8_t glyph = b < 0 ? kReplacementGlyph : static_cast<uint8_t>(b);
        const int cells = char_cells(u.ch);
        if (cells == 0) {  // a mark: on the letter before it when they make one
          const size_t prev = size_t(row * kTextCols + col) - (col > 0 ? 1 : 0);
          const char32_t made = col > 0 ? compose(cp437_to_unicode(s.text[prev].ch), u.ch) : 0;
          const int mb = made ? unicode_to_cp437(made) : -1;
          if (mb >= 0 && !cell_text(int(prev), s.text[prev])) {
            s.text[prev].ch = static_cast<uint8_t>(mb);
            chars[prev] = CellText{{made}, static_cast<uint8_t>(mb)};
          }
          continue;
        }
        if (cells == 2 && col == kTextCols - 1) put(' ', 0);  // not begun in the last column
        put(glyph, u.ch);
        if (cells == 2) put(' ', kRightHalf);
        continue;
      }
    }
    switch (ch) {
      case '\r':
        col = 0;
        break;
      case '\n':  // the run time's text mode writes CR LF for LF
        col = 0;
        ++row;
        scroll_if_needed();
        break;
      case '\b':
        if (col > 0) --col;
        break;
      case '\t':
        col = (col / 8 + 1) * 8;
        if (col >= kTextCols) {
          col = 0;
          ++row;
          scroll_if_needed();
        }
        break;
      case 7:
        break;  // bell
      default:
        put(ch, 0);
    }
  }
  s.cursor_col = col;
  s.cursor_row = row;
  changed();
}

// --- keyboard -----------------------------------------------------------------------------

void push_key(KeyWord k) {
  Shared& s = sh();
  Lock l(&s);
  push_locked(s, k);
}

bool key_waiting() {
  return poll_key().has_value();
}

std::optional<KeyWord> peek_key() {
  return poll_key();
}

KeyWord read_key() {
  Shared& s = sh();
  for (;;) {
    wait_for_input(-1, Reader::Keys);
    Lock l(&s);
    if (s.count > 0) return take_locked(s);
  }
}

bool wait_key(int ms) {
  return wait_for_input(now_ms() + std::max(ms, 0), Reader::Keys);
}

void release_terminal() {
  detail::terminal_restore();
}

// --- mouse ---------------------------------------------------------------------------------

void push_mouse(MouseEvent e) {
  Shared& s = sh();
  Lock l(&s);
  push_mouse_locked(s, e);
}

Input input_waiting() {
  KeyWord k = 0;
  return poll(Reader::KeysAndMouse, &k);
}

std::optional<MouseEvent> peek_mouse() {
  Shared& s = sh();
  Lock l(&s);
  return front_mouse_locked(s);
}

std::optional<MouseEvent> take_mouse() {
  Shared& s = sh();
  Lock l(&s);
  auto e = front_mouse_locked(s);
  if (!e) return std::nullopt;
  s.mouse_head = mouse_slot(s, 1);
  --s.mouse_count;
  s.last_key_ms = clock_ms(s);
  if (e->at != MousePoint{}) s.taken = e->at;
  return e;
}

void drop_mouse() {
  Shared& s = sh();
  Lock l(&s);
  s.mouse_head = 0;
  s.mouse_count = 0;
  s.taken = s.pointer;
}

std::optional<MousePoint> pointer() {
  Shared& s = sh();
  Lock l(&s);
  if (s.taken.x < 0 && s.taken.y < 0) return std::nullopt;
  return s.taken;
}

bool wait_input(int ms) {
  return wait_for_input(ms < 0 ? -1 : now_ms() + ms, Reader::KeysAndMouse);
}

// --- clock ----------------------------------------------------------------------------------

int64_t now_ms() {
  return clock_ms(sh());
}

int next_second_ms() {
  Shared& s = sh();
  if (is_headless(s)) return static_cast<int>(1000 - s.virtual_ms.load() % 1000);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int>((1000000000L - ts.tv_nsec + 999999) / 1000000);
}

void sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  Shared& s = sh();
  if (is_headless(s)) {
    s.virtual_ms += ms;
    return;
  }
  // On the wake-up pipe, so that an ending signal caught on another thread
  // ends the program at once.
  const int64_t end = monotonic_ms() + ms;
  for (;;) {
    end_if_signalled();
    const int64_t left = end - monotonic_ms();
    if (left <= 0) return;
    if (g_wake[0] >= 0) {
      pollfd p{g_wake[0], POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
      drain(g_wake[0]);
    } else {
      const int64_t step = std::min(left, kRealWaitMs);
      timespec ts{0, static_cast<long>(step) * 1000000};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
    }
  }
}

std::time_t wall_time() {
  Shared& s = sh();
  if (is_headless(s)) return static_cast<std::time_t>(s.start_wall + s.virtual_ms.load() / 1000);
  return std::time(nullptr);
}

// --- trace and snapshots ----------------------------------------------------------------------

void trace(std::string_view kind, std::initializer_list<std::string_view> fields) {
  init();
  trace_line(kind, std::vector<std::string_view>(fields));
}

bool tracing() {
  const char* path = std::getenv("PC_TRACE");
  return path && *path;
}

void snapshot() {
  Shared& s = sh();
  const char* dir = std::getenv("PC_SNAPSHOTS");
  if (!dir || !*dir || s.output_failed) return;
  if (g.creator) detail::text_screen_settle();
  const unsigned n = ++s.snapshot_count;
  std::string error;
  const std::string path = detail::write_snapshot(dir, n, error);
  if (!path.empty()) {
    trace_line("snapshot", {path});
  } else if (!(s.output_failed.fetch_or(kSnapshotFailed) & kSnapshotFailed)) {
    std::fprintf(stderr, "PC_SNAPSHOTS: %s\n", error.c_str());
  }
}

void quit(int code) {
  if (g_quitting.exchange(true)) std::_Exit(code);
  init();
  const std::string c = std::to_string(code);
  trace_line("exit", {g.program, c});
  if (g.creator) end_open_line();  // the shell's prompt on a line of its own
  code = let_go(Ending::Quit, code);
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_quit_handler) g_quit_handler(code);
  std::exit(code);
}

namespace detail {

int type_script_step(void (*type)(KeyWord)) {
  Shared& s = sh();
  Lock l(&s);
  if (!s.script_active || s.script_pos >= s.script_len) return -1;
  const RawItem& it = s.script[s.script_pos];
  const int64_t now = clock_ms(s);
  if (it.is_wait) {
    if (s.wait_deadline < 0) s.wait_deadline = now + it.wait_ms;
    if (now < s.wait_deadline) {
      if (is_headless(s)) s.virtual_ms = s.wait_deadline;  // nobody else moves the clock on
      return 0;
    }
    s.wait_deadline = -1;
    ++s.script_pos;
    return 1;
  }
  snapshot();  // the screen the script's user sees before typing
  if (it.mouse_kind == static_cast<uint8_t>(MouseKind::None))
    type(it.key);
  else if (known_kind(it.mouse_kind))
    pass_mouse_locked(s, script_mouse_event(it));  // text programs read keys only
  ++s.script_pos;
  s.last_key_ms = now;
  return 1;
}

Mode terminal_shown() {
  return static_cast<Mode>(sh().terminal_shown.load());
}

void set_terminal_shown(Mode m) {
  sh().terminal_shown = static_cast<uint32_t>(m);
}

int terminal_waiters() {
  return sh().terminal_waiting.load();
}

bool script_set() {
  Shared& s = sh();
  Lock l(&s);
  return s.script_active != 0;
}

uint32_t graphics_entries() {
  return sh().graphics_entries.load();
}

uint64_t key_wait_sleeps() {
  return g_key_sleeps.load();
}

int host_change_fd() {
  init();
  return g.change_fd.get();
}

void host_asleep() {
  sh().host_asleep = 1;
}

void host_wake() {
  notify(g.change_fd.get());
}

bool script_finished() {
  Shared& s = sh();
  Lock l(&s);
  return script_used_up(s);
}

bool script_typed_into_terminal() {
  return !g.creator && own_terminal() && mode() == Mode::Text;
}

std::string trace_escape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::time_t> parse_clock(std::string_view text) {
  int v[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  const char seps[6] = {'-', '-', ' ', ':', ':', '\0'};
  size_t i = 0;
  for (int f = 0; f < 6; ++f) {
    if (i + widths[f] > text.size()) return std::nullopt;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + i + widths[f], v[f]);
    if (ec != std::errc() || p != text.data() + i + widths[f]) return std::nullopt;
    i += widths[f];
    if (seps[f]) {
      if (i >= text.size() || text[i] != seps[f]) return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = v[0] - 1900;
  tm.tm_mon = v[1] - 1;
  tm.tm_mday = v[2];
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

}  // namespace detail

}  // namespace console
