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
  auto env = test_util::base_env();
  env["PATH"] = std::string(PC_BIN_DIR) + ":" + env["PATH"];
  env["TEXT_DIR"] = fixtures().string();
  return env;
}

// A program started with standard input from /dev/null and standard output
// and error into a file.
using Run = test_util::Process;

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
  return r.wait(60);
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
