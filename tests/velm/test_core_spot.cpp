// Blanking an entry's spot and framing an entry, drawn in this process on the
// headless console and checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "velm/GCOLORS.h"
#include "velm/GMRESET.h"
#include "velm/GPAGE.h"
#include "velm/VELM.h"

namespace {

class VelmSpot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("PC_DISPLAY", "headless", 1);
    unsetenv("PC_TRACE");
    unsetenv("PC_SNAPSHOTS");
    unsetenv("PC_KEYS");
    std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", PC_SHARE_DIR);
    grafic::Initgrafics();
  }
  void SetUp() override {
    grafic::Graf();
    velm::MainWin_Color = 1;
    velm::Reset_Win(1);
  }
  static int px(int x, int y) {
    return console::page(console::visual_page())[y * console::kWidth + x];
  }
};

TEST_F(VelmSpot, SpotIsClippedToThePageArea) {
  // An entry near the foot of the page: its spot would reach past the page
  // area into the status line.
  velm::Clr_A_Spot(40, 405, 200, 440, 1, 4);
  EXPECT_EQ(px(40, 447), 4);
  EXPECT_EQ(px(200, 454), 4) << "the page area's last row";
  EXPECT_NE(px(100, 455), 4) << "the status line below is left alone";
  EXPECT_NE(px(39, 450), 4);
  EXPECT_NE(px(201, 450), 4);
  // A spot right of the screen or below the page draws nothing and survives.
  velm::Clr_A_Spot(700, 10, 800, 30, 1, 2);
  velm::Clr_A_Spot(10, 500, 50, 520, 1, 2);
  for (int x = 0; x < 640; x += 7) EXPECT_NE(px(x, 454), 2);
}

TEST_F(VelmSpot, SpotGrowsOneRowUpwardWithinThePage) {
  velm::Clr_A_Spot(10, 20, 30, 25, 1, 5);
  EXPECT_EQ(px(10, 20 + 42), 5) << "one row above the entry's top";
  EXPECT_EQ(px(30, 25 + 43), 5);
  EXPECT_NE(px(10, 20 + 41), 5);
  EXPECT_NE(px(31, 25 + 43), 5);
  // At the page's top the spot stops at the page area: the title bar's last
  // row is not touched.
  velm::Clr_A_Spot(10, 0, 30, 5, 1, 5);
  EXPECT_NE(px(20, 42), 5);
  EXPECT_EQ(px(20, 43), 5);
}

TEST_F(VelmSpot, FrameNeverReachesTheScreenEdge) {
  velm::NbrItms = 1;
  velm::Itms[0] = 600;
  velm::Itms[1] = 100;
  velm::Itms[2] = 40;  // far wider than what is left of the screen
  velm::Reset_Win(0);
  velm::Do_Hilite(0, 15);
  EXPECT_EQ(velm::EndX, 638);
  EXPECT_EQ(px(638, 143), 15);
  EXPECT_NE(px(639, 143), 15);
  velm::NbrItms = 0;
}

}  // namespace
