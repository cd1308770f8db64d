// The terminal display host: shows the visual graphics page in the terminal
// the program was started on, as sixel images, from a thread of the process
// that created the console (so a program it starts, the screen saver, draws
// into the same picture).
//
// In graphics mode the terminal shows its alternate screen with the cursor
// hidden and the page at the top left; each frame sends only the bands of
// six pixel rows that changed since the last one, the others left
// transparent. In text mode the normal screen is back with its cursor, for
// the commands to write on. Frames are coalesced as in the window: at most
// one every 16 ms, none while nothing changes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/console/sixel.h"

namespace console::detail {

namespace {

constexpr int kFrameMs = 16;
constexpr int kProbeTimeoutMs = 1000;  // a terminal that says nothing this long shows no sixels
constexpr int kFollowLimitMs = 2000;   // a program waits this long for the host to follow its mode
constexpr size_t kChunk = 4096;        // bytes written at a time, so that a stop cuts no image
constexpr int kStopWaitMs = 200;       // how long Ctrl+Z waits for a chunk on its way
constexpr int kResizeLookMs = 250;     // how often a host with nothing to draw looks at the size
// Ask the size first: terminals answer in order, so the attributes reply
// that ends the wait comes last.
constexpr std::string_view kProbe = "\x1b[14t\x1b[c";
// Graphics: the alternate screen, cursor hidden, cleared.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
// Text: the image cleared, the normal screen and its cursor back. The string
// terminator first ends an image cut off by a signal.
constexpr std::string_view kLeave = "\x1b\\\x1b[H\x1b[2J\x1b[?1049l\x1b[?25h";

struct Host {
  std::mutex mu;                     // guards everything below but the atomics
  std::condition_variable cv;        // signalled when the host is asked to stop
  std::thread thread;                // sends the frames
  bool stop = false;                 // asked to end
  pid_t pid = 0;                     // the process whose thread runs the host (not a forked child)
  int fd = -1;                       // the terminal, for writing
  std::atomic<bool> running{false};  // started and not stopped yet
  std::atomic<bool> graphics_shown{false};  // the alternate screen shows the page
  // Job control: `stopped` from Ctrl+Z to the continue, when nothing is
  // written; `writing` while a chunk is on its way.
  std::atomic<bool> stopped{false};
  std::atomic<bool> writing{false};
  TerminalReply reply;                    // what the terminal said at the start
  SixelLayout layout;                     // the page's place and scale on the terminal
  bool full = true;                       // the next frame sends every band
  std::vector<uint8_t> sent;              // the page as last sent
  std::vector<uint8_t> now;               // the page being sent
  std::vector<uint8_t> changed;           // bands of the frame being sent (1: changed)
  uint64_t sent_generation = 0;           // generation() of the page as last sent
  std::unique_ptr<SixelEncoder> encoder;  // libsixel's, made once
};

Host h;

// Writes all of `bytes`; false when the terminal is gone.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

// Writes `bytes` to the terminal a chunk at a time; false, and the rest left
// out, when the program is stopped meanwhile (the whole picture comes again
// when it goes on) or the terminal is gone.
bool send(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view chunk = bytes.substr(0, kChunk);
    h.writing = true;
    if (h.stopped) {
      h.writing = false;
      return false;
    }
    const bool ok = write_all(h.fd, chunk);
    h.writing = false;
    if (!ok) return false;
    bytes.remove_prefix(chunk.size());
  }
  return true;
}

SixelLayout current_layout() {
  winsize ws{};
  int w = h.reply.width_px, ht = h.reply.height_px, rows = 0;
  if (ioctl(h.fd, TIOCGWINSZ, &ws) == 0) {
    rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      w = ws.ws_xpixel;
      ht = ws.ws_ypixel;
    }
  }
  return sixel_layout(w, ht, rows);
}

bool same(const SixelLayout& a, const SixelLayout& b) {
  return a.scale == b.scale && a.rows == b.rows;
}

// Sends what changed on the visual page since the last frame. Lock held.
void send_frame_locked() {
  const SixelLayout layout = current_layout();
  if (!same(layout, h.layout)) {
    h.layout = layout;
    h.full = true;
    send("\x1b[H\x1b[2J");  // a smaller picture leaves nothing behind
  }
  const auto page = console::page(visual_page());
  std::memcpy(h.now.data(), page.data(), h.now.size());
  const bool any =
      changed_bands(h.full ? std::span<const uint8_t>() : h.sent, h.now, h.layout, h.changed);
  h.full = false;
  if (!any) return;
  std::string image = "\x1b[H" + h.encoder->encode(h.now, h.layout, h.changed);
  send(image);
  h.sent.swap(h.now);
}

// Brings the terminal to the console's mode and, in graphics, to its page.
void present_locked() {
  const Mode m = mode();
  if (m == Mode::Graphics && !h.graphics_shown) {
    // Shown before it is sent: a Ctrl+Z meanwhile then gives the normal
    // screen back rather than leave the alternate one to the shell.
    h.graphics_shown = true;
    if (!send(kEnter)) h.graphics_shown = false;
    h.full = true;
    h.layout = current_layout();
    h.sent_generation = generation() - 1;  // the whole page on the next frame
  } else if (m != Mode::Graphics && h.graphics_shown) {
    send(kLeave);
    h.graphics_shown = false;
  }
  set_terminal_shown(m);
}

// Sleeps until the screen changes (the console's change notice), the host
// is asked to stop, or a while has passed in which the terminal may have
// been resized. Lock held on entry and return, not while asleep.
void sleep_for_change(std::unique_lock<std::mutex>& l, uint64_t looked_at) {
  const int fd = host_change_fd();
  if (fd < 0) {  // no notice: look every frame
    h.cv.wait_for(l, std::chrono::milliseconds(kFrameMs));
    return;
  }
  // Asks for the next change first, then looks whether one came already.
  host_asleep();
  if (generation() != looked_at || h.stop) return;
  l.unlock();
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, kResizeLookMs) < 0 && errno == EINTR) {
  }
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  l.lock();
}

void run() {
  // Signals are taken by the program's own thread, never in the middle of
  // an image written here.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGQUIT})
    sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::unique_lock<std::mutex> l(h.mu);
  uint64_t looked_at = generation();
  auto last_frame = std::chrono::steady_clock::now();
  while (!h.stop) {
    sleep_for_change(l, looked_at);
    if (h.stop) break;
    if (h.stopped) continue;
    // At most one frame every kFrameMs: changes coming faster are merged.
    const auto due = last_frame + std::chrono::milliseconds(kFrameMs);
    if (std::chrono::steady_clock::now() < due) {
      h.cv.wait_until(l, due);
      if (h.stop) break;
    }
    looked_at = generation();
    present_locked();
    if (!h.graphics_shown) continue;
    // A resized terminal gets the picture at its new scale without waiting
    // for the screen to change.
    if (looked_at == h.sent_generation && same(current_layout(), h.layout)) continue;
    h.sent_generation = looked_at;
    send_frame_locked();
    last_frame = std::chrono::steady_clock::now();
  }
}

// True when standard input and output are one terminal.
bool on_a_terminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace

TerminalReply probe_terminal(int timeout_ms) {
  TerminalReply r;
  if (!on_a_terminal()) return r;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return r;
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  std::string got;
  if (write_all(STDOUT_FILENO, kProbe)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!r.answered) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int n = poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !(p.revents & POLLIN)) break;
      char buf[256];
      const ssize_t got_n = read(STDIN_FILENO, buf, sizeof buf);
      if (got_n <= 0) break;
      got.append(buf, static_cast<size_t>(got_n));
      r = parse_terminal_replies(got);
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return r;
}

bool start_terminal_host(bool asked) {
  if (h.running) return true;
  const char* why = nullptr;
  if (!on_a_terminal()) {
    why = "standard input and output are no terminal";
  } else {
    h.reply = probe_terminal(kProbeTimeoutMs);
    if (!asked && !h.reply.sixel) {
      std::fprintf(stderr,
                   "No window can be opened, and this terminal %s sixel images. "
                   "PC_DISPLAY=terminal draws in it anyway.\n",
                   h.reply.answered ? "does not announce" : "did not say whether it shows");
      return false;
    }
  }
  if (why) {
    if (asked) std::fprintf(stderr, "PC_DISPLAY=terminal: %s\n", why);
    return false;
  }
  if (!sixel_available()) return false;  // says why
  h.fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (h.fd < 0) return false;
  h.encoder = std::make_unique<SixelEncoder>();
  h.sent.assign(kPageBytes, 0);
  h.now.assign(kPageBytes, 0);
  h.stop = false;
  h.pid = getpid();
  h.running = true;
  {
    std::lock_guard<std::mutex> l(h.mu);
    present_locked();
  }
  h.thread = std::thread(run);
  return true;
}

void stop_terminal_host() {
  if (!h.running || getpid() != h.pid) return;
  {
    std::lock_guard<std::mutex> l(h.mu);
    h.stop = true;
  }
  h.cv.notify_all();
  host_wake();
  h.thread.join();
  if (h.graphics_shown) send(kLeave);
  h.graphics_shown = false;
  close(h.fd);
  h.fd = -1;
  h.encoder.reset();
  h.running = false;
}

void terminal_host_follow_mode() {
  const Mode m = mode();
  if (h.running && getpid() == h.pid) {
    std::lock_guard<std::mutex> l(h.mu);
    present_locked();
  } else {
    // Another program of the console: the creator's host follows within a
    // frame; what this program writes next must land on the screen it shows.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFollowLimitMs);
    while (terminal_shown() != m && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // In graphics the keys are this program's from now on: typed ahead they
  // wait for its key reads instead of showing over the picture.
  if (m == Mode::Graphics) terminal_take();
}

void terminal_host_restore_now() {
  if (h.fd >= 0 && h.graphics_shown.exchange(false)) {
    const ssize_t w = write(h.fd, kLeave.data(), kLeave.size());
    (void)w;
  }
}

void terminal_host_stop() {
  if (!h.running || getpid() != h.pid) return;
  h.stopped = true;
  // The chunk on its way goes out whole first (bounded: a terminal that
  // takes nothing, after Ctrl+S, is not waited for).
  for (int i = 0; i < kStopWaitMs && h.writing; ++i) {
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
  }
  terminal_host_restore_now();
}

void terminal_host_continue() {
  // The host sees graphics not shown and sends the whole picture again.
  h.stopped = false;
  if (h.running && getpid() == h.pid) host_wake();
}

}  // namespace console::detail
