/*
 * Gives each test a freshly reset headless device and reads back what it drew. SetUp resets
 * console and device before registering the driver and fonts and entering graphics mode; TearDown
 * closes and resets the device. The counting and text helpers all read through px, which looks at
 * page 0 whichever page is active.
 */
#include "graph_test_util.h"

#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/graph/builtin.h"
#include "platform/graph/graph.h"
#include "platform/graph/internal.h"
#include "tests/common/png_test.h"

namespace graph_test {

void Device::SetUp() {
  setenv("PC_DISPLAY", "headless", 1);
  unsetenv("PC_TRACE");
  unsetenv("PC_KEYS");
  console::detail::reset();
  graph::detail::reset_device();
  // A negative result is an error code, and ASSERT then ends SetUp before initgraph is reached.
  ASSERT_GE(graph::registerbgidriver(graph::builtin_egavga()), 0);
  ASSERT_GE(graph::registerbgifont(graph::builtin_triplex()), 0);
  ASSERT_GE(graph::registerbgifont(graph::builtin_small()), 0);
  int gd = graph::DETECT, gm = 0;
  graph::initgraph(&gd, &gm, "");
  ASSERT_EQ(graph::graphresult(), graph::grOk);
}

void Device::TearDown() {
  graph::closegraph();
  graph::detail::reset_device();
}

int px(int x, int y) {
  return console::page(0)[size_t(y) * console::kWidth + size_t(x)];
}

int count(int x0, int y0, int x1, int y1, int c) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += px(x, y) == c;
  return n;
}

int count_all(int c) {
  return count(0, 0, console::kWidth - 1, console::kHeight - 1, c);
}

std::string rows(int x0, int y0, int x1, int y1) {
  std::string s;
  for (int y = y0; y <= y1; ++y) {
    // The table has 16 digits, so pixels must be 0 to 15; colour 12 prints as C.
    for (int x = x0; x <= x1; ++x) s += px(x, y) ? "0123456789ABCDEF"[px(x, y)] : '.';
    s += '\n';
  }
  return s;
}

void expect_golden(const std::string& name) {
  EXPECT_TRUE(test_png::screen_matches_golden(
      std::string(PC_SOURCE_DIR) + "/tests/files/graph/" + name + ".png",
      test_png::output_dir("graph")));
}

}  // namespace graph_test
