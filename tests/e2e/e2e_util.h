// Helpers of the end-to-end tests: programs started as a user starts them, a
// real window found and typed into with xdotool and read back with xgrab, a
// real terminal under tmux. These tests wait for what the user would see (a
// trace line, a window, a file), polling with a bound; they never wait a fixed
// time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_util.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

inline std::string bin(const std::string& name) {
  return std::string(PC_BIN_DIR) + "/" + name;
}

using test_util::eventually;
using test_util::have;
using test_util::sh;
using test_util::slurp;

// A program started in the background with extra environment settings.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      std::string key = s.substr(0, s.find('='));
      if (!env.count(key) && key.rfind("PC_", 0) != 0) envs.push_back(s);
    }
    for (auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Process() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Waits for the program to end; its exit code, or -1 when it did not end.
  int wait(double seconds = 20) {
    if (done_) return code_;
    int status = 0;
    bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!ended) return -1;
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

// The window of a process, found through its _NET_WM_PID.
inline std::string find_window(pid_t pid) {
  std::string id;
  eventually(
      [&] {
        std::string out = sh("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                             " 2>/dev/null | head -1");
        if (out.empty()) return false;
        id = out.substr(0, out.find('\n'));
        return true;
      },
      20);
  return id;
}

inline void key(const std::string& window, const std::string& keys) {
  sh("xdotool key --window " + window + " " + keys);
}

// An RGB picture of a window.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // The colour (0xRRGGBB) of console pixel (x, y), in a window of `scale`.
  uint32_t at(int x, int y, int scale = 2) const {
    int wx = x * scale + scale / 2, wy = y * scale + scale / 2;
    if (wx >= w || wy >= h) return 0xFFFFFFFF;
    const unsigned char* p = &rgb[(static_cast<size_t>(wy) * w + wx) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
};

inline Shot grab(const std::string& window, const fs::path& file) {
  Shot s;
  if (sh(std::string(PC_XGRAB) + " " + window + " " + file.string() + " && echo ok") != "ok\n")
    return s;
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return s;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_stdio(&img, f)) {
    img.format = PNG_FORMAT_RGB;
    s.w = img.width;
    s.h = img.height;
    s.rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, s.rgb.data(), 0, nullptr)) s.rgb.clear();
  }
  fclose(f);
  return s;
}

// Lines of a trace file whose fields contain `text` as the last field.
inline int count_text(const fs::path& trace, const std::string& text) {
  std::istringstream in(slurp(trace));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.rfind("text\t", 0) != 0) continue;
    if (line.substr(line.rfind('\t') + 1) == text) ++n;
  }
  return n;
}

inline bool has_line(const fs::path& trace, const std::string& prefix) {
  std::istringstream in(slurp(trace));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// A fresh directory for one test.
inline fs::path scratch(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("pc-e2e-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Skips the test unless a window can be opened and typed into.
#define E2E_NEED_WINDOW()                         \
  do {                                            \
    if (!std::getenv("DISPLAY")) {                \
      GTEST_SKIP() << "no X display (DISPLAY)";   \
    }                                             \
    if (!e2e::have("xdotool")) {                  \
      GTEST_SKIP() << "xdotool is not installed"; \
    }                                             \
  } while (0)

}  // namespace e2e
