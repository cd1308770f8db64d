// Small helpers shared by the test areas: files, shell commands, polling for
// a condition, and the fields of a trace line.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_util {

// The whole content of a file ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command line; its standard output.
inline std::string sh(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Is a command on PATH?
inline bool have(const std::string& tool) {
  return sh("command -v " + tool + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

// Polls `cond` every 50 ms until it holds or `seconds` have passed: for what
// a real window or terminal shows, which takes real time to appear.
inline bool eventually(const std::function<bool()>& cond, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

// The characters of a line of a text snapshot (UTF-8), one string each: one
// string a screen cell.
inline std::vector<std::string> utf8_cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    cells.push_back(line.substr(i, n));
    i += n;
  }
  return cells;
}

// The tab-separated fields of a trace line.
inline std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return f;
}

// This process's environment without the console's PC_* settings, so a
// program started from a test makes a console of its own.
inline std::map<std::string, std::string> base_env() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    const size_t eq = s.find('=');
    if (eq == std::string::npos || s.rfind("PC_", 0) == 0) continue;
    env[s.substr(0, eq)] = s.substr(eq + 1);
  }
  return env;
}

// `strings` as the null-ended array of pointers that exec and posix_spawn
// take; the strings must outlive it.
inline std::vector<char*> exec_array(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// `env` as NAME=VALUE strings.
inline std::vector<std::string> env_strings(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// A program started in the background with exactly `env`, standard input
// from /dev/null and, when `out_file` is given, standard output and error
// into it. A program still running at the end of the test is killed.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::filesystem::path& out_file = {}) {
    const std::vector<std::string> envs = env_strings(env);
    std::vector<char*> a = exec_array(argv), e = exec_array(envs);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!out_file.empty()) {
      posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
      posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Process() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t pid() const { return pid_; }
  // The exit code (128 + N for signal N), or -1 when the program has not
  // ended within `seconds`.
  int wait(double seconds = 20) {
    if (done_) return code_;
    int status = 0;
    if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

// How a program run to its end ended.
struct Ended {
  int code = -1;          // the exit code, or 128 + N for signal N
  bool signaled = false;  // ended by a signal
};

// Runs a program to its end with exactly `env`, in `cwd`, standard input from
// /dev/null and standard output and error into `out_file`. A program that
// hangs is ended by SIGALRM after `alarm_seconds`. `in_child` runs in the
// child before the program starts, `while_running` in the test meanwhile.
inline Ended run_to_end(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env,
                        const std::filesystem::path& out_file, const std::filesystem::path& cwd,
                        unsigned alarm_seconds, const std::function<void()>& in_child = {},
                        const std::function<void(pid_t)>& while_running = {}) {
  const std::vector<std::string> kv = env_strings(env);
  std::vector<char*> envp = exec_array(kv), av = exec_array(argv);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    dup2(::open("/dev/null", O_RDONLY), 0);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (in_child) in_child();
    alarm(alarm_seconds);  // a safety net; never reached normally
    execve(av[0], av.data(), envp.data());
    _exit(127);
  }
  Ended ended;
  if (pid < 0) return ended;
  if (while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  ended.signaled = WIFSIGNALED(status);
  ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ended;
}

// A suite program (args[0] is its name in the build's bin directory) on a
// fresh pseudo terminal of `rows` x 80, with PATH, HOME and the sanitizers'
// options of this process, TERM=xterm, LANG=C.UTF-8 and `env`. `in_child`
// runs in the child before the program; a program that hangs is ended by
// SIGALRM after `alarm_seconds`.
struct OnTerminal {
  pid_t pid = -1;
  int master = -1;  // the terminal's master side
};
inline OnTerminal start_on_terminal(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& env, int rows,
                                    unsigned alarm_seconds,
                                    const std::function<void()>& in_child = {}) {
  std::vector<std::string> kv;
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) kv.push_back(std::string(keep) + "=" + v);
  kv.push_back("TERM=xterm");
  kv.push_back("LANG=C.UTF-8");
  for (const auto& [k, v] : env) kv.push_back(k + "=" + v);
  std::vector<char*> envp = exec_array(kv), argv = exec_array(args);
  const std::string bin = std::string(PC_BIN_DIR) + "/" + args[0];
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = 80;
  OnTerminal t;
  t.pid = forkpty(&t.master, nullptr, nullptr, &ws);
  if (t.pid == 0) {
    if (in_child) in_child();
    alarm(alarm_seconds);
    execve(bin.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return t;
}

// Reads the terminal until `text` has come; false when it closed first.
inline bool read_until(int master, std::string& seen, const std::string& text) {
  char buf[4096];
  while (seen.find(text) == std::string::npos) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, size_t(n));
  }
  return true;
}

// Closes the terminal's master side and waits for the program's end.
inline Ended end_on_terminal(OnTerminal& t) {
  ::close(t.master);
  Ended ended;
  int status = 0;
  if (t.pid < 0 || waitpid(t.pid, &status, 0) < 0) return ended;
  ended.signaled = WIFSIGNALED(status);
  ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ended;
}

}  // namespace test_util
