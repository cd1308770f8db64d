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
#include <memory>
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

// A program started in the background with this process's environment and
// `extra` settings.
class Process : public test_util::Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra)
      : test_util::Process(argv, with(extra)) {}

 private:
  static std::map<std::string, std::string> with(const std::map<std::string, std::string>& extra) {
    auto env = test_util::base_env();
    for (const auto& [k, v] : extra) env[k] = v;
    return env;
  }
};

// A menu directory with the fixture menu and the build's driver and fonts.
inline fs::path menu_dir(const fs::path& dir) {
  fs::path m = dir / "menu";
  fs::create_directories(m);
  for (auto f : {"VELM.MNU", "VELM.INI"})
    fs::copy_file(fs::path(PC_SOURCE_DIR) / "tests/files/e2e" / f, m / f);
  for (auto f : {"EGAVGA.BGI", "TRIP.CHR", "LITT.CHR"})
    fs::copy_file(fs::path(PC_SHARE_DIR) / f, m / f);
  return m;
}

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

// An X server of the test's own (so that no window manager runs on it), of
// `w` x `h` pixels, set as DISPLAY while it lives. stop() ends it, as a
// display that goes away while programs show windows on it.
class OwnServer {
 public:
  OwnServer(int w = 1024, int h = 768) {
    const std::string xvfb = sh("command -v Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFD, 0);  // Xvfb writes its display number here when ready
    const std::string size = std::to_string(w) + "x" + std::to_string(h) + "x24";
    server_ = std::make_unique<Process>(
        std::vector<std::string>{xvfb.substr(0, xvfb.find('\n')), "-displayfd",
                                 std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp"},
        std::map<std::string, std::string>{});
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    if (const char* d = std::getenv("DISPLAY")) saved_ = d;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    display_ = ":" + number;
  }
  ~OwnServer() {
    stop();
    if (display_.empty()) return;
    if (saved_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", saved_.c_str(), 1);
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  void stop() {
    if (server_ && server_->pid() > 0) {
      ::kill(server_->pid(), SIGTERM);  // so that it takes its lock file along
      server_->wait();
    }
    server_.reset();
  }

 private:
  std::unique_ptr<Process> server_;
  std::string display_, saved_;
};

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
