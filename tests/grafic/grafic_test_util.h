// Helpers of the toolkit tests: graphics start-up in the form under test, a
// model screen to compare the device's page with, and golden PNG files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "grafic/grafic.h"
#include "platform/console/console.h"

namespace grafic_test {

inline constexpr int kW = console::kWidth;
inline constexpr int kH = console::kHeight;

// Starts graphics the way the form's program does (VELM: VELMDIR is the build
// tree's menu directory; TARN: the fonts held in the program) and selects the
// whole screen with a black background.
void start_graphics();

// A model of the screen: colour numbers, row by row, in screen coordinates.
struct Canvas {
  std::vector<uint8_t> px = std::vector<uint8_t>(kW * kH, 0);
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * kW + x]; }
  void hline(int x1, int x2, int y, uint8_t c);
  void vline(int x, int y1, int y2, uint8_t c);
  void rect(int l, int t, int r, int b, uint8_t c);
  void fill(int l, int t, int r, int b, uint8_t c);
};

// The page shown (page 0) as it is now.
Canvas screen();
// Compares the device's page 0 with the model; the message names the first
// differing pixels.
testing::AssertionResult same_screen(const Canvas& expected);

// A directory for this test's files, the same in a death test's child; emptied.
std::string scratch_dir(const std::string& name);
// Copies a file of the build tree's menu directory into `dir`.
void copy_share_file(const std::string& file, const std::string& dir);

// Compares the screen with tests/files/grafic/NAME.png (see
// tests/common/png_test.h); what it writes goes to build/Testing/grafic/.
testing::AssertionResult matches_golden(const std::string& name);

}  // namespace grafic_test

namespace grafic_test {

// A test with graphics started and the whole, cleared screen selected; graphics
// end afterwards, as a program ends them.
class Graphics : public testing::Test {
 protected:
  void SetUp() override { start_graphics(); }
  void TearDown() override { grafic::Restore(); }
};

// The test suite of the form under test, so that the two binaries' tests have
// names of their own.
#ifdef GRAFIC_FORM_VELM
#define GRAFIC_FIXTURE VelmGrafic
#else
#define GRAFIC_FIXTURE TarnGrafic
#endif
class GRAFIC_FIXTURE : public Graphics {};

// Runs `statement` with standard output sent to standard error, where a death
// test looks for the program's message.
#define GRAFIC_STDOUT_TO_STDERR(statement) \
  do {                                     \
    std::fflush(stdout);                   \
    dup2(2, 1);                            \
    statement;                             \
  } while (0)

}  // namespace grafic_test
