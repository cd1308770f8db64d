// The bevel and the highlight frame of VELM's form, and a panel screen built
// from the toolkit's pieces, compared with its reference image.
#include "grafic_test_util.h"

using namespace grafic_test;

TEST_F(GRAFIC_FIXTURE, BevelDrawsItsEightLinesInOrder) {
  const int L = 100, T = 100, R = 299, B = 179;  // W 199, H 79
  grafic::Set_ViewPort(L, T, R, B, 1);
  grafic::Set_Draw_Color(9);
  grafic::Window(1, 9);
  EXPECT_EQ(grafic::Do_3D(2), 0);
  EXPECT_EQ(grafic::vp.left, L);
  EXPECT_EQ(grafic::vp.bottom, B);
  const int W = R - L, H = B - T;

  Canvas e;
  e.fill(L, T, R, B, 9);
  auto line = [&](int x1, int y1, int x2, int y2, uint8_t c) {
    if (y1 == y2)
      e.hline(L + x1, L + x2, T + y1, c);
    else
      e.vline(L + x1, T + y1, T + y2, c);
  };
  line(3, H - 3, W - 3, H - 3, 7);
  line(W - 3, H - 3, W - 3, 2, 7);
  line(3, H - 4, 3, 2, 0);
  line(3, 3, W - 3, 3, 0);
  line(0, H - 1, 0, 0, 7);
  line(0, 0, W - 1, 0, 7);
  line(0, H, W, H, 0);
  line(W, H, W, 0, 0);
  EXPECT_TRUE(same_screen(e));
  EXPECT_EQ(graph::getcolor(), 0);
}

TEST_F(GRAFIC_FIXTURE, HighlightIsARectangleInTheViewport) {
  grafic::Set_ViewPort(0, 43, grafic::MAXX, grafic::MAXY - 25, 1);
  EXPECT_EQ(grafic::Hi_Lite(20, 30, 180, 52, 14), 0);
  Canvas e;
  e.rect(20, 73, 180, 95, 14);
  EXPECT_TRUE(same_screen(e));
  EXPECT_EQ(graph::getcolor(), 14);
}

TEST_F(GRAFIC_FIXTURE, PanelScreenLooksAsDrawnBefore) {
  const int16_t maxx = grafic::MAXX, maxy = grafic::MAXY;
  // Title bar, page area and status line as the menu shell lays them out.
  grafic::Set_ViewPort(0, 0, maxx, 42, 1);
  grafic::Set_Draw_Color(1);
  grafic::Window(1, 1);
  grafic::Do_Bdr(7, 0, 3);
  grafic::Do_Bdr(1, 0, 2);
  grafic::Set_ViewPort(0, 43, maxx, maxy - 25, 1);
  grafic::Set_Draw_Color(3);
  grafic::Window(1, 3);
  grafic::DrawBorder(15, 0, 1);
  // A bevelled pop-up panel, a hatched one and a highlight frame.
  grafic::Set_ViewPort(120, 150, 360, 260, 1);
  grafic::Window(1, 1);
  grafic::Do_Bdr(9, 0, 3);
  grafic::Do_3D(2);
  grafic::Set_ViewPort(400, 120, 600, 300, 1);
  grafic::Set_Draw_Color(8);
  grafic::Window(8, 8);
  grafic::DrawBorder(14, 0, 3);
  grafic::Set_ViewPort(0, 43, maxx, maxy - 25, 1);
  grafic::Hi_Lite(30, 260, 300, 290, 14);
  // Stars across the page area, and an arrow.
  const int16_t stars[][4] = {
      {60, 40, 5, 14}, {200, 60, 8, 15}, {330, 300, 3, 11}, {560, 330, 10, 12}, {40, 330, 6, 13}};
  for (const auto& s : stars) {
    grafic::Set_Draw_Color(s[3]);
    grafic::draw_star(s[0], s[1], s[2]);
  }
  grafic::Set_Draw_Color(10);
  grafic::draw_arrow(460, 30);
  grafic::Make_Ellipse(1, 5, 250, 350, 40, 20);
  grafic::Set_ViewPort(0, maxy - 25, maxx, maxy - 2, 1);
  grafic::Set_Draw_Color(0);
  grafic::Window(1, 7);
  grafic::Do_Bdr(7, 0, 3);
  grafic::Do_Bdr(1, 0, 2);
  EXPECT_TRUE(matches_golden("panels"));
}
