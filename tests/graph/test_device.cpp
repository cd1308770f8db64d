// The graphics device: errors, settings, viewports and clipping, lines, fills,
// arcs, images, pages and modes, pixel by pixel.
#include <random>
#include <string>
#include <vector>

#include "graph_test_util.h"
#include "platform/console/console.h"
#include "platform/graph/graph.h"

namespace {

using namespace graph;
using graph_test::count;
using graph_test::count_all;
using graph_test::Device;
using graph_test::px;
using graph_test::rows;

using DeviceTest = Device;

TEST(ErrorMessages, EveryCodeHasItsText) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found (EGAVGA.BGI)"},
      {-4, "Invalid device driver file (EGAVGA.BGI)"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-8, "Font file not found (TRIP.CHR)"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-13, "Invalid font file (TRIP.CHR)"},
      {-14, "Invalid font number"},
      {-15, "Graphics error (-15)"},
      {-16, "Invalid Printer Initialize"},
      {-17, "Printer Module Not Linked"},
      {-18, "Invalid File Version Number"},
      {-19, "Graphics error (-19)"},
      {7, "Graphics error (7)"},
  };
  for (const auto& c : cases) EXPECT_EQ(grapherrormsg(c.code), c.text) << c.code;
}

TEST_F(DeviceTest, GraphresultReturnsTheLastErrorAndResetsIt) {
  setviewport(0, 0, 640, 479, 1);
  EXPECT_EQ(graphresult(), grError);
  EXPECT_EQ(graphresult(), grOk);
}

TEST_F(DeviceTest, StartsIn640x480With16ColoursOnClearedPages) {
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 479);
  EXPECT_EQ(getmaxcolor(), 15);
  EXPECT_EQ(getcolor(), 15);
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
  EXPECT_EQ(count_all(0), console::kPageBytes);
}

TEST_F(DeviceTest, ViewportChecksItsEdges) {
  struct Case {
    int l, t, r, b;
    bool ok;
  } cases[] = {
      {0, 0, 639, 479, true},  {10, 20, 10, 20, true},   {0, 0, 640, 479, false},
      {0, 0, 639, 480, false}, {-1, 0, 100, 100, false}, {0, -1, 100, 100, false},
      {50, 0, 49, 100, false}, {0, 50, 100, 49, false},
  };
  for (const auto& c : cases) {
    setviewport(5, 6, 200, 100, 1);
    moveto(33, 44);
    setviewport(c.l, c.t, c.r, c.b, 1);
    viewporttype vp;
    getviewsettings(&vp);
    if (c.ok) {
      EXPECT_EQ(graphresult(), grOk);
      EXPECT_EQ(vp.left, c.l);
      EXPECT_EQ(vp.bottom, c.b);
      EXPECT_EQ(getx(), 0);
      EXPECT_EQ(gety(), 0);
    } else {
      EXPECT_EQ(graphresult(), grError) << c.l << "," << c.t << "," << c.r << "," << c.b;
      EXPECT_EQ(vp.left, 5);  // unchanged
      EXPECT_EQ(vp.right, 200);
      EXPECT_EQ(getx(), 33);
    }
  }
}

TEST_F(DeviceTest, DrawingIsRelativeToTheViewportAndClippedWhenAsked) {
  // A long line and a big filled shape through a viewport with clipping on:
  // nothing lands outside it; with clipping off the same calls reach out.
  for (int clip : {1, 0}) {
    cleardevice();
    setviewport(100, 100, 199, 149, clip);
    setcolor(14);
    setfillstyle(SOLID_FILL, 14);
    line(-50, 10, 300, 10);
    bar(90, 40, 150, 80);
    fillellipse(0, 0, 30, 30);
    putpixel(-1, -1, 14);
    outtextxy(95, 20, "WIDE TEXT");
    int inside = count(100, 100, 199, 149, 14);
    int outside = count_all(14) - inside;
    EXPECT_GT(inside, 0);
    if (clip) {
      EXPECT_EQ(outside, 0);
    } else {
      EXPECT_GT(outside, 0);
      EXPECT_EQ(px(99, 99), 14);  // putpixel(-1, -1) relative to the corner
    }
    EXPECT_EQ(px(100 + 50, 110), 14);  // the line at viewport y 10
    setviewport(0, 0, 639, 479, 1);
  }
}

TEST_F(DeviceTest, ClearviewportUsesTheBackgroundColour) {
  setbkcolor(3);
  setviewport(10, 10, 19, 14, 1);
  moveto(5, 5);
  clearviewport();
  EXPECT_EQ(count(10, 10, 19, 14, 3), 50);
  EXPECT_EQ(count_all(3), 50);
  EXPECT_EQ(getx(), 0);
  setviewport(0, 0, 639, 479, 1);
  cleardevice();
  EXPECT_EQ(count_all(3), console::kPageBytes);
}

TEST_F(DeviceTest, LineStylesAndThickness) {
  struct Case {
    int style;
    unsigned pattern;
    const char* row;  // the first 32 pixels of a horizontal line
  } cases[] = {
      {SOLID_LINE, 0, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {DOTTED_LINE, 0, "FF..FF..FF..FF..FF..FF..FF..FF.."},
      {CENTER_LINE, 0, "FFFFFF...FFFF...FFFFFF...FFFF..."},
      {DASHED_LINE, 0, "FFFFF...FFFFF...FFFFF...FFFFF..."},
      {USERBIT_LINE, 0x8001, "F..............FF..............F"},
  };
  for (const auto& c : cases) {
    cleardevice();
    setlinestyle(c.style, c.pattern, NORM_WIDTH);
    ASSERT_EQ(graphresult(), grOk);
    line(0, 10, 31, 10);
    EXPECT_EQ(rows(0, 10, 31, 10), std::string(c.row) + "\n") << c.style;
    EXPECT_EQ(count(0, 9, 31, 9, 15) + count(0, 11, 31, 11, 15), 0);
  }
  // Thickness 3 draws three pixels across, 2 draws one.
  cleardevice();
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  line(10, 10, 20, 10);
  line(50, 10, 50, 20);
  EXPECT_EQ(count(10, 9, 20, 11, 15), 33);
  EXPECT_EQ(count(49, 10, 51, 20, 15), 33);
  cleardevice();
  setlinestyle(SOLID_LINE, 0, 2);
  line(10, 10, 20, 10);
  EXPECT_EQ(count_all(15), 11);
  // Bad values change nothing and record -11.
  setlinestyle(5, 0, NORM_WIDTH);
  EXPECT_EQ(graphresult(), grError);
  setlinestyle(DOTTED_LINE, 0, 4);
  EXPECT_EQ(graphresult(), grError);
  cleardevice();
  line(0, 0, 9, 0);
  EXPECT_EQ(count_all(15), 10);  // still solid and thin
}

TEST_F(DeviceTest, ExclusiveOrLinesUndoThemselves) {
  setfillstyle(SOLID_FILL, 5);
  bar(0, 0, 99, 99);
  setwritemode(XOR_PUT);
  setcolor(9);
  line(10, 10, 90, 60);
  rectangle(5, 5, 50, 40);
  EXPECT_EQ(px(5, 5), 5 ^ 9);
  EXPECT_EQ(px(50, 40), 5 ^ 9);  // corners once, not twice
  line(10, 10, 90, 60);
  rectangle(5, 5, 50, 40);
  EXPECT_EQ(count(0, 0, 99, 99, 5), 100 * 100);
  // putpixel and fills always copy.
  putpixel(1, 1, 9);
  EXPECT_EQ(px(1, 1), 9);
  setwritemode(COPY_PUT);
  line(0, 0, 3, 0);
  EXPECT_EQ(px(2, 0), 9);
}

TEST_F(DeviceTest, FillPatternsAreScreenAlignedWithBackgroundZeros) {
  struct Case {
    int pattern;
    const char* rows;  // an 8x8 block at (8, 8)
  } cases[] = {
      {EMPTY_FILL,
       "33333333\n33333333\n33333333\n33333333\n33333333\n33333333\n33333333\n33333333\n"},
      {SOLID_FILL,
       "CCCCCCCC\nCCCCCCCC\nCCCCCCCC\nCCCCCCCC\nCCCCCCCC\nCCCCCCCC\nCCCCCCCC\nCCCCCCCC\n"},
      {LINE_FILL,
       "CCCCCCCC\nCCCCCCCC\n33333333\n33333333\nCCCCCCCC\nCCCCCCCC\n33333333\n33333333\n"},
      {LTSLASH_FILL,
       "3333333C\n333333C3\n33333C33\n3333C333\n333C3333\n33C33333\n3C333333\nC3333333\n"},
      {HATCH_FILL,
       "CCCCCCCC\nC333C333\nC333C333\nC333C333\nCCCCCCCC\nC333C333\nC333C333\nC333C333\n"},
      {XHATCH_FILL,
       "C333333C\n3C3333C3\n33C33C33\n333CC333\n333CC333\n33C33C33\n3C3333C3\nC333333C\n"},
  };
  setbkcolor(3);
  for (const auto& c : cases) {
    setfillstyle(c.pattern, 12);
    bar(8, 8, 15, 15);
    EXPECT_EQ(rows(8, 8, 15, 15), c.rows) << c.pattern;
  }
  // Every pattern fills its whole area with the two colours only.
  for (int p = 0; p <= CLOSE_DOT_FILL; ++p) {
    setfillstyle(p, 12);
    bar(20, 20, 43, 43);
    EXPECT_EQ(count(20, 20, 43, 43, 12) + count(20, 20, 43, 43, 3), 24 * 24) << p;
  }
  setfillstyle(USER_FILL, 4);
  EXPECT_EQ(graphresult(), grError);
}

TEST_F(DeviceTest, FillpolyFillsInsideAndOutlinesInTheLineStyle) {
  setcolor(15);
  setfillstyle(SOLID_FILL, 2);
  int box[] = {10, 10, 10, 20, 30, 20, 30, 10};
  fillpoly(4, box);
  EXPECT_EQ(count(11, 11, 29, 19, 2), 19 * 9);           // inside
  EXPECT_EQ(count(10, 10, 30, 20, 15), 2 * 21 + 2 * 9);  // outline all round
  EXPECT_EQ(count_all(2) + count_all(15), 21 * 11);
  // The outline takes the line style: dotted leaves fill showing at its gaps.
  cleardevice();
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
  fillpoly(4, box);
  EXPECT_EQ(count_all(2) + count_all(15), 21 * 11);
  EXPECT_GT(count(10, 10, 30, 10, 2), 0);
  // A five-pointed star drawn in one stroke leaves its centre empty (even-odd).
  cleardevice();
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  int star[] = {100, 10, 130, 100, 50, 45, 150, 45, 70, 100};
  fillpoly(5, star);
  EXPECT_EQ(px(100, 60), 0);
  EXPECT_EQ(px(100, 30), 2);
}

// Every primitive drawn across each edge and corner of a clipping viewport,
// in thick lines and a patterned fill: some of it lands inside, none outside.
TEST_F(DeviceTest, EveryPrimitiveAcrossTheClipEdgesStaysInside) {
  constexpr int kL = 200, kT = 150, kR = 439, kB = 329;  // the viewport
  std::vector<uint8_t> image(imagesize(0, 0, 39, 29));
  struct Primitive {
    const char* name;
    void (*draw)(int x, int y, void* image);
  };
  const Primitive primitives[] = {
      {"putpixel", [](int x, int y, void*) { putpixel(x, y, 14); }},
      {"line", [](int x, int y, void*) { line(x - 30, y - 7, x + 30, y + 9); }},
      {"rectangle", [](int x, int y, void*) { rectangle(x - 20, y - 15, x + 20, y + 15); }},
      {"bar", [](int x, int y, void*) { bar(x - 20, y - 15, x + 20, y + 15); }},
      {"circle", [](int x, int y, void*) { circle(x, y, 25); }},
      {"arc", [](int x, int y, void*) { arc(x, y, 30, 300, 25); }},
      {"pieslice", [](int x, int y, void*) { pieslice(x, y, 30, 300, 25); }},
      {"sector", [](int x, int y, void*) { sector(x, y, 200, 100, 30, 20); }},
      {"fillellipse", [](int x, int y, void*) { fillellipse(x, y, 30, 20); }},
      {"fillpoly",
       [](int x, int y, void*) {
         const int pts[] = {x - 30, y - 20, x + 30, y - 5, x - 5, y + 25};
         fillpoly(3, pts);
       }},
      {"putimage", [](int x, int y, void* img) { putimage(x - 20, y - 15, img, COPY_PUT); }},
      {"bitmap text",
       [](int x, int y, void*) {
         settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
         outtextxy(x - 30, y - 8, "WIDE");
       }},
      {"stroked text",
       [](int x, int y, void*) {
         settextstyle(TRIPLEX_FONT, VERT_DIR, 2);
         outtextxy(x - 10, y + 15, "Wide");
       }},
  };
  const int w = kR - kL, h = kB - kT;
  const int at[][2] = {{0, h / 2}, {w, h / 2}, {w / 2, 0}, {w / 2, h}, {0, 0}, {w, h}};
  for (const Primitive& p : primitives) {
    for (const auto& xy : at) {
      cleardevice();
      // The image: a block of colour 14 taken from the screen before the viewport.
      setviewport(0, 0, 639, 479, 1);
      setfillstyle(SOLID_FILL, 14);
      bar(0, 0, 39, 29);
      getimage(0, 0, 39, 29, image.data());
      cleardevice();
      setviewport(kL, kT, kR, kB, 1);
      setcolor(14);
      setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
      setfillstyle(HATCH_FILL, 14);
      p.draw(xy[0], xy[1], image.data());
      const int inside = count(kL, kT, kR, kB, 14);
      EXPECT_GT(inside, 0) << p.name << " at " << xy[0] << "," << xy[1];
      EXPECT_EQ(count_all(14), inside) << p.name << " at " << xy[0] << "," << xy[1];
    }
  }
}

TEST_F(DeviceTest, RandomPolygonsStayInsideTheirBoundsAndTheClip) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-200, 800);
  setviewport(100, 80, 400, 300, 1);
  for (int i = 0; i < 200; ++i) {
    cleardevice();
    int n = 3 + i % 6;
    std::vector<int> pts;
    int x0 = 10000, x1 = -10000, y0 = 10000, y1 = -10000;
    for (int k = 0; k < n; ++k) {
      int x = coord(rng), y = coord(rng);
      pts.insert(pts.end(), {x, y});
      x0 = std::min(x0, x + 100);
      x1 = std::max(x1, x + 100);
      y0 = std::min(y0, y + 80);
      y1 = std::max(y1, y + 80);
    }
    setfillstyle(SOLID_FILL, 1 + i % 15);
    fillpoly(n, pts.data());
    int lx = std::max(x0, 100), hx = std::min(x1, 400), ly = std::max(y0, 80),
        hy = std::min(y1, 300);
    int inside =
        lx <= hx && ly <= hy ? (hx - lx + 1) * (hy - ly + 1) - count(lx, ly, hx, hy, 0) : 0;
    EXPECT_EQ(console::kPageBytes - count_all(0), inside) << "polygon " << i;
  }
}

TEST_F(DeviceTest, ArcsFollowTheirAnglesCounterClockwiseFrom3OClock) {
  // The one-degree arc of the star fields: a mark right at the top of its circle.
  arc(300, 300, 90, 91, 130);
  int marks = count_all(15);
  EXPECT_GE(marks, 2);
  EXPECT_LE(marks, 4);
  EXPECT_EQ(px(300, 170), 15);
  EXPECT_EQ(count(290, 160, 302, 180, 15), marks);  // at the top, leaning left
  // Quadrants: 0-90 is up and right in screen terms.
  struct Case {
    int st, end;
    int qx, qy;  // a point on the circle inside the arc
    int nx, ny;  // a point outside it
  } cases[] = {
      {0, 90, 100 + 35, 100 - 35, 100 - 35, 100 + 35},
      {90, 180, 100 - 35, 100 - 35, 100 + 35, 100 + 35},
      {270, 90, 100 + 35, 100 + 35, 100 - 35, 100 - 35},   // end below start: through 0
      {450, 540, 100 - 35, 100 - 35, 100 + 35, 100 - 35},  // past 360: 90 to 180
      {-90, 0, 100 + 35, 100 + 35, 100 - 35, 100 - 35},
  };
  for (const auto& c : cases) {
    cleardevice();
    arc(100, 100, c.st, c.end, 50);
    EXPECT_GT(count(c.qx - 2, c.qy - 2, c.qx + 2, c.qy + 2, 15), 0) << c.st << "-" << c.end;
    EXPECT_EQ(count(c.nx - 2, c.ny - 2, c.nx + 2, c.ny + 2, 15), 0) << c.st << "-" << c.end;
  }
  // A whole circle, the same as 0..360; a negative radius draws nothing.
  cleardevice();
  circle(100, 100, 40);
  std::vector<uint8_t> full(console::page(0).begin(), console::page(0).end());
  cleardevice();
  arc(100, 100, 0, 360, 40);
  EXPECT_TRUE(std::equal(full.begin(), full.end(), console::page(0).begin()));
  EXPECT_EQ(px(140, 100), 15);
  EXPECT_EQ(px(100, 60), 15);
  cleardevice();
  circle(100, 100, -5);
  arc(100, 100, 0, 90, -1);
  ellipse(100, 100, 0, 360, -3, 4);
  sector(100, 100, 0, 360, 5, -4);
  EXPECT_EQ(count_all(0), console::kPageBytes);
}

TEST_F(DeviceTest, SectorsAreFilledAndOutlined) {
  setcolor(14);
  setfillstyle(SOLID_FILL, 4);
  sector(200, 200, 0, 360, 60, 30);
  EXPECT_EQ(px(200, 200), 4);
  EXPECT_EQ(px(260, 200), 14);
  EXPECT_EQ(px(140, 200), 14);
  EXPECT_EQ(px(200, 170), 14);
  EXPECT_EQ(px(262, 200) + px(200, 168), 0);
  // Filled pixels never lie outside the outline's rows.
  for (int y = 160; y < 240; ++y) {
    int first = -1, last = -1;
    for (int x = 130; x < 270; ++x)
      if (px(x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) {
      EXPECT_EQ(px(first, y), 14) << y;
      EXPECT_EQ(px(last, y), 14) << y;
    }
  }
  // A quarter pie: the quadrant up and right, its two radii outlined.
  cleardevice();
  pieslice(100, 100, 0, 90, 40);
  EXPECT_EQ(px(115, 85), 4);
  EXPECT_EQ(px(85, 85) + px(115, 115) + px(85, 115), 0);
  EXPECT_EQ(px(120, 100), 14);  // radius along 0 degrees
  EXPECT_EQ(px(100, 80), 14);   // radius along 90 degrees
  // An ellipse far bigger than the screen covers it all.
  fillellipse(320, 240, 100000, 90000);
  EXPECT_EQ(count_all(4), console::kPageBytes);
}

TEST_F(DeviceTest, ImagesRoundTripInEveryMode) {
  // A band of the screen at 640 x 121 fits one block below 64 KB.
  EXPECT_LT(imagesize(0, 0, 639, 120), 65536u);
  EXPECT_EQ(imagesize(0, 0, 9, 9), imagesize(9, 9, 0, 0));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) putpixel(x, y, (x + y * 3) % 16);
  std::vector<uint8_t> img(imagesize(0, 0, 8, 7));
  getimage(0, 0, 8, 7, img.data());
  struct Case {
    int op, under;
    int (*f)(int src, int dst);
  } cases[] = {
      {COPY_PUT, 6, [](int s, int) { return s; }},
      {XOR_PUT, 6, [](int s, int d) { return s ^ d; }},
      {OR_PUT, 6, [](int s, int d) { return s | d; }},
      {AND_PUT, 6, [](int s, int d) { return s & d; }},
      {NOT_PUT, 6, [](int s, int) { return ~s & 15; }},
  };
  for (const auto& c : cases) {
    setfillstyle(SOLID_FILL, c.under);
    bar(100, 100, 120, 120);
    putimage(101, 102, img.data(), c.op);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(px(101 + x, 102 + y), c.f((x + y * 3) % 16, c.under)) << c.op;
    EXPECT_EQ(px(110, 110), c.under);  // around the image: untouched
    EXPECT_EQ(px(100, 100), c.under);
  }
  // Put partly off screen: clipped, not wrapped.
  cleardevice();
  putimage(635, 476, img.data(), COPY_PUT);
  EXPECT_EQ(px(635, 476), 0);
  EXPECT_EQ(px(639, 479), (4 + 3 * 3) % 16);
  EXPECT_EQ(count(0, 0, 10, 479, 0), 11 * 480);
}

// Images cut by the screen or the clip at an odd or even pixel of their rows:
// every pixel lands where it belongs, nibble order kept.
TEST_F(DeviceTest, ImagesCutAtOddAndEvenPixelsKeepEveryPixelInPlace) {
  auto colour = [](int x, int y) { return (x * 7 + y * 5) % 16; };
  for (int y = 0; y < 480; y += 1)
    for (int x = 0; x < 12; ++x) putpixel(x, y, colour(x, y));
  auto nibble = [](const std::vector<uint8_t>& img, int x, int y) {
    const int w = (img[0] | img[1] << 8) + 1;
    const uint8_t b = img[4 + size_t(y) * size_t((w + 1) / 2) + size_t(x / 2)];
    return x & 1 ? b & 15 : b >> 4;
  };
  for (int left : {-3, -2, 0, 1}) {  // saved from beyond the left edge
    std::vector<uint8_t> img(imagesize(left, 0, left + 8, 2));
    getimage(left, 0, left + 8, 2, img.data());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(nibble(img, x, y), left + x < 0 ? 0 : colour(left + x, y)) << left;
  }
  std::vector<uint8_t> img(imagesize(0, 0, 10, 3));
  getimage(0, 0, 10, 3, img.data());
  struct Case {
    int x, clip_left, clip_right;  // where the image goes, the viewport's columns
  } cases[] = {{-5, 0, 639}, {-4, 0, 639}, {100, 103, 639}, {100, 104, 108}, {633, 0, 639}};
  for (const auto& c : cases) {
    setviewport(0, 0, 639, 479, 0);
    cleardevice();
    setviewport(c.clip_left, 200, c.clip_right, 300, 1);
    putimage(c.x - c.clip_left, 0, img.data(), XOR_PUT);
    setviewport(0, 0, 639, 479, 0);
    int drawn = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 11; ++x) {
        const int sx = c.x + x;
        if (sx < 0 || sx > 639) continue;
        const bool inside = sx >= c.clip_left && sx <= c.clip_right;
        ASSERT_EQ(px(sx, 200 + y), inside ? colour(x, y) : 0) << c.x << " " << x;
        drawn += inside && colour(x, y) != 0;
      }
    EXPECT_EQ(count_all(0), console::kPageBytes - drawn) << c.x;  // nothing beyond it
  }
}

TEST_F(DeviceTest, PagesAreDrawnAndShownApart) {
  setactivepage(1);
  putpixel(5, 5, 12);
  EXPECT_EQ(console::page(1)[5 * 640 + 5], 12);
  EXPECT_EQ(console::page(0)[5 * 640 + 5], 0);
  EXPECT_EQ(console::visual_page(), 0);
  setvisualpage(1);
  EXPECT_EQ(console::visual_page(), 1);
  setactivepage(2);
  EXPECT_EQ(graphresult(), grError);
}

TEST_F(DeviceTest, ModesComeAndGoAndSettingsReturnToDefaults) {
  setcolor(3);
  setviewport(10, 10, 100, 100, 1);
  setlinestyle(DASHED_LINE, 0, THICK_WIDTH);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  putpixel(1, 1, 7);
  restorecrtmode();
  EXPECT_EQ(console::mode(), console::Mode::Text);
  setgraphmode(getgraphmode());
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
  EXPECT_EQ(count_all(0), console::kPageBytes);
  EXPECT_EQ(getcolor(), 15);
  viewporttype vp;
  getviewsettings(&vp);
  EXPECT_EQ(vp.left, 0);
  EXPECT_EQ(vp.right, 639);
  line(0, 5, 9, 5);
  EXPECT_EQ(count_all(15), 10);  // solid, thin
  closegraph();
  EXPECT_EQ(console::mode(), console::Mode::Text);
}

TEST_F(DeviceTest, AProgramStartedOnAGraphicsScreenLeavesItInGraphics) {
  // As the screen saver does under the menu shell: the parent's graphics mode
  // is what closegraph returns to.
  closegraph();
  console::set_mode(console::Mode::Graphics);
  int gd = DETECT, gm = 0;
  initgraph(&gd, &gm, "");
  ASSERT_EQ(graphresult(), grOk);
  closegraph();
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
}

}  // namespace
