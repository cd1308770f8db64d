// Runs a program's main for one fuzz input in the fuzzer's own process.
//
// A forked child per input cost most of a short run: the fork, the first
// write to every page the program touches (its heap, its stack, the
// console's screen), the teardown. In process those pages stay from run to
// run. What a run leaves behind is put back instead: the program's own
// reset procedure puts back its modules' state, and the console, the
// graphics device and the DOS services are put back here. The console's
// quit() ends a run by unwinding to the harness; the console's block is
// kept and cleared for the next run.
//
// The signal handlers a run set are put back too, and a run that leaves a
// descriptor open fails. Whether a run saw anything of the runs before it,
// fuzz_velm's FUZZ_CHECK_RESET=1 checks: it runs every input both ways and
// compares the screens.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/dos/dos.h"
#include "platform/graph/internal.h"

namespace fuzz {

namespace detail {

// What quit() throws: the run's exit code, back to run_in_process.
struct RunEnded {
  int code;
};

[[noreturn]] inline void end_run(int code) {
  throw RunEnded{code};
}

// The signals the console and the DOS services may set handlers for.
inline constexpr int kRunSignals[] = {SIGINT,  SIGTERM, SIGHUP,   SIGQUIT, SIGXFSZ,
                                      SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE, SIGCHLD};

struct InProcess {
  struct sigaction handlers[std::size(kRunSignals)]{};
  int first_free_fd = -1;  // the lowest descriptor free between runs
  int dir = -1;            // the fuzzer's working directory: a run moves to its own
};

// The lowest descriptor free now.
inline int lowest_free_fd() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

inline InProcess& in_process() {
  static InProcess p = [] {
    InProcess q;
    console::detail::set_quit_handler(end_run);
    console::detail::keep_blocks(true);
    // A program reads no terminal and prints nothing but its reports (on
    // standard error, which stays the fuzzer's).
    if (const int null = open("/dev/null", O_RDWR); null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (null > 1) close(null);
    }
    for (size_t i = 0; i < std::size(kRunSignals); ++i)
      sigaction(kRunSignals[i], nullptr, &q.handlers[i]);
    q.dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (q.dir < 0) {
      std::perror("fuzz: the working directory");
      std::abort();
    }
    return q;
  }();
  return p;
}

}  // namespace detail

// One run of a program in this process: `run` calls its main (after setting
// up the environment), `look` sees the code before anything is put back,
// `reset` puts the program's modules back. Returns the code the program
// ended with (through quit, or main's return).
template <class Run, class Reset, class Look>
int run_in_process(Run run, Reset reset, Look look) {
  detail::InProcess& p = detail::in_process();
  int code = 0;
  try {
    code = run();
  } catch (const detail::RunEnded& e) {
    code = e.code;
  }
  look(code);
  reset();
  console::detail::reset();
  graph::detail::reset_device();
  dos::reset_program_state();
  for (size_t i = 0; i < std::size(detail::kRunSignals); ++i)
    sigaction(detail::kRunSignals[i], &p.handlers[i], nullptr);
  if (fchdir(p.dir) != 0) std::abort();
  // The first run opens what the console keeps for the life of the process
  // (its wake-up pipe, the block kept for the next run).
  const int free_fd = detail::lowest_free_fd();
  if (p.first_free_fd < 0) {
    p.first_free_fd = free_fd;
  } else if (free_fd != p.first_free_fd) {
    std::fprintf(stderr, "fuzz: the run left descriptor %d open\n", p.first_free_fd);
    std::abort();
  }
  return code;
}

}  // namespace fuzz
