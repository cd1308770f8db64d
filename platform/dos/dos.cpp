// DOS and run-time services over the shared console and Linux: environment,
// programs, console output, keyboard, time, machine and random numbers.
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/console/fd.h"

namespace dos {

namespace {

// The C run time's one pushed-back character and the scan code of an
// extended key that getch has announced with a 0: both per program.
int g_unget = -1;
int g_pending_scan = -1;

uint32_t g_rand_state = 1;

int wait_status(pid_t pid) {
  const int status = console::wait_child(pid);
  if (status < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Ignores SIGINT and SIGQUIT while a child runs, as system() does: the child
// takes them. A child on the console's own terminal leads a session of its
// own, so Ctrl+C there never reaches this program, and a SIGINT that does is
// an ending signal like SIGTERM (see console::child_started).
class IgnoreInterrupts {
 public:
  explicit IgnoreInterrupts(bool own_session) : own_session_(own_session) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, own_session ? nullptr : &ign, &int_);
    sigaction(SIGQUIT, &ign, &quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &int_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;
  // Forks the child: in it the interrupts as the program had them and the
  // terminal adopted, and 0 returned; here its pid, -1 when none started.
  pid_t fork_child() const {
    const pid_t pid = fork();
    if (pid == 0) {
      sigaction(SIGINT, &int_, nullptr);
      sigaction(SIGQUIT, &quit_, nullptr);
      console::adopt_terminal(own_session_);
    }
    return pid;
  }

 private:
  bool own_session_;
  struct sigaction int_ {};
  struct sigaction quit_ {};
};

// Before another program runs on this console and terminal.
void hand_over() {
  console::init();  // the child must find the console in PC_CONSOLE
  console::release_terminal();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

// --- environment -----------------------------------------------------------------

const char* getenv(const char* name) {
  return std::getenv(name);
}

int putenv(std::string_view assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) return -1;
  const std::string name(assignment.substr(0, eq));
  const std::string value(assignment.substr(eq + 1));
  return setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : -1;
}

// --- programs ---------------------------------------------------------------------

int system(const char* command) {
  if (!command) return 1;  // a command interpreter is there
  hand_over();
  const bool own = console::own_terminal();
  IgnoreInterrupts guard(own);
  const pid_t pid = guard.fork_child();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  console::child_started(pid, own);
  const int status = wait_status(pid);
  console::child_ended();
  return status;
}

int spawnlp(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  hand_over();
  const bool own = console::own_terminal();
  // The child writes errno here when the program cannot be run; a
  // successful exec closes its end, so the read ends with nothing.
  console::Fd exec_failed, exec_failed_out;
  if (!console::make_pipe(exec_failed, exec_failed_out, O_CLOEXEC)) return -1;
  IgnoreInterrupts guard(own);
  const pid_t pid = guard.fork_child();
  if (pid < 0) return -1;
  if (pid == 0) {
    execvp(program.c_str(), argv.data());
    const int err = errno;
    const ssize_t w = write(exec_failed_out.get(), &err, sizeof err);
    (void)w;
    _exit(127);
  }
  exec_failed_out.reset();
  console::child_started(pid, own);
  int err = 0;
  ssize_t n;
  while ((n = ::read(exec_failed.get(), &err, sizeof err)) < 0 && errno == EINTR) {
  }
  const int status = wait_status(pid);
  console::child_ended();
  if (n == static_cast<ssize_t>(sizeof err)) return -1;  // exec failed
  return status;
}

void exit(int code) {
  console::quit(code);
}

// --- console output -------------------------------------------------------------------

int vprintf(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return n;
  std::string text;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    text.resize(static_cast<size_t>(n));
  }
  console::text_write(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);  // DOS console output was unbuffered
  return n;
}

int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = dos::vprintf(fmt, ap);
  va_end(ap);
  return n;
}

void clrscr() {
  for (auto& c : console::text()) c = console::Cell{' ', 0x07};
  console::set_cursor(0, 0);
  console::changed();
  if ((!console::headless() || console::own_terminal()) && isatty(STDOUT_FILENO)) {
    std::fflush(stdout);
    static const char kClear[] = "\033[H\033[2J";
    const ssize_t w = ::write(STDOUT_FILENO, kClear, sizeof kClear - 1);
    (void)w;
  }
}

void textmode_last() {
  console::set_mode(console::mode_before_graphics());
}

bool in_graphics() {
  return console::mode() == console::Mode::Graphics;
}

// --- keyboard ---------------------------------------------------------------------------

int kbhit() {
  if (g_unget >= 0 || g_pending_scan >= 0) return 1;
  return console::key_waiting() ? 1 : 0;
}

int kbwait(unsigned ms) {
  // A key held back here is waiting already; asking the console first would
  // cost a poll of the virtual clock.
  if (g_unget >= 0 || g_pending_scan >= 0) return 1;
  return console::wait_key(static_cast<int>(ms)) ? 1 : 0;
}

int getch() {
  if (g_unget >= 0) {
    const int c = g_unget;
    g_unget = -1;
    return c;
  }
  if (g_pending_scan >= 0) {
    const int c = g_pending_scan;
    g_pending_scan = -1;
    return c;
  }
  const console::KeyWord k = console::read_key();
  const int ch = k & 0xFF;
  if (ch == 0) g_pending_scan = k >> 8;
  return ch;
}

int ungetch(int ch) {
  if (g_unget >= 0 || ch == EOF) return EOF;
  g_unget = ch & 0xFF;
  return g_unget;
}

int bioskey(int cmd) {
  switch (cmd) {
    case 0:
      return console::read_key();
    case 1: {
      auto k = console::peek_key();
      return k ? *k : 0;
    }
    default:
      return 0;
  }
}

// --- mouse ---------------------------------------------------------------------------------

int inputhit() {
  if (g_unget >= 0 || g_pending_scan >= 0) return 1;
  switch (console::input_waiting()) {
    case console::Input::Key:
      return 1;
    case console::Input::Mouse:
      return 2;
    default:
      return 0;
  }
}

std::optional<MouseEvent> mouse_read() {
  return console::take_mouse();
}

std::optional<MouseEvent> mouse_peek() {
  return console::peek_mouse();
}

void mouse_flush() {
  console::drop_mouse();
}

std::optional<MousePoint> mouse_pointer() {
  return console::pointer();
}

bool input_wait(int ms) {
  if (g_unget >= 0 || g_pending_scan >= 0) return true;
  return console::wait_input(ms);
}

int getch_or_click() {
  for (;;) {
    input_wait(-1);
    const int what = inputhit();
    if (what == 1) {
      if (getch() == 0) getch();
      return 1;
    }
    if (what == 2) {
      const auto e = mouse_read();
      if (e && console::is_click(e->kind)) return 2;
    }
  }
}

// --- time ---------------------------------------------------------------------------------

void delay(unsigned ms) {
  console::sleep_ms(ms);
}

int next_second_ms() {
  return console::next_second_ms();
}

std::time_t time() {
  return console::wall_time();
}

std::tm localtime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string asctime(const std::tm& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = t.tm_wday >= 0 && t.tm_wday < 7 ? kDays[t.tm_wday] : "???";
  const char* mon = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[t.tm_mon] : "???";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day, mon, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec, 1900 + t.tm_year);
  return buf;
}

// --- machine ---------------------------------------------------------------------------------

uint64_t farcoreleft() {
  // Headless runs may fix the figure (PC_FREEMEM, bytes), as PC_CLOCK fixes
  // the clock, so that two runs of one script draw the same screens.
  if (const char* fixed = std::getenv("PC_FREEMEM"); fixed && *fixed && console::headless()) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(fixed, &end, 10);
    if (*fixed < '0' || *fixed > '9' || *end || errno == ERANGE) {
      std::fprintf(stderr, "PC_FREEMEM=%s: expected a number of bytes\n", fixed);
      std::exit(2);
    }
    return v;
  }
  // Read with the system's calls: a file stream would set up the C++ locale
  // at every start of VELM for this one line.
  if (const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buf[8192];
    size_t len = 0;
    for (ssize_t n;
         len < sizeof buf - 1 && (n = ::read(fd, buf + len, sizeof buf - 1 - len)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      len += static_cast<size_t>(n);
    }
    ::close(fd);
    buf[len] = '\0';
    constexpr char kKey[] = "\nMemAvailable:";
    if (const char* at = std::strstr(buf, kKey)) {
      char* end = nullptr;
      const unsigned long long kb = std::strtoull(at + sizeof kKey - 1, &end, 10);
      if (end != at + sizeof kKey - 1) return static_cast<uint64_t>(kb) * 1024;
    }
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

// --- random numbers ---------------------------------------------------------------------------

int rand() {
  g_rand_state = g_rand_state * 22695477u + 1u;
  return static_cast<int>((g_rand_state >> 16) & 0x7FFF);
}

void srand_reset() {
  g_rand_state = 1;
}

void reset_program_state() {
  g_unget = -1;
  g_pending_scan = -1;
  srand_reset();
}

int32_t R(int32_t k) {
  // The product wraps in 32 bits as the original's long arithmetic did.
  const auto product =
      static_cast<int32_t>(static_cast<uint32_t>(rand()) * static_cast<uint32_t>(k));
  return product / 32768;
}

}  // namespace dos
