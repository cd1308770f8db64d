// TARN's own drawing: the star field follows the run time's random sequence,
// and the about panel goes to page 1, which is never shown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "tarn/TARN.h"

namespace {

class TarnDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PC_DISPLAY", "headless", 1);
    ::unsetenv("PC_KEYS");
    ::unsetenv("PC_TRACE");
    ::unsetenv("PC_SNAPSHOTS");
    ASSERT_EQ(grafic::Initgrafics(), 0);
    grafic::MAXX = grafic::GetMax_X();
    grafic::MAXY = grafic::GetMax_Y();
  }
  void TearDown() override { grafic::Restore(); }
  static uint8_t pixel(int page, int x, int y) {
    return console::page(page)[size_t(y) * console::kWidth + x];
  }
};

// The run time's generator, written out: state * 22695477 + 1, bits 16..30.
struct Lcg {
  uint32_t state = 1;
  int32_t R(int32_t k) {
    state = state * 22695477u + 1u;
    int32_t r = int32_t((state >> 16) & 0x7FFF);
    return r * k / 32768;
  }
};

}  // namespace

TEST_F(TarnDraw, StarsLieAtTheTopOfTheirCircles) {
  dos::srand_reset();
  tarn::Stars(15);
  Lcg g;
  int seen = 0, hidden = 0;
  for (int t = 0; t < 500; ++t) {
    int u = g.R(650);
    int v = g.R(770);
    // The one-degree arc starts at the top of the circle of radius 130.
    if (u < console::kWidth && v >= 130 && v - 130 < console::kHeight) {
      EXPECT_EQ(pixel(0, u, v - 130), 15) << "star " << t << " at " << u << "," << v;
      ++seen;
    } else {
      ++hidden;
    }
  }
  EXPECT_GT(seen, 100);
  EXPECT_GT(hidden, 50);  // above the top or past the bottom: no mark
  // Nothing but stars was drawn, in the star colour.
  for (int y = 0; y < console::kHeight; ++y)
    for (int x = 0; x < console::kWidth; ++x)
      ASSERT_TRUE(pixel(0, x, y) == 0 || pixel(0, x, y) == 15);
}

TEST_F(TarnDraw, AboutPanelGoesToTheHiddenPage) {
  tarn::About_Tarn();
  EXPECT_EQ(console::visual_page(), 0);
  // Page 1's lower panel: blue, with a white double border.
  EXPECT_EQ(pixel(1, 200, 440), 1);
  EXPECT_EQ(pixel(1, 0, 400), 15);
  EXPECT_EQ(pixel(1, 5, 400), 15);
  EXPECT_EQ(pixel(1, 639, 479), 15);
  EXPECT_EQ(pixel(1, 200, 300), 0);  // above the panel: untouched
  // Page 0 got nothing, and it is the drawing page again.
  for (int y = 350; y < console::kHeight; ++y)
    for (int x = 0; x < console::kWidth; ++x) ASSERT_EQ(pixel(0, x, y), 0);
  graph::putpixel(10, 10, 14);  // in the lower viewport About_Tarn left
  EXPECT_EQ(pixel(0, 10, 360), 14);
}
