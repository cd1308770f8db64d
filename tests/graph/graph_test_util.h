// Helpers of the graph tests: a headless device started afresh for each
// test, page access and golden images.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace graph_test {

// Starts the headless console and the device with the driver and fonts held
// in the program.
class Device : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Pixel of the active page at screen coordinates.
int px(int x, int y);
// Pixels of colour c inside the rectangle (screen coordinates, inclusive).
int count(int x0, int y0, int x1, int y1, int c);
// Pixels of colour c on the whole page.
int count_all(int c);
// The rows y0..y1 of columns x0..x1 as text, one character per pixel
// ('.' for 0, hex digit for others): for readable tables.
std::string rows(int x0, int y0, int x1, int y1);

// Compares the visual page with tests/files/graph/NAME.png (see
// tests/common/png_test.h); what it writes goes to build/Testing/graph/.
void expect_golden(const std::string& name);

// A clip rectangle of screen pixels, both corners inside.
struct Clip {
  int x0, y0, x1, y1;
};

}  // namespace graph_test
