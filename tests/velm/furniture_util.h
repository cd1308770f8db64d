// Helpers of the status line, pop-up, key wait and idle timer tests: a headless
// console with a trace, graphics started from the build's menu directory, and
// the screen as colour numbers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "tests/common/test_util.h"

namespace furniture {

// Every test process draws headless and traces into a file of its own, set
// before anything attaches to the console.
inline const std::string kTraceFile = [] {
  static char path[64];
  std::snprintf(path, sizeof path, "/tmp/velm-furniture-trace-%d.tsv", static_cast<int>(getpid()));
  std::atexit([] { std::remove(path); });
  const std::string file = path;
  setenv("PC_DISPLAY", "headless", 1);
  setenv("PC_TRACE", file.c_str(), 1);
  unsetenv("PC_KEYS");
  unsetenv("PC_SNAPSHOTS");
  return file;
}();

// The `text` lines of the trace written from byte `from` on: fields after the kind.
inline std::vector<std::vector<std::string>> Texts(std::streamoff from) {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(kTraceFile);
  in.seekg(from);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = test_util::split_tabs(line);
    if (f[0] == "text") out.emplace_back(f.begin() + 1, f.end());
  }
  return out;
}

// The trace's length now, to read what comes after.
inline std::streamoff Trace_Mark() {
  std::ifstream in(kTraceFile, std::ios::ate);
  return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

// The page shown, as colour numbers.
inline std::vector<uint8_t> Screen() {
  auto page = console::page(console::visual_page());
  return {page.begin(), page.end()};
}
inline int Pixel(const std::vector<uint8_t>& s, int x, int y) {
  return s[y * console::kWidth + x];
}

// Graphics started as VELM starts them, whole screen selected and black.
class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other suites of this binary may have turned the trace off.
    setenv("PC_TRACE", kTraceFile.c_str(), 1);
    std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", PC_SHARE_DIR);
    grafic::Initgrafics();
    grafic::MAXX = grafic::GetMax_X();
    grafic::MAXY = grafic::GetMax_Y();
    grafic::SetBkgColor(0);
    grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
    grafic::ClearIt();
  }
  void TearDown() override { grafic::Restore(); }
};

}  // namespace furniture
