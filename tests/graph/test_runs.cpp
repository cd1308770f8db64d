// Lines, fill rows and images are written many pixels a step (runs, 64-bit
// words, vector registers): here they are held to the rule pixel by pixel,
// at odd and even offsets, at lengths on both sides of a word and of a line
// pattern's period, in every write mode, and cut by the clip and by the
// screen's edges. Each case starts on a background that differs from pixel
// to pixel, so a pixel written twice, skipped or moved shows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graph_test_util.h"
#include "platform/console/console.h"
#include "platform/graph/graph.h"
#include "platform/graph/internal.h"

namespace {

using namespace graph;
using RunsTest = graph_test::Device;
using Page = std::vector<uint8_t>;

constexpr int kW = console::kWidth, kH = console::kHeight;

struct Box {
  int x0, y0, x1, y1;  // inclusive, screen coordinates
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
constexpr Box kScreen{0, 0, kW - 1, kH - 1};

uint8_t background(int x, int y) {
  return uint8_t((x * 7 + y * 3 + x / 16) % 16);
}

void paint_background() {
  auto p = console::page(0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[size_t(y) * kW + size_t(x)] = background(x, y);
}

Page with_background() {
  Page p(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[size_t(y) * kW + size_t(x)] = background(x, y);
  return p;
}

uint8_t& at(Page& p, int x, int y) {
  return p[size_t(y) * kW + size_t(x)];
}

// Empty when the active page is `want`, else where it first differs.
std::string difference(const Page& want) {
  const auto got = console::page(0);
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return "first at " + std::to_string(i % kW) + "," + std::to_string(i / kW) + ": want " +
             std::to_string(want[i]) + ", got " + std::to_string(got[i]);
  return "";
}

// --- lines ---------------------------------------------------------------------------

struct Style {
  int style;
  unsigned pattern;  // for USERBIT_LINE
  unsigned bits;     // the pattern drawn
};
constexpr Style kStyles[] = {
    {SOLID_LINE, 0, 0xFFFF},        {DOTTED_LINE, 0, 0xCCCC},       {CENTER_LINE, 0, 0xFC78},
    {DASHED_LINE, 0, 0xF8F8},       {USERBIT_LINE, 0x8001, 0x8001}, {USERBIT_LINE, 0x7FFE, 0x7FFE},
    {USERBIT_LINE, 0x0000, 0x0000},
};

// A horizontal or vertical line by its rule: step k lies k pixels from the
// first end, drawn when bit k % 16 of the pattern (from the top) is set; a
// thick line adds the pixels either side across it (a point: above and below).
void straight_line_rule(Page& p, int x1, int y1, int x2, int y2, unsigned bits, bool thick,
                        int color, bool xor_put, const Box& clip) {
  const int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  const bool flat = y1 == y2;
  for (int k = 0; k <= steps; ++k) {
    if (!(bits & (0x8000u >> (k & 15)))) continue;
    for (int d = thick ? -1 : 0; d <= (thick ? 1 : 0); ++d) {
      const int x = x1 + sx * k + (flat ? 0 : d), y = y1 + sy * k + (flat ? d : 0);
      if (!clip.contains(x, y)) continue;
      at(p, x, y) = xor_put ? uint8_t((at(p, x, y) ^ color) & 15) : uint8_t(color);
    }
  }
}

TEST_F(RunsTest, StraightLinesAreThePixelsOfTheirStepsInEveryStyleAndMode) {
  struct Line {
    int x1, y1, x2, y2;  // screen coordinates
  } lines[] = {
      {3, 40, 3, 40},     {5, 41, 6, 41},     {7, 42, 30, 42},      {30, 43, 7, 43},
      {8, 44, 71, 44},    {101, 45, 109, 45}, {216, 46, 200, 46},   {-40, 47, 700, 47},
      {700, 48, -40, 48}, {0, 0, 639, 0},     {639, 479, 0, 479},   {50, 10, 50, 43},
      {51, 60, 51, 20},   {0, -30, 0, 500},   {639, 500, 639, -30},
  };
  // The whole screen, and a clip cutting the runs at odd and even pixels.
  const Box clips[] = {kScreen, {13, 15, 602, 470}};
  for (const Box& clip : clips) {
    const bool whole = clip.x0 == 0;
    setviewport(clip.x0, clip.y0, clip.x1, clip.y1, whole ? 0 : 1);
    for (const Line& l : lines)
      for (const Style& st : kStyles)
        for (int thickness : {NORM_WIDTH, THICK_WIDTH})
          for (int mode : {COPY_PUT, XOR_PUT}) {
            paint_background();
            setlinestyle(st.style, st.pattern, thickness);
            setwritemode(mode);
            setcolor(11);
            line(l.x1 - clip.x0, l.y1 - clip.y0, l.x2 - clip.x0, l.y2 - clip.y0);
            Page want = with_background();
            straight_line_rule(want, l.x1, l.y1, l.x2, l.y2, st.bits, thickness == THICK_WIDTH, 11,
                               mode == XOR_PUT, clip);
            ASSERT_EQ(difference(want), "")
                << "line " << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2 << " pattern "
                << std::hex << st.bits << std::dec << " thickness " << thickness << " mode " << mode
                << (whole ? "" : " clipped");
          }
  }
}

// What the clip leaves of a shape is what the shape draws unclipped, inside
// the clip: clipping takes pixels away and moves none, along any slope.
TEST_F(RunsTest, ClippingTakesPixelsAwayAndMovesNone) {
  struct Shape {
    const char* name;
    void (*draw)();
  } shapes[] = {
      {"shallow lines",
       [] {
         line(-20, -7, 150, 40);
         line(150, 41, -20, -6);
         line(-30, 100, 700, 160);
       }},
      {"steep lines",
       [] {
         line(-7, -20, 40, 150);
         line(41, 150, -6, -20);
         line(300, -50, 320, 500);
       }},
      {"diagonals", [] { line(-10, -10, 250, 250); }},
      {"rectangles",
       [] {
         rectangle(-3, -3, 40, 30);
         rectangle(100, 80, 200, 400);
         rectangle(5, 5, 6, 6);
       }},
      {"star",
       [] {
         const int star[] = {100, -40, 130, 60, 10, 5, 190, 5, 70, 60, 100, -40};
         drawpoly(6, star);
       }},
  };
  const Box vp{21, 17, 250, 230};
  for (const Shape& s : shapes)
    for (const Style& st : kStyles)
      for (int thickness : {NORM_WIDTH, THICK_WIDTH})
        for (int mode : {COPY_PUT, XOR_PUT}) {
          setlinestyle(st.style, st.pattern, thickness);
          setwritemode(mode);
          setcolor(13);
          paint_background();
          setviewport(vp.x0, vp.y0, vp.x1, vp.y1, 0);
          s.draw();
          const auto drawn = console::page(0);
          Page want = with_background();
          for (int y = vp.y0; y <= vp.y1; ++y)
            for (int x = vp.x0; x <= vp.x1; ++x) at(want, x, y) = drawn[size_t(y) * kW + size_t(x)];
          paint_background();
          setviewport(vp.x0, vp.y0, vp.x1, vp.y1, 1);
          s.draw();
          ASSERT_EQ(difference(want), "")
              << s.name << " pattern " << std::hex << st.bits << std::dec << " thickness "
              << thickness << " mode " << mode;
        }
}

// --- fill rows -------------------------------------------------------------------------

TEST_F(RunsTest, FillRowsFollowTheScreenAlignedPatternFromAnyColumn) {
  constexpr uint8_t kRows[12][8] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
      {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
      {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
      {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
      {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
      {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
      {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
      {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
  };
  auto pattern_pixel = [&](int pattern, int x, int y) {
    return uint8_t(kRows[pattern][y & 7] & (0x80 >> (x & 7)) ? 9 : 6);
  };
  setbkcolor(6);
  // Rows of the screen's whole width, which are filled as one block: from
  // odd and even rows, fewer and more than the pattern's eight, to the foot.
  for (int pattern = EMPTY_FILL; pattern <= CLOSE_DOT_FILL; ++pattern)
    for (int top : {0, 3, 37})
      for (int height : {1, 8, 9, 17, 443}) {
        paint_background();
        setfillstyle(pattern, 9);
        bar(0, top, kW - 1, top + height - 1);
        Page want = with_background();
        for (int y = top; y < top + height; ++y)
          for (int x = 0; x < kW; ++x) at(want, x, y) = pattern_pixel(pattern, x, y);
        ASSERT_EQ(difference(want), "") << "pattern " << pattern << " across the screen from row "
                                        << top << ", " << height << " high";
      }
  // The window a menu page begins with: the whole page as a polygon, filled
  // in the pattern and outlined in the drawing colour.
  for (int pattern = EMPTY_FILL; pattern <= CLOSE_DOT_FILL; ++pattern) {
    paint_background();
    setfillstyle(pattern, 9);
    setcolor(14);
    const int page[] = {0, 0, 0, kH - 1, kW - 1, kH - 1, kW - 1, 0};
    fillpoly(4, page);
    Page want = with_background();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        at(want, x, y) = x == 0 || y == 0 || x == kW - 1 || y == kH - 1
                             ? uint8_t(14)
                             : pattern_pixel(pattern, x, y);
    ASSERT_EQ(difference(want), "") << "the page's polygon in pattern " << pattern;
  }
  for (int pattern = EMPTY_FILL; pattern <= CLOSE_DOT_FILL; ++pattern)
    for (int left = 96; left <= 104; ++left)
      for (int width : {1, 7, 8, 9, 16, 17, 31, 32, 33, 40, 70}) {
        const Box b{left, 37, left + width - 1, 46};
        paint_background();
        setfillstyle(pattern, 9);
        bar(b.x0, b.y0, b.x1, b.y1);
        Page want = with_background();
        for (int y = b.y0; y <= b.y1; ++y)
          for (int x = b.x0; x <= b.x1; ++x) at(want, x, y) = pattern_pixel(pattern, x, y);
        ASSERT_EQ(difference(want), "")
            << "pattern " << pattern << " from " << left << ", " << width << " wide";
      }
}

// --- polygons --------------------------------------------------------------------------

// Is (x, y) on the closed region of a polygon whose sides are all horizontal
// or vertical: on a side, or inside by the crossing number of a ray to the
// right (vertical sides over [low end, high end), so no vertex counts twice).
bool in_closed_region(const std::vector<int>& pts, int x, int y) {
  const size_t n = pts.size() / 2;
  int crossings = 0;
  for (size_t i = 0; i < n; ++i) {
    const int xa = pts[2 * i], ya = pts[2 * i + 1];
    const int xb = pts[2 * ((i + 1) % n)], yb = pts[2 * ((i + 1) % n) + 1];
    if (x >= std::min(xa, xb) && x <= std::max(xa, xb) && y >= std::min(ya, yb) &&
        y <= std::max(ya, yb))
      return true;
    if (xa == xb && xa > x && y >= std::min(ya, yb) && y < std::max(ya, yb)) ++crossings;
  }
  return crossings % 2 == 1;
}

// A polygon of horizontal and vertical sides, filled and outlined in one
// colour, covers its closed region exactly: rows between two corners are
// alike, rows at a corner are not.
TEST_F(RunsTest, PolygonsOfUprightSidesCoverTheirClosedRegion) {
  struct Shape {
    const char* name;
    std::vector<int> pts;  // screen coordinates
  } shapes[] = {
      {"the page", {-5, -5, -5, 600, 700, 600, 700, -5}},
      {"box", {10, 10, 10, 20, 30, 20, 30, 10}},
      {"one row", {10, 30, 40, 30}},
      {"two rows", {10, 40, 40, 40, 40, 41, 10, 41}},
      {"notch from the top", {50, 10, 50, 60, 90, 60, 90, 10, 77, 10, 77, 36, 63, 36, 63, 10}},
      {"notch from the bottom",
       {50, 70, 90, 70, 90, 120, 77, 120, 77, 84, 63, 84, 63, 120, 50, 120}},
      {"stairs",
       {100, 10, 100, 90, 180, 90, 180, 70, 160, 70, 160, 50, 140, 50, 140, 30, 120, 30, 120, 10}},
      {"cross", {230, 10, 250, 10, 250, 30, 270, 30, 270, 50, 250, 50,
                 250, 70, 230, 70, 230, 50, 210, 50, 210, 30, 230, 30}},
      {"comb", {300, 10, 300, 80, 380, 80, 380, 10, 370, 10, 370, 60,
                350, 60, 350, 10, 340, 10, 340, 60, 320, 60, 320, 10}},
      {"beyond the clip", {5, 200, 5, 300, 400, 300, 400, 250, 200, 250, 200, 200}},
  };
  const Box clips[] = {kScreen, {13, 15, 330, 270}};
  for (const Box& clip : clips)
    for (const Shape& s : shapes) {
      cleardevice();
      setviewport(clip.x0, clip.y0, clip.x1, clip.y1, clip.x0 == 0 ? 0 : 1);
      setcolor(12);
      setfillstyle(SOLID_FILL, 12);
      std::vector<int> rel = s.pts;
      for (size_t i = 0; i < rel.size(); i += 2) {
        rel[i] -= clip.x0;
        rel[i + 1] -= clip.y0;
      }
      fillpoly(int(rel.size() / 2), rel.data());
      Page want(size_t(kW) * kH, 0);
      for (int y = clip.y0; y <= clip.y1; ++y)
        for (int x = clip.x0; x <= clip.x1; ++x)
          if (in_closed_region(s.pts, x, y)) at(want, x, y) = 12;
      ASSERT_EQ(difference(want), "") << s.name << (clip.x0 == 0 ? "" : " clipped");
    }
}

// --- images ----------------------------------------------------------------------------

// The bytes getimage must give for a rectangle of the page: u16 width - 1,
// u16 height - 1, rows of two pixels a byte (the left one high), 0 for what
// lies beyond the screen and for the padding of an odd width.
std::vector<uint8_t> image_rule(const Page& p, int x0, int y0, int w, int h) {
  const size_t row_bytes = size_t(w + 1) / 2;
  std::vector<uint8_t> img(4 + row_bytes * size_t(h), 0);
  img[0] = uint8_t((w - 1) & 0xFF);
  img[1] = uint8_t((w - 1) >> 8);
  img[2] = uint8_t((h - 1) & 0xFF);
  img[3] = uint8_t((h - 1) >> 8);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int x = x0 + i, y = y0 + j;
      const int v = kScreen.contains(x, y) ? p[size_t(y) * kW + size_t(x)] : 0;
      img[4 + size_t(j) * row_bytes + size_t(i / 2)] |= uint8_t(i & 1 ? v : v << 4);
    }
  return img;
}

int image_pixel(const std::vector<uint8_t>& img, int i, int j) {
  const int w = (img[0] | img[1] << 8) + 1;
  const uint8_t b = img[4 + size_t(j) * size_t((w + 1) / 2) + size_t(i / 2)];
  return i & 1 ? b & 15 : b >> 4;
}

TEST_F(RunsTest, ImagesKeepEveryPixelAtEveryWidthOffsetAndMode) {
  struct Take {
    int x, y, w, h;  // screen coordinates
  } takes[] = {
      {0, 0, 1, 3},
      {1, 2, 2, 2},
      {3, 5, 15, 2},
      {2, 7, 16, 3},
      {5, 1, 17, 2},
      {1, 3, 31, 2},
      {0, 4, 32, 2},
      {7, 6, 33, 3},
      {0, 9, 63, 2},
      {1, 9, 65, 2},
      {0, 100, 640, 5},
      {-1, 50, 640, 3},
      {-2, 60, 640, 2},
      {-3, 70, 645, 2},
      {600, 476, 50, 6},
      // On both sides of one and two steps of the widest registers (64 pixels).
      {0, 11, 64, 2},
      {1, 12, 95, 2},
      {2, 13, 127, 2},
      {0, 14, 128, 2},
      {3, 15, 129, 3},
      {0, 120, 640, 121},
  };
  struct Mode {
    int op;
    int (*f)(int image, int under);
  } modes[] = {
      {COPY_PUT, [](int s, int) { return s; }},      {XOR_PUT, [](int s, int d) { return s ^ d; }},
      {OR_PUT, [](int s, int d) { return s | d; }},  {AND_PUT, [](int s, int d) { return s & d; }},
      {NOT_PUT, [](int s, int) { return ~s & 15; }},
  };
  // Where the image goes (its left and top on the screen) and the clip.
  struct Put {
    int x, y;
    Box clip;
  } places[] = {
      {0, 200, kScreen},
      {1, 201, kScreen},
      {-1, 202, kScreen},
      {-2, 203, kScreen},
      {600, 476, kScreen},
      {20, 210, {23, 0, 600, 211}},
      {20, 212, {24, 213, 57, 479}},
  };
  // With the widest registers (where the processor has them) and without;
  // a failure leaves them on for the tests after this one.
  struct WideAgain {
    ~WideAgain() { graph::detail::set_wide_images(true); }
  } wide_again;
  for (bool wide : {true, false}) {
    const bool used = graph::detail::set_wide_images(wide);
    for (const Take& t : takes) {
      paint_background();
      setviewport(0, 0, kW - 1, kH - 1, 1);
      std::vector<uint8_t> img(imagesize(t.x, t.y, t.x + t.w - 1, t.y + t.h - 1), 0xA5);
      getimage(t.x, t.y, t.x + t.w - 1, t.y + t.h - 1, img.data());
      ASSERT_EQ(img, image_rule(with_background(), t.x, t.y, t.w, t.h))
          << "taken at " << t.x << "," << t.y << ", " << t.w << " x " << t.h
          << (used ? " (wide)" : "");
      for (const Put& pl : places)
        for (const Mode& m : modes) {
          paint_background();
          setviewport(pl.clip.x0, pl.clip.y0, pl.clip.x1, pl.clip.y1, 1);
          putimage(pl.x - pl.clip.x0, pl.y - pl.clip.y0, img.data(), m.op);
          Page want = with_background();
          for (int j = 0; j < t.h; ++j)
            for (int i = 0; i < t.w; ++i) {
              const int x = pl.x + i, y = pl.y + j;
              if (pl.clip.contains(x, y) && kScreen.contains(x, y))
                at(want, x, y) = uint8_t(m.f(image_pixel(img, i, j), at(want, x, y)));
            }
          ASSERT_EQ(difference(want), "")
              << t.w << " x " << t.h << " taken at " << t.x << "," << t.y << ", put at " << pl.x
              << "," << pl.y << " in mode " << m.op << (used ? " (wide)" : "");
        }
    }
  }
}

}  // namespace
