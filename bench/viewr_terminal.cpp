// The viewer in a pseudo terminal of 80x25: what one Down or Up costs in
// bytes sent to the terminal and in time until the terminal is up to date,
// and the viewer's resident memory with the largest file it takes.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A 32,700-byte text file of lines of varied length, CR LF line ends.
std::string make_file() {
  const std::string path = "/tmp/viewr_bench_" + std::to_string(getpid()) + ".txt";
  std::string s;
  for (int i = 1; s.size() < 32700; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%5d  %.*s\r\n", i, 20 + (i * 37) % 50,
                  "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                  "tempor incididunt ut labore");
    s += line;
  }
  s.resize(32700);
  std::ofstream(path, std::ios::binary) << s;
  return path;
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Child start_viewr(const std::string& file) {
  Child c;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    for (const char* v : {"PC_DISPLAY", "PC_KEYS", "PC_SNAPSHOTS", "PC_CONSOLE", "PC_TRACE"})
      unsetenv(v);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(PC_BIN_DIR "/viewr", "viewr", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

// Reads what the terminal is sent until it has been quiet for `quiet_ms`;
// the byte count, and in `last` when the last byte came.
size_t drain(int fd, int quiet_ms, Clock::time_point& last) {
  size_t total = 0;
  char buf[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quiet_ms) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    last = Clock::now();
  }
  return total;
}

long rss_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void scroll(benchmark::State& state, bool down) {
  const std::string file = make_file();
  Child c = start_viewr(file);
  Clock::time_point last = Clock::now();
  drain(c.fd, 300, last);  // the first screen
  const char* key = down ? "\x1b[B" : "\x1b[A";
  if (!down) {
    for (int i = 0; i < static_cast<int>(state.max_iterations); ++i) {
      if (write(c.fd, "\x1b[B", 3) != 3) break;
      drain(c.fd, 20, last);
    }
  }
  size_t bytes = 0;
  for (auto _ : state) {
    const auto sent = Clock::now();
    if (write(c.fd, key, 3) != 3) state.SkipWithError("cannot type");
    bytes += drain(c.fd, 40, last);
    state.SetIterationTime(std::chrono::duration<double>(last - sent).count());
  }
  state.counters["bytes_per_key"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.counters["rss_kib"] = static_cast<double>(rss_kib(c.pid));
  if (write(c.fd, "\x1b", 1) != 1) kill(c.pid, SIGTERM);
  Clock::time_point ignored;
  drain(c.fd, 200, ignored);
  waitpid(c.pid, nullptr, 0);
  close(c.fd);
  std::remove(file.c_str());
}

void BM_ViewrDown(benchmark::State& state) {
  scroll(state, true);
}
void BM_ViewrUp(benchmark::State& state) {
  scroll(state, false);
}

BENCHMARK(BM_ViewrDown)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewrUp)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
