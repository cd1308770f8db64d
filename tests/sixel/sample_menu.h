// The sample menu in a scratch directory, for VELM in a terminal: the
// environment of a program with no window to open, and the headless screens
// of a key script to compare with.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/console/png.h"
#include "tests/common/test_util.h"

namespace sixel_test {

namespace fs = std::filesystem;

// A copy of the sample menu whose screen saver starts after five idle
// seconds, in a directory of its own.
class Menu {
 public:
  explicit Menu(const std::string& name)
      : dir_(fs::temp_directory_path() / ("pc-sixel-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "menu");
    for (const auto& e : fs::directory_iterator(PC_SHARE_DIR))
      fs::copy_file(e.path(), dir_ / "menu" / e.path().filename());
    std::string mnu = test_util::slurp(dir_ / "menu/VELM.MNU");
    const size_t at = mnu.find("timeout=300");
    if (at != std::string::npos) mnu.replace(at, 11, "timeout=5");
    std::ofstream(dir_ / "menu/VELM.MNU", std::ios::binary) << mnu;
  }
  ~Menu() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  fs::path menu() const { return dir_ / "menu"; }

  // The environment of a program on a terminal with no window to open.
  std::map<std::string, std::string> env(const std::string& display) const {
    auto env = test_util::base_env();
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    env.erase("VELM");
    env["TERM"] = "xterm";
    env["VELMDIR"] = menu().string();
    env["PATH"] = std::string(PC_BIN_DIR) + ":" + env["PATH"];
    if (!display.empty()) env["PC_DISPLAY"] = display;
    return env;
  }

  // The headless screens of a key script: the PNG snapshots, in order.
  std::vector<std::vector<uint8_t>> headless(const std::string& keys) const {
    auto env = this->env("headless");
    const fs::path shots = dir_ / "shots";
    fs::remove_all(shots);
    env["PC_KEYS"] = keys;
    env["PC_SNAPSHOTS"] = shots.string();
    test_util::run_to_end({std::string(PC_BIN_DIR) + "/velm"}, env, dir_ / "headless.out", dir_,
                          60);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(shots))
      if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint8_t>> out;
    for (const auto& f : files)
      if (auto png = console::read_png(f.string())) out.push_back(png->pixels);
    return out;
  }

 private:
  fs::path dir_;
};

}  // namespace sixel_test
