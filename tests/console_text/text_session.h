// Helpers of the text screen tests: VELM run on a scratch menu directory with
// the fixture menu, its standard input cut off as from a desktop launcher.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_util.h"

extern char** environ;

namespace text_test {

namespace fs = std::filesystem;

inline fs::path fixtures() {
  return fs::path(PC_SOURCE_DIR) / "tests/files/console_text";
}

using test_util::slurp;

// A scratch directory holding "menu" (the fixture menu with the build's
// driver and fonts); removed at the end of the test.
class Scratch {
 public:
  explicit Scratch(const std::string& name)
      : dir_(fs::temp_directory_path() / ("pc-text-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "menu");
    fs::copy_file(fixtures() / "VELM.MNU", dir_ / "menu/VELM.MNU");
    for (auto f : {"EGAVGA.BGI", "TRIP.CHR", "LITT.CHR"})
      fs::copy_file(fs::path(PC_SHARE_DIR) / f, dir_ / "menu" / f);
  }
  ~Scratch() { fs::remove_all(dir_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& dir() const { return dir_; }
  fs::path shots() const { return dir_ / "shots"; }
  // The text snapshots written, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    if (!fs::exists(shots())) return out;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(shots())) {
      const std::string n = e.path().filename().string();
      if (n.size() == 8 && n.substr(4) == ".txt") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (auto& f : files) out.push_back(slurp(f));
    return out;
  }

 private:
  fs::path dir_;
};

// The base environment of a run: this process's, without PC_* settings.
inline std::map<std::string, std::string> base_env() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    const size_t eq = s.find('=');
    if (eq == std::string::npos || s.rfind("PC_", 0) == 0) continue;
    env[s.substr(0, eq)] = s.substr(eq + 1);
  }
  env["PATH"] = std::string(PC_BIN_DIR) + ":" + env["PATH"];
  env["TEXT_DIR"] = fixtures().string();
  return env;
}

// A program started with standard input from /dev/null and standard output
// and error into files of the scratch directory.
class Run {
 public:
  Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
      const fs::path& out_file) {
    std::vector<std::string> envs;
    for (auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Run() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  pid_t pid() const { return pid_; }
  // The exit code, or -1 when the program has not ended within `seconds`.
  int wait(double seconds = 60) {
    if (done_) return code_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

// Runs VELM headless on the scratch menu with `keys` and extra settings;
// returns the exit code. Its output lands in scratch/out.txt.
inline int run_velm(const Scratch& s, const std::string& keys,
                    std::map<std::string, std::string> extra = {{"PC_TEXT", "window"}}) {
  auto env = base_env();
  env["VELMDIR"] = (s.dir() / "menu").string();
  env["PC_DISPLAY"] = "headless";
  env["PC_KEYS"] = keys;
  env["PC_SNAPSHOTS"] = s.shots().string();
  for (auto& [k, v] : extra) env[k] = v;
  Run r({std::string(PC_BIN_DIR) + "/velm"}, env, s.dir() / "out.txt");
  return r.wait();
}

// Row `r` of a text snapshot, trailing blanks removed.
inline std::string row(const std::string& snapshot, int r) {
  std::istringstream in(snapshot);
  std::string line;
  for (int i = 0; i <= r && std::getline(in, line); ++i) {
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace text_test
