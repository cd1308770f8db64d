// Runs one fuzz input's program run in a forked child. The programs end
// through exit() and keep their state in module variables, so each run gets a
// fresh process: the child inherits the input's files and environment, runs
// the program's main in process and ends. A child that dies by a signal (a
// sanitizer report, a failed check, its time limit) fails the fuzzing run.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A private directory for this fuzzing process's files, removed at exit.
inline const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/pc-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    std::filesystem::path p = d;
    static struct Remove {
      std::filesystem::path p;
      ~Remove() {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
    } remove{p};
    return p;
  }();
  return dir;
}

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
  std::fflush(nullptr);
  _exit(code);
}

// Runs `body` in a child with `seconds` of real time at most and returns the
// child's exit code. The body normally ends the process itself, through exit;
// `check` then sees the exit code.
template <class Body>
int run_in_child(Body body, ExitCheck check = nullptr, unsigned seconds = 20) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Faults in the child kill it by a signal the parent sees; the fuzzer's
    // own handlers belong to the parent.
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM, SIGINT, SIGTERM})
      signal(sig, SIG_DFL);
    __sanitizer_set_death_callback([] { std::abort(); });
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    alarm(seconds);
    g_exit_check = check;
    on_exit(end_child, nullptr);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "fuzz: the program run died by signal %d%s\n", WTERMSIG(status),
                 WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
    std::abort();
  }
  return WEXITSTATUS(status);
}

}  // namespace fuzz
