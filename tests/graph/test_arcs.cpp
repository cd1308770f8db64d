// Arcs and ellipse outlines against the plain rule they follow, pixel by
// pixel: every point of the midpoint ellipse, kept when its angle (atan2 in
// the ellipse's own scale, in degrees counter-clockwise from 3 o'clock) lies
// in the arc, thickened and clipped like any outline. The device finds the
// kept points more cheaply; it must keep exactly the same ones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "graph_test_util.h"
#include "platform/console/console.h"
#include "platform/graph/graph.h"

namespace {

using namespace graph;
using graph_test::Clip;
using graph_test::Device;
using ArcTest = Device;

// The first quadrant of the ellipse, from its top to its right end (the
// midpoint method, step for step).
std::vector<std::pair<int, int>> quadrant_points(int a, int b) {
  std::vector<std::pair<int, int>> pts;
  if (a == 0 || b == 0) {
    if (a == 0)
      for (int y = b; y >= 0; --y) pts.emplace_back(0, y);
    else
      for (int x = 0; x <= a; ++x) pts.emplace_back(x, 0);
    return pts;
  }
  int64_t a2 = int64_t(a) * a, b2 = int64_t(b) * b;
  int64_t x = 0, y = b, dx = 0, dy = 2 * a2 * y;
  int64_t d = 4 * b2 - 4 * a2 * b + a2;
  while (dx < dy) {
    pts.emplace_back(int(x), int(y));
    ++x;
    dx += 2 * b2;
    if (d < 0) {
      d += 4 * (dx + b2);
    } else {
      --y;
      dy -= 2 * a2;
      d += 4 * (dx - dy + b2);
    }
  }
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    pts.emplace_back(int(x), int(y));
    --y;
    dy -= 2 * a2;
    if (d > 0) {
      d += 4 * (a2 - dy);
    } else {
      ++x;
      dx += 2 * b2;
      d += 4 * (dx - dy + a2);
    }
  }
  return pts;
}

// The arc as the per-pixel rule draws it into `page`, centre and clip in
// screen coordinates.
void model_arc(std::vector<uint8_t>& page, const Clip& clip, int cx, int cy, int st, int end,
               int rx, int ry, bool thick, int color) {
  if (rx < 0 || ry < 0) return;
  rx = std::min(rx, 32767);
  ry = std::min(ry, 32767);
  int a0 = ((st % 360) + 360) % 360, b0 = ((end % 360) + 360) % 360;
  if (b0 < a0 || (b0 == a0 && st != end)) b0 += 360;
  st = a0;
  end = b0;
  bool full = end - st >= 360;
  // Whole quadrants inside the arc are drawn without an angle per pixel.
  bool whole[4];
  for (int q = 0; q < 4; ++q) {
    double q0 = 90.0 * q, q1 = q0 + 90.0;
    whole[q] = full || (q0 >= st && q1 <= end) || (q0 + 360 >= st && q1 + 360 <= end);
  }
  int sx = std::max(rx, 1), sy = std::max(ry, 1);
  auto set = [&](int x, int y) {
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) return;
    page[size_t(y) * console::kWidth + size_t(x)] = uint8_t(color & 15);
  };
  auto put = [&](int px, int py) {
    int q = py <= 0 ? (px >= 0 ? 0 : 1) : (px < 0 ? 2 : 3);
    if (!whole[q]) {
      double a = std::atan2(-double(py) * sx, double(px) * sy) * 180.0 / std::numbers::pi;
      if (a < 0) a += 360.0;
      if (!((a >= st && a <= end) || (a + 360.0 >= st && a + 360.0 <= end))) return;
    }
    int x = cx + px, y = cy + py;
    if (!thick) {
      set(x, y);
    } else if (int64_t(std::abs(py)) * sx >= int64_t(std::abs(px)) * sy) {
      for (int d = -1; d <= 1; ++d) set(x, y + d);
    } else {
      for (int d = -1; d <= 1; ++d) set(x + d, y);
    }
  };
  for (auto [dx, dy] : quadrant_points(rx, ry)) {
    put(dx, -dy);
    if (dx) put(-dx, -dy);
    if (dy) put(dx, dy);
    if (dx && dy) put(-dx, dy);
  }
}

std::string describe(int cx, int cy, int st, int end, int rx, int ry, bool thick, const Clip& vp,
                     bool clip) {
  return "centre " + std::to_string(cx) + "," + std::to_string(cy) + " angles " +
         std::to_string(st) + ".." + std::to_string(end) + " radii " + std::to_string(rx) + "," +
         std::to_string(ry) + (thick ? " thick" : " thin") + " viewport " + std::to_string(vp.x0) +
         "," + std::to_string(vp.y0) + "-" + std::to_string(vp.x1) + "," + std::to_string(vp.y1) +
         (clip ? " clipped" : " unclipped");
}

TEST_F(ArcTest, EveryPixelFollowsTheAngleRule) {
  // Angles that sit on quadrant ends, wrap, run backwards or past a turn,
  // beside random ones.
  const int angles[] = {0,   1,    44,   45,   46,   89,   90,   91,   135,  179,  180, 181,
                        269, 270,  271,  359,  360,  361,  450,  720,  721,  -1,   -45, -90,
                        -91, -180, -270, -359, -360, -361, -450, -720, 1000, -1000};
  // Radii from none to far past the screen, the star marks' 130 among them.
  const int radii[] = {0, 1, 2, 3, 5, 8, 13, 40, 100, 130, 239, 240, 320, 500, 900, 5000, 40000};
  std::mt19937 rng(28);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto angle = [&] {
    return pick(0, 2) ? angles[pick(0, int(std::size(angles)) - 1)] : pick(-800, 800);
  };
  auto radius = [&] {
    return pick(0, 3) ? radii[pick(0, int(std::size(radii)) - 1)] : pick(0, 700);
  };
  std::vector<uint8_t> want(console::kPageBytes);
  for (int i = 0; i < 1500; ++i) {
    // The whole screen, or a viewport clipped or not, partly off the arc.
    Clip vp{0, 0, console::kWidth - 1, console::kHeight - 1};
    bool clip = true;
    if (i % 3) {
      vp.x0 = pick(0, 600);
      vp.y0 = pick(0, 440);
      vp.x1 = pick(vp.x0, console::kWidth - 1);
      vp.y1 = pick(vp.y0, console::kHeight - 1);
      clip = i % 3 == 1;
    }
    int st = angle(), end = i % 7 == 0 ? st : angle();
    int rx = radius(), ry = i % 4 == 0 ? rx : radius();
    // Centres near the viewport, so big arcs cross it, and some off the screen.
    int x = pick(-300, 900) - vp.x0, y = pick(-300, 800) - vp.y0;
    bool thick = i % 2;
    int color = 1 + i % 15;

    setviewport(0, 0, console::kWidth - 1, console::kHeight - 1, 1);
    std::ranges::fill(console::page(0), uint8_t(0));
    setviewport(vp.x0, vp.y0, vp.x1, vp.y1, clip);
    setcolor(color);
    setlinestyle(SOLID_LINE, 0, thick ? THICK_WIDTH : NORM_WIDTH);
    ellipse(x, y, st, end, rx, ry);

    std::ranges::fill(want, uint8_t(0));
    Clip c = clip ? vp : Clip{0, 0, console::kWidth - 1, console::kHeight - 1};
    model_arc(want, c, vp.x0 + x, vp.y0 + y, st, end, rx, ry, thick, color);
    auto got = console::page(0);
    auto diff = std::mismatch(want.begin(), want.end(), got.begin());
    ASSERT_TRUE(diff.first == want.end())
        << describe(vp.x0 + x, vp.y0 + y, st, end, rx, ry, thick, vp, clip) << ": pixel "
        << (diff.first - want.begin()) % console::kWidth << ","
        << (diff.first - want.begin()) / console::kWidth << " is " << int(*diff.second)
        << ", the rule gives " << int(*diff.first);
  }
}

}  // namespace
