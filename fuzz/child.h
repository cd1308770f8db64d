// Runs one fuzz input's program run in a forked child. The programs end
// through exit() and keep their state in module variables, so each run gets a
// fresh process: a fork server started with the fuzzer forks a child per
// input, which takes the input, runs the program's main in process and ends.
// A child that dies by a signal (a sanitizer report, a failed check, its
// time limit) fails the fuzzing run.
//
// The child's coverage comes back to the fuzzer: libFuzzer reads the edge
// counters of its own process, so the child copies its counters into a
// shared page on every way out and the fuzzer adds them to its own once the
// run has ended. libFuzzer then sees the program's edges as if it had run in
// process.
#pragma once

#include <fcntl.h>
#include <locale.h>
#include <malloc.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <string>

// The inline 8-bit counters of -fsanitize=fuzzer, bounded by the linker.
extern "C" uint8_t __start___sancov_cntrs[] __attribute__((visibility("hidden")));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((visibility("hidden")));
extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);
// Present in a source-coverage build (scripts/fuzz.sh --report): the child
// ends through _exit, past the exit handler that would write its profile.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

namespace fuzz {

// A private directory for this fuzzing process's files. A small process
// forked with it removes it once every holder of its pipe is gone, so it goes
// however the fuzzer ends: at the end of the run, on a crash report, or
// killed by a signal. It lives in memory where the system offers that
// (/dev/shm): on a disk's file system, truncating the input's files for
// every run cost a tenth of a run in the journal.
inline const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    tmpl += "/pc-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl.data());
    if (!d) std::abort();
    std::filesystem::path p = d;
    int alive[2];
    if (pipe(alive) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t reaper = fork();
    if (reaper < 0) std::abort();
    if (reaper == 0) {
      // Own process group: a Ctrl+C at the fuzzer's terminal ends the fuzzer,
      // and this process then still cleans up.
      setpgid(0, 0);
      signal(SIGINT, SIG_IGN);
      signal(SIGTERM, SIG_IGN);
      close(alive[1]);
      char byte;
      ssize_t n;
      while ((n = read(alive[0], &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
      }
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
      _exit(0);
    }
    close(alive[0]);  // the write end stays open, in this process and its children
    return p;
  }();
  return dir;
}

namespace detail {

inline uint8_t* g_shared_counters = nullptr;

// With only the instrumentation's own weak references to the counter bounds,
// the linker left them at nothing in the program targets and libFuzzer saw no
// counters at all; the strong references above make it define them. The
// range is handed over here once more for good measure (libFuzzer ignores a
// range it already has).
[[maybe_unused]] inline const bool g_counters_registered = [] {
  __sanitizer_cov_8bit_counters_init(__start___sancov_cntrs, __stop___sancov_cntrs);
  return true;
}();

inline size_t counter_bytes() {
  return size_t(__stop___sancov_cntrs - __start___sancov_cntrs);
}

// The loops over every counter run twice per input: built without coverage
// hooks and sanitizer checks, which would cost them a check per byte.
#define PC_FUZZ_PLAIN __attribute__((no_sanitize("coverage", "undefined")))

// The console's shared memory. Each child created its console afresh, and
// every page of it the program then touched was a page the kernel had to
// find and clear (a page of shared memory most dearly); a screen is 75
// pages. So the server keeps one console memfd whose pages stay, clears it
// while no child runs, and hands each child a duplicate of it for the first
// console the child creates (memfd_create below); a console the program's
// own children create is theirs. The child then maps those pages sixteen to
// a fault as it reads them, and the device's clearing of a page that reads
// as zeros writes nothing.
inline int g_console_fd = -1;          // the server's, made when it starts
inline bool g_console_wanted = false;  // in a child of the server that has not had it yet
inline uint8_t* g_console_map = nullptr;
inline size_t g_console_mapped = 0;

// In the server, between children: the console memory back to zeros.
PC_FUZZ_PLAIN inline void clear_console() {
  struct stat st {};
  if (g_console_fd < 0 || fstat(g_console_fd, &st) != 0 || st.st_size <= 0) return;
  const size_t size = size_t(st.st_size);
  if (size > g_console_mapped) {
    if (g_console_map) munmap(g_console_map, g_console_mapped);
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, g_console_fd, 0);
    if (m == MAP_FAILED) _exit(70);
    g_console_map = static_cast<uint8_t*>(m);
    g_console_mapped = size;
  }
  std::memset(g_console_map, 0, size);
}

// Adds the child's counts to the fuzzer's, saturating at 255.
PC_FUZZ_PLAIN inline void add_counters(uint8_t* to, const uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned sum = unsigned(to[i]) + from[i];
    to[i] = uint8_t(sum > 255 ? 255 : sum);
  }
}

// In the child: hands its counters to the parent (async-signal-safe), and
// in a source-coverage build writes its profile.
inline void send_counters() {
  if (__llvm_profile_write_file) __llvm_profile_write_file();
  const size_t n = counter_bytes();
  if (g_shared_counters && n) std::memcpy(g_shared_counters, __start___sancov_cntrs, n);
}

inline void on_alarm(int sig) {
  send_counters();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace detail

// The environment of a headless run typing `keys`; every other console
// setting is cleared so that nothing of the fuzzer's own environment leaks in.
// The free memory the programs see is fixed, as the clock is: a run then
// draws the same screen on every machine and at every moment (and reads no
// /proc/meminfo).
inline void headless_env(const std::string& keys) {
  for (const char* name : {"PC_CONSOLE", "PC_SNAPSHOTS", "PC_TRACE", "PC_CLOCK"}) unsetenv(name);
  setenv("PC_DISPLAY", "headless", 1);
  setenv("PC_FREEMEM", "16777216", 1);
  // The key script goes through one buffer of ours: the C library keeps
  // every value setenv was ever given, and runs in process would each have
  // left one behind.
  static char keys_var[8192];
  const int n = std::snprintf(keys_var, sizeof keys_var, "PC_KEYS=%s", keys.c_str());
  if (n < 0 || size_t(n) >= sizeof keys_var) {
    std::fprintf(stderr, "fuzz: a key script of %zu bytes is beyond the harness's buffer\n",
                 keys.size());
    std::abort();
  }
  putenv(keys_var);
}

// Called with the exit code when the program ends in the child, before the
// process goes; may check what the program left and abort.
using ExitCheck = void (*)(int code);
inline ExitCheck g_exit_check = nullptr;

// Ends the child with the program's code, past the fuzzer's own exit handler
// (which takes any exit of the target for a fault).
inline void end_child(int code, void*) {
  if (g_exit_check) g_exit_check(code);
  detail::send_counters();
  std::fflush(nullptr);
  _exit(code);
}

// What runs in the child for one input: it takes the input as the fuzzer
// gave it and normally ends the process itself, through exit.
using ChildMain = void (*)(const uint8_t* data, size_t size);

namespace detail {

// The fork server. Forking the fuzzer itself for every input cost a fifth
// of a program run: the kernel copies the page tables of all the fuzzer's
// memory (its corpus, tables and allocator, tens of megabytes), and the child
// then faults on every page it writes. So a small server process is forked
// once, before the fuzzer has grown, and forks the children: it hands each
// one the input through a shared block, waits for it and passes its status
// back through a pipe.
struct Server {
  pid_t pid = -1;
  int go = -1, status = -1;  // the pipes' ends in the fuzzer
  uint8_t* input = nullptr;  // shared: the input's size, then its bytes
  static constexpr size_t kCapacity = size_t(64) << 20;
};
inline Server g_server;
inline const bool g_harness_only = std::getenv("FUZZ_HARNESS_ONLY") != nullptr;

inline bool read_all(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

inline bool write_all(int fd, const void* buf, size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n) {
    const ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// One input in a child of the server: the child's way out are exit (through
// end_child), a return from `child`, or a signal.
[[noreturn]] PC_FUZZ_PLAIN inline void run_child(ChildMain child, ExitCheck check,
                                                 unsigned seconds) {
  // Faults in the child kill it by a signal its parent sees; the fuzzer's
  // own handlers belong to the fuzzer.
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM, SIGINT, SIGTERM, SIGPIPE})
    signal(sig, SIG_DFL);
  signal(SIGALRM, on_alarm);
  __sanitizer_set_death_callback([] {
    send_counters();
    std::abort();
  });
  alarm(seconds);
  g_exit_check = check;
  on_exit(end_child, nullptr);
  size_t size = 0;
  std::memcpy(&size, g_server.input, sizeof size);
  // FUZZ_HARNESS_ONLY=1 measures what a run costs besides the program's own
  // work: the child ends before the program starts (fuzz/README.md).
  if (!g_harness_only) child(g_server.input + sizeof size, size);
  send_counters();
  std::fflush(nullptr);
  _exit(0);
}

[[noreturn]] PC_FUZZ_PLAIN inline void serve(int go, int status, ChildMain child, ExitCheck check,
                                             unsigned seconds) {
  signal(SIGINT, SIG_IGN);  // a Ctrl+C ends the fuzzer; the server then reads the end
  for (int sig : {SIGTERM, SIGALRM, SIGPIPE}) signal(sig, SIG_DFL);
  const size_t n = counter_bytes();
  g_console_fd = int(syscall(SYS_memfd_create, "pc-console", MFD_CLOEXEC));
  // The children's heaps keep what they have grown to. By default a free at
  // the top of the heap gave back what lay beyond 128 KB, and a pop-up's
  // screen save and restore (150 KB) then grew and shrank the heap each
  // time, a fresh page cleared for every 4 KB of it; large blocks were
  // fresh mappings for the same reason. (A no-op under AddressSanitizer,
  // whose allocator is its own.)
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The console measures and converts text through a UTF-8 locale. The C
  // library keeps a locale it has loaded, and its conversion tables, for the
  // life of the process: loaded here once, they spare each child opening,
  // reading and mapping their files.
  if (locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {
    const locale_t before = uselocale(utf8);
    wchar_t wide = 0;
    std::mbstate_t state{};
    std::mbrtowc(&wide, "\xc3\xa9", 2, &state);
    uselocale(before);
  }
  tzset();  // the time zone read once, not by every child
  // The children read nothing and print nothing but their reports (on
  // standard error, which stays the fuzzer's).
  if (const int null = open("/dev/null", O_RDWR); null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    if (null > 1) close(null);
  }
  char byte;
  while (read_all(go, &byte, 1)) {
    // The child starts from no counts: the server's own edges are no run's.
    if (n) std::memset(__start___sancov_cntrs, 0, n);
    clear_console();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) _exit(70);
    if (pid == 0) {
      close(go);
      close(status);
      g_console_wanted = true;
      run_child(child, check, seconds);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (!write_all(status, &st, sizeof st)) break;
  }
  _exit(0);
}

}  // namespace detail

// Starts the fork server that runs `child` for every input (from
// LLVMFuzzerInitialize, while the fuzzer is still small). `check` sees the
// exit code of each run; a run has `seconds` of real time at most.
inline void start_server(ChildMain child, ExitCheck check = nullptr, unsigned seconds = 20) {
  detail::Server& s = detail::g_server;
  const size_t n = detail::counter_bytes();
  if (n) {
    void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    detail::g_shared_counters = static_cast<uint8_t*>(m);
  }
  void* in = mmap(nullptr, s.kCapacity, PROT_READ | PROT_WRITE,
                  MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (in == MAP_FAILED) std::abort();
  s.input = static_cast<uint8_t*>(in);
  int go[2], status[2];
  if (pipe2(go, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) std::abort();
  std::fflush(nullptr);
  s.pid = fork();
  if (s.pid < 0) std::abort();
  if (s.pid == 0) {
    close(go[1]);
    close(status[0]);
    detail::serve(go[0], status[1], child, check, seconds);
  }
  close(go[0]);
  close(status[1]);
  s.go = go[1];
  s.status = status[0];
}

// Runs one input in a child of the server and returns the child's exit
// code; a child killed by a signal fails the fuzzing run. The child's edge
// counts are added to the fuzzer's.
inline int run_forked(const uint8_t* data, size_t size) {
  detail::Server& s = detail::g_server;
  if (s.pid < 0) std::abort();  // start_server first
  if (size > s.kCapacity - sizeof size) {
    std::fprintf(stderr, "fuzz: an input of %zu bytes is beyond the server's block\n", size);
    std::abort();
  }
  std::memcpy(s.input, &size, sizeof size);
  if (size) std::memcpy(s.input + sizeof size, data, size);
  const size_t n = detail::counter_bytes();
  // A child that dies before it hands its counters over adds nothing.
  if (n) std::memset(detail::g_shared_counters, 0, n);
  const char go = 1;
  int status = 0;
  if (!detail::write_all(s.go, &go, 1) || !detail::read_all(s.status, &status, sizeof status)) {
    std::fprintf(stderr, "fuzz: the fork server is gone\n");
    std::abort();
  }
  if (n) detail::add_counters(__start___sancov_cntrs, detail::g_shared_counters, n);
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "fuzz: the program run died by signal %d%s\n", WTERMSIG(status),
                 WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
    std::abort();
  }
  return WEXITSTATUS(status);
}

}  // namespace fuzz

// The first console memfd a child of the server creates is the server's
// (fuzz::detail::g_console_fd above); every other call is the system's.
// Not inline: the console's library calls it from its own files.
extern "C" PC_FUZZ_PLAIN int memfd_create(const char* name, unsigned int flags) noexcept {
  using namespace fuzz::detail;
  if (g_console_wanted && g_console_fd >= 0 && std::strcmp(name, "pc-console") == 0) {
    g_console_wanted = false;
    return fcntl(g_console_fd, (flags & MFD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
  }
  return int(syscall(SYS_memfd_create, name, flags));
}
