// Helpers of the toolkit tests (see grafic_test_util.h).
#include "grafic_test_util.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/common/png_test.h"

namespace fs = std::filesystem;

namespace grafic_test {
namespace {

// The console is headless in every test, before anything attaches to it.
struct HeadlessSetup {
  // Runs while the file's static objects are built, ahead of main. The last argument of setenv
  // replaces a value inherited from the caller's environment.
  HeadlessSetup() {
    setenv("PC_DISPLAY", "headless", 1);
    unsetenv("PC_SNAPSHOTS");
    unsetenv("PC_TRACE");
  }
} headless_setup;

// A death test's child runs the test binary again from the start, so that it
// shares nothing with its parent but the files and the environment.
class DeathTestStyle : public testing::Environment {
 public:
  // Environments are set up when the test run begins, after the command line is parsed, so this
  // setting wins over a style given there.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
// The variable exists to make the registration happen before main. GoogleTest takes ownership of
// the object and deletes it.
testing::Environment* const death_test_style =
    testing::AddGlobalTestEnvironment(new DeathTestStyle);

}  // namespace

// Must return void because ASSERT_EQ leaves by a plain return. Called from the fixture's SetUp, a
// failed assertion here also keeps the test body from running.
void start_graphics() {
#ifdef GRAFIC_FORM_VELM
  // Has to come before Initgrafics, which looks for the driver file in this directory.
  std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", PC_SHARE_DIR);
  grafic::Initgrafics();
#else
  ASSERT_EQ(grafic::Initgrafics(), 0);
#endif
  grafic::SetBkgColor(0);
  grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
  grafic::ClearIt();
}

// Both ends are drawn and may come in either order: 5 to 2 paints x = 2, 3, 4 and 5. Nothing is
// clipped, since at() indexes px unchecked, so callers must stay on the screen.
void Canvas::hline(int x1, int x2, int y, uint8_t c) {
  for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) at(x, y) = c;
}
void Canvas::vline(int x, int y1, int y2, uint8_t c) {
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) at(x, y) = c;
}
void Canvas::rect(int l, int t, int r, int b, uint8_t c) {
  hline(l, r, t, c);
  hline(l, r, b, c);
  vline(l, t, b, c);
  vline(r, t, b, c);
}
// All four edges are included, so 10, 20, 49, 59 paints 40 by 40 pixels. Unlike l and r, t and b
// must be in order: with t > b nothing is painted.
void Canvas::fill(int l, int t, int r, int b, uint8_t c) {
  for (int y = t; y <= b; ++y) hline(l, r, y, c);
}

// The result is a copy, so a test can keep it, clear the screen, draw again and compare the two.
Canvas screen() {
  Canvas c;
  const auto page = console::page(0);
  std::copy(page.begin(), page.end(), c.px.begin());
  return c;
}

testing::AssertionResult same_screen(const Canvas& expected) {
  const std::string diff = test_png::difference(expected.px, screen().px, kW);
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << diff;
}

// The path holds the user id but no process id, which is why a death test's child finds the same
// one. The child repeats the test from its start and so empties the directory too; a test must
// write its files after this call and before the death statement.
std::string scratch_dir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("grafic-tests-" + std::to_string(getuid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

void copy_share_file(const std::string& file, const std::string& dir) {
  fs::copy_file(fs::path(PC_SHARE_DIR) / file, fs::path(dir) / file,
                fs::copy_options::overwrite_existing);
}

testing::AssertionResult matches_golden(const std::string& name) {
  return test_png::matches_golden(screen().px, kW, kH,
                                  fs::path(PC_SOURCE_DIR) / "tests/files/grafic" / (name + ".png"),
                                  test_png::output_dir("grafic"));
}

}  // namespace grafic_test
