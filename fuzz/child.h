// Runs one fuzz input's program run in a forked child. The programs end
// through exit() and keep their state in module variables, so each run gets a
// fresh process: the child inherits the input's files and environment, runs
// the program's main in process and ends. A child that dies by a signal (a
// sanitizer report, a failed check, its time limit) fails the fuzzing run.
//
// The child's coverage comes back to the fuzzer: libFuzzer reads the edge
// counters of its own process, so the child copies its counters into a
// shared page on every way out and the parent takes them over after the
// wait. libFuzzer then sees the program's edges as if it had run in
// process.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// killed by a signal.
inline const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/pc-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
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

// In the child: hands its counters to the parent (async-signal-safe), and
// in a source-coverage build writes its profile.
inline void send_counters() {
  if (__llvm_profile_write_file) __llvm_profile_write_file();
  const size_t n = counter_bytes();
  if (!g_shared_counters || !n) return;
  for (size_t i = 0; i < n; ++i) g_shared_counters[i] = __start___sancov_cntrs[i];
}

inline void on_alarm(int sig) {
  send_counters();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace detail

// The environment of a headless run typing `keys`; every other console
// setting is cleared so that nothing of the fuzzer's own environment leaks in.
inline void headless_env(const std::string& keys) {
  for (const char* name : {"PC_CONSOLE", "PC_SNAPSHOTS", "PC_TRACE", "PC_CLOCK"}) unsetenv(name);
  setenv("PC_DISPLAY", "headless", 1);
  setenv("PC_KEYS", keys.c_str(), 1);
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

// Runs `body` in a child with `seconds` of real time at most and returns the
// child's exit code. The body normally ends the process itself, through exit;
// `check` then sees the exit code.
template <class Body>
int run_in_child(Body body, ExitCheck check = nullptr, unsigned seconds = 20) {
  const size_t ncounters = detail::counter_bytes();
  if (ncounters && !detail::g_shared_counters) {
    void* m = mmap(nullptr, ncounters, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    detail::g_shared_counters = static_cast<uint8_t*>(m);
  }
  // A child that dies before it hands its counters over leaves these.
  if (ncounters) std::memcpy(detail::g_shared_counters, __start___sancov_cntrs, ncounters);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Faults in the child kill it by a signal the parent sees; the fuzzer's
    // own handlers belong to the parent.
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM, SIGINT, SIGTERM})
      signal(sig, SIG_DFL);
    signal(SIGALRM, detail::on_alarm);
    __sanitizer_set_death_callback([] {
      detail::send_counters();
      std::abort();
    });
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    alarm(seconds);
    g_exit_check = check;
    on_exit(end_child, nullptr);
    body();
    detail::send_counters();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (ncounters) std::memcpy(__start___sancov_cntrs, detail::g_shared_counters, ncounters);
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "fuzz: the program run died by signal %d%s\n", WTERMSIG(status),
                 WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
    std::abort();
  }
  return WEXITSTATUS(status);
}

}  // namespace fuzz
