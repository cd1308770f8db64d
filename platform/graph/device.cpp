// The graphics device: start-up, errors, settings, viewports, lines, fills,
// ellipses and images, drawn into the active page of the shared console.
//
// Every primitive works the same way: translate by the viewport, intersect
// with the clip rectangle and return when nothing is left, then write pixels
// or scan lines inside it. Each helper below says whether it clips itself or
// expects clipped input.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graph/internal.h"

namespace graph {
namespace detail {

State& state() {
  static State s;
  return s;
}

void set_error(int code) {
  state().error = code;
}

void reset_device() {
  state() = State{};
}

void reset_settings() {
  State& s = state();
  s.color = 15;
  s.bkcolor = 0;
  s.line_style = SOLID_LINE;
  s.line_pattern = 0xFFFF;
  s.thickness = NORM_WIDTH;
  s.fill_pattern = SOLID_FILL;
  s.fill_color = 15;
  s.write_mode = COPY_PUT;
  s.vp = {0, 0, console::kWidth - 1, console::kHeight - 1, 1};
  s.cpx = s.cpy = 0;
  s.active_page = 0;
  s.font = DEFAULT_FONT;
  s.direction = HORIZ_DIR;
  s.charsize = 1;
  s.multx = s.divx = s.multy = s.divy = 1;
  s.hjust = LEFT_TEXT;
  s.vjust = TOP_TEXT;
  s.encoding = CP437_TEXT;
}

std::span<uint8_t> active() {
  return console::page(state().active_page);
}

Rect screen_rect() {
  return {0, 0, console::kWidth - 1, console::kHeight - 1};
}

Rect viewport_rect() {
  return viewport_of(state());
}

Rect clip_rect() {
  return clip_of(state());
}

void plot(std::span<uint8_t> page, const Rect& clip, int x, int y, int color, int op) {
  if (!clip.contains(x, y)) return;
  uint8_t& p = page[size_t(y) * console::kWidth + size_t(x)];
  p = op == XOR_PUT ? uint8_t((p ^ color) & 15) : uint8_t(color & 15);
}

namespace {

// True when no pixel of a line between the two points, one pixel thick or
// three, can fall inside the clip: its bounds, grown by the thick line's
// side pixel, miss the clip.
PC_GRAPH_INLINE bool misses(int x1, int y1, int x2, int y2, Rect clip) {
  return Rect::spanning(x1, y1, x2, y2).intersect(clip.grown(1)).empty();
}

// One pixel of a line: the colour, or the old pixel exclusive-or the colour.
inline void put_pixel(uint8_t& p, int color, bool xor_put) {
  p = xor_put ? uint8_t((p ^ color) & 15) : uint8_t(color & 15);
}

// `n` pixels of a row from `p` on, eight at a time through 64-bit words:
// all of them when `on` is null (a solid line), else those whose byte in
// `on` is 0xFF (`on` repeats every 16 pixels: on[k] == on[k + 16]). Expects
// clipped input.
void line_run(uint8_t* p, int n, const uint8_t* on, int color, bool xor_put) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  if (!on && !xor_put) {
    if (n < 8) {  // the short strokes of text: no call
      for (int k = 0; k < n; ++k) p[k] = uint8_t(color & 15);
    } else {
      std::memset(p, color & 15, size_t(n));
    }
    return;
  }
  const uint64_t c = uint64_t(color & 15) * kOnes;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t m = ~uint64_t(0), old;
    if (on) std::memcpy(&m, on + (k & 15), 8);
    std::memcpy(&old, p + k, 8);
    const uint64_t v = xor_put ? (old ^ c) & (15 * kOnes) : c;
    old = (old & ~m) | (v & m);
    std::memcpy(p + k, &old, 8);
  }
  for (; k < n; ++k)
    if (!on || on[k & 15]) put_pixel(p[k], color, xor_put);
}

// A horizontal or vertical line (or one point): the pixels walk_line gives,
// as runs inside the clip with no test per pixel. The walk's step at a pixel
// is its distance from (x1, y1), counted modulo 16 for the pattern (unsigned:
// no overflow however far off the screen the ends lie). Clips.
void straight_line(std::span<uint8_t> page_span, const Rect& clip, int x1, int y1, int x2, int y2,
                   unsigned pattern, bool thick, int color, bool xor_put) {
  assert(x1 == x2 || y1 == y2);
  const bool flat = y1 == y2;  // thick: three rows; else three columns
  const bool solid = (pattern & 0xFFFF) == 0xFFFF;
  Rect r = Rect::spanning(x1, y1, x2, y2);
  if (thick) r = flat ? Rect{r.x0, r.y0 - 1, r.x1, r.y1 + 1} : Rect{r.x0 - 1, r.y0, r.x1 + 1, r.y1};
  r = r.intersect(clip);
  if (r.empty()) return;
  uint8_t* page = page_span.data();
  if (flat) {
    uint8_t on[24];
    if (!solid)
      for (unsigned k = 0; k < 24; ++k) {
        const unsigned x = unsigned(r.x0) + k;
        const unsigned step = x1 < x2 ? x - unsigned(x1) : unsigned(x1) - x;
        on[k] = pattern & (0x8000u >> (step & 15)) ? 0xFF : 0;
      }
    for (int y = r.y0; y <= r.y1; ++y)
      line_run(page + size_t(y) * console::kWidth + size_t(r.x0), r.x1 - r.x0 + 1,
               solid ? nullptr : on, color, xor_put);
    return;
  }
  // Down each column (one to three), a pixel a row: the pixels are distinct,
  // so their order does not matter.
  const size_t top = size_t(r.y0) * console::kWidth, bottom = size_t(r.y1) * console::kWidth;
  for (int x = r.x0; x <= r.x1; ++x) {
    uint8_t* column = page + x;
    if (solid && !xor_put) {
      const uint8_t c = uint8_t(color & 15);
      for (size_t i = top; i <= bottom; i += console::kWidth) column[i] = c;
      continue;
    }
    for (int y = r.y0; y <= r.y1; ++y) {
      if (!solid) {
        const unsigned step = y1 < y2 ? unsigned(y) - unsigned(y1) : unsigned(y1) - unsigned(y);
        if (!(pattern & (0x8000u >> (step & 15)))) continue;
      }
      put_pixel(column[size_t(y) * console::kWidth], color, xor_put);
    }
  }
}

}  // namespace

void styled_line(int x1, int y1, int x2, int y2, int color, int op) {
  const State& s = state();
  Rect clip = clip_rect();
  if (misses(x1, y1, x2, y2, clip)) return;
  unsigned pattern = s.line_pattern & 0xFFFF;
  bool thick = s.thickness == THICK_WIDTH;
  auto page = active();
  // Rectangles and frames are most lines: runs, not pixels.
  if (x1 == x2 || y1 == y2)
    return straight_line(page, clip, x1, y1, x2, y2, pattern, thick, color, op == XOR_PUT);
  bool mostly_horizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  // A line whose thick bounds lie inside the clip needs no test per pixel.
  const Rect bounds = Rect::spanning(x1, y1, x2, y2).grown(thick ? 1 : 0);
  const bool inside = bounds.intersect(clip).same(bounds);
  const bool xor_put = op == XOR_PUT;
  auto put = [&](int x, int y) {
    if (inside)
      put_pixel(page[size_t(y) * console::kWidth + size_t(x)], color, xor_put);
    else
      plot(page, clip, x, y, color, op);
  };
  walk_line(x1, y1, x2, y2, [&](int x, int y, int step) {
    if (!(pattern & (0x8000u >> (step & 15)))) return;
    if (!thick) {
      put(x, y);
    } else if (mostly_horizontal) {
      for (int d = -1; d <= 1; ++d) put(x, y + d);
    } else {
      for (int d = -1; d <= 1; ++d) put(x + d, y);
    }
  });
}

void plain_line(int x1, int y1, int x2, int y2, int color) {
  // The strokes of every letter come here one by one: the clip is taken and
  // cut once, and upright strokes are written straight away.
  const Rect bounds = Rect::spanning(x1, y1, x2, y2);
  const Rect r = bounds.intersect(clip_of(state()));
  if (r.empty()) return;
  uint8_t* page = active().data();
  const uint8_t c = uint8_t(color & 15);
  if (y1 == y2) {
    uint8_t* p = page + size_t(r.y0) * console::kWidth + size_t(r.x0);
    for (int k = 0, n = r.x1 - r.x0 + 1; k < n; ++k) p[k] = c;
    return;
  }
  if (x1 == x2) {
    uint8_t* p = page + size_t(r.y0) * console::kWidth + size_t(r.x0);
    for (int k = 0, n = r.y1 - r.y0 + 1; k < n; ++k) p[size_t(k) * console::kWidth] = c;
    return;
  }
  // A stroke inside the clip, as most are, needs no test per pixel.
  if (r.same(bounds))
    return walk_line(x1, y1, x2, y2,
                     [&](int x, int y, int) { page[size_t(y) * console::kWidth + size_t(x)] = c; });
  walk_line(x1, y1, x2, y2, [&](int x, int y, int) {
    if (r.contains(x, y)) page[size_t(y) * console::kWidth + size_t(x)] = c;
  });
}

}  // namespace detail

using namespace detail;

namespace {

constexpr unsigned kLinePatterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// The twelve fill patterns, eight rows each, bit 7 at the left.
constexpr uint8_t kFillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty: background colour
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // --- lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // /// light
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // /// thick
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // \\\ thick
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},  // \\\ light
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

// One scan line of fill, xa..xb of row y in screen coordinates: pattern bits
// 1 take the fill colour, bits 0 the background colour. Expects clipped
// input: xa <= xb, the whole span inside the clip.
void fill_row(std::span<uint8_t> page, int y, int xa, int xb) {
  assert(screen_rect().contains(xa, y) && screen_rect().contains(xb, y) && xa <= xb);
  const State& s = state();
  uint8_t* row = page.data() + size_t(y) * console::kWidth;
  uint8_t bits = kFillPatterns[s.fill_pattern][y & 7];
  uint8_t fg = uint8_t(s.fill_color & 15), bg = uint8_t(s.bkcolor & 15);
  const size_t n = size_t(xb - xa + 1);
  if (bits == 0xFF || bits == 0x00) {
    std::memset(row + xa, bits ? fg : bg, n);
    return;
  }
  // The pattern is aligned to the screen, so the eight pixels from xa on
  // repeat all along the span: 32 of them stored again and again.
  uint8_t pixels[32];
  for (int k = 0; k < 8; ++k) pixels[k] = (bits & (0x80 >> ((xa + k) & 7))) ? fg : bg;
  for (int k = 8; k < 32; ++k) pixels[k] = pixels[k - 8];
  uint8_t* p = row + xa;
  size_t k = 0;
  for (; k + 32 <= n; k += 32) std::memcpy(p + k, pixels, 32);
  std::memcpy(p + k, pixels, n - k);
}

// Rows y0..y1 of fill, each from xa to xb, as fill_row. Rows of the screen's
// whole width follow one another in the page: one block for them all, a
// solid or empty fill set at once, a pattern's eight rows copied on.
void fill_rows(std::span<uint8_t> page, int y0, int y1, int xa, int xb) {
  if (xa != 0 || xb != console::kWidth - 1 || y1 - y0 < 8) {
    for (int y = y0; y <= y1; ++y) fill_row(page, y, xa, xb);
    return;
  }
  const State& s = state();
  const uint8_t* rows = kFillPatterns[s.fill_pattern];
  const size_t w = console::kWidth;
  uint8_t* first = page.data() + size_t(y0) * w;
  if (std::all_of(rows, rows + 8, [&](uint8_t b) { return b == rows[0]; }) &&
      (rows[0] == 0xFF || rows[0] == 0x00)) {
    std::memset(first, rows[0] ? s.fill_color & 15 : s.bkcolor & 15, size_t(y1 - y0 + 1) * w);
    return;
  }
  for (int y = y0; y < y0 + 8; ++y) fill_row(page, y, xa, xb);
  for (int y = y0 + 8; y <= y1; y += 8)
    std::memcpy(page.data() + size_t(y) * w, first, size_t(std::min(8, y1 - y + 1)) * w);
}

// The same for any span in screen coordinates. Clips.
void fill_span(std::span<uint8_t> page, const Rect& clip, int y, int xa, int xb) {
  const Rect r = Rect{xa, y, xb, y}.intersect(clip);
  if (r.empty()) return;
  fill_row(page, y, r.x0, r.x1);
}

// Row limits of a filled ellipse: for each |dy| from 0 to ry, the largest
// |dx| of the outline on that row (so a fill never leaves its outline).
struct RowLimit {
  int cx, cy;
  std::vector<int> half;  // by |dy|
  bool limits(int y, int& xa, int& xb) const {
    int dy = std::abs(y - cy);
    if (dy >= int(half.size())) return false;
    xa = std::max(xa, cx - half[size_t(dy)]);
    xb = std::min(xb, cx + half[size_t(dy)]);
    return xa <= xb;
  }
};

// Even-odd scan fill of a polygon in screen coordinates, optionally limited
// to the rows of an ellipse. Clips.
void scan_fill(const std::vector<std::pair<double, double>>& pts, const RowLimit* limit) {
  if (pts.size() < 3) return;
  Rect clip = clip_rect();
  double ymin = pts[0].second, ymax = pts[0].second;
  for (auto& p : pts) {
    ymin = std::min(ymin, p.second);
    ymax = std::max(ymax, p.second);
  }
  int y0 = std::max(int(std::ceil(ymin)), clip.y0);
  int y1 = std::min(int(std::floor(ymax)), clip.y1);
  if (y0 > y1) return;
  auto page = active();
  // The edges sorted by their top; each row looks only at the edges that
  // reach it (an active list), so long outlines of many short edges stay cheap.
  struct Edge {
    double xa, ya, xb, yb;
  };
  // Kept from fill to fill, so that a fill allocates nothing once they have
  // grown (the device is used from one thread).
  static std::vector<Edge> edges;
  static std::vector<const Edge*> act;
  static std::vector<double> xs;
  static std::vector<std::pair<int, int>> spans;  // of the row, clipped
  edges.clear();
  act.clear();
  size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    auto [xa, ya] = pts[i];
    auto [xb, yb] = pts[(i + 1) % n];
    if (ya == yb) continue;
    if (ya > yb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    edges.push_back({xa, ya, xb, yb});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ya < b.ya; });
  size_t next = 0;
  const int bottom = int(std::floor(ymax));
  for (int y = y0; y <= y1; ++y) {
    xs.clear();
    spans.clear();
    bool last_row = y == bottom;
    bool vertical = true;  // every edge that crosses the row
    double crossed_until = std::numeric_limits<double>::infinity();  // the lowest end of them
    while (next < edges.size() && edges[next].ya <= y) act.push_back(&edges[next++]);
    // One pass: drops the edges that ended above the row, keeping the order,
    // and crosses the others.
    size_t kept = 0;
    for (size_t i = 0; i < act.size(); ++i) {
      const Edge* e = act[i];
      if (e->yb < y) continue;
      act[kept++] = e;
      // Half-open rows [ya, yb) so a shared vertex counts once; the last row
      // takes (ya, yb] so a flat bottom is filled too.
      bool in = last_row ? (y > e->ya && y <= e->yb) : (y >= e->ya && y < e->yb);
      // A vertical edge (every side of a window) crosses each row at its x:
      // no division.
      if (!in) continue;
      xs.push_back(e->xa == e->xb ? e->xa
                                  : e->xa + (y - e->ya) * (e->xb - e->xa) / (e->yb - e->ya));
      vertical = vertical && e->xa == e->xb;
      crossed_until = std::min(crossed_until, e->yb);
    }
    act.resize(kept);
    if (xs.size() == 2) {  // most rows of most shapes
      if (xs[1] < xs[0]) std::swap(xs[0], xs[1]);
    } else {
      std::sort(xs.begin(), xs.end());
    }
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      double lo = std::ceil(xs[i] - 1e-9), hi = std::floor(xs[i + 1] + 1e-9);
      if (lo > clip.x1 || hi < clip.x0) continue;
      int xa = int(std::max(lo, double(clip.x0))), xb = int(std::min(hi, double(clip.x1)));
      if (xa > xb || (limit && !limit->limits(y, xa, xb))) continue;
      fill_row(page, y, xa, xb);
      spans.emplace_back(xa, xb);
    }
    // The rows below, up to the next edge's top, the end of an edge crossing
    // this row, or the last row, are crossed by the same edges; when these are
    // all vertical they cross them where they cross this one: the same spans
    // (a window's whole page is one row computed).
    if (limit || !vertical || last_row) continue;
    double until = crossed_until;
    if (next < edges.size()) until = std::min(until, edges[next].ya);
    int alike = std::min(y1, bottom - 1);  // the last row alike: below `until`
    if (std::ceil(until) - 1 < alike) alike = int(std::ceil(until) - 1);
    if (y < alike)
      for (auto [xa, xb] : spans) fill_rows(page, y + 1, alike, xa, xb);
    y = std::max(y, alike);
  }
}

// The first quadrant of an axis-aligned ellipse (midpoint method): f(dx, dy)
// with dx, dy >= 0, from the top of the ellipse to its right end. No
// clipping: `f` clips.
template <class F>
void ellipse_quadrant(int a, int b, F f) {
  if (a == 0 || b == 0) {
    if (a == 0)
      for (int y = b; y >= 0; --y) f(0, y);
    else
      for (int x = 0; x <= a; ++x) f(x, 0);
    return;
  }
  int64_t a2 = int64_t(a) * a, b2 = int64_t(b) * b;
  int64_t x = 0, y = b;
  int64_t dx = 0, dy = 2 * a2 * y;
  int64_t d = 4 * b2 - 4 * a2 * b + a2;
  while (dx < dy) {
    f(int(x), int(y));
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
    f(int(x), int(y));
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
}

// Angles in degrees, counter-clockwise from 3 o'clock, brought to
// 0 <= st < 360 and st <= end <= st + 360.
void normalise(int& st, int& end) {
  int a = ((st % 360) + 360) % 360, b = ((end % 360) + 360) % 360;
  if (b < a || (b == a && st != end)) b += 360;
  st = a;
  end = b;
}

// The points of the first quadrant, in ellipse_quadrant's order, for the
// radii asked last: outlines and fills of one ellipse, and the star fields'
// many arcs of one size, walk the quadrant once.
struct QuadrantPoint {
  int dx, dy;
};

const std::vector<QuadrantPoint>& quadrant_points(int a, int b) {
  static std::vector<QuadrantPoint> pts;
  static int ka = -1, kb = -1;
  if (a != ka || b != kb) {
    // Each step moves x (while the outline is flat) or y (while it is steep)
    // by one: a + b + 2 points at most.
    pts.clear();
    pts.reserve(size_t(a) + size_t(b) + 2);
    ellipse_quadrant(a, b, [&](int dx, int dy) { pts.push_back({dx, dy}); });
    ka = a;
    kb = b;
  }
  return pts;
}

// The first index of lo..hi-1 where `holds` is false, `holds` being true up
// to some index and false from there on (hi when it always holds).
template <class P>
int first_false(int lo, int hi, P holds) {
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (holds(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The outline of an elliptical arc in screen coordinates, in the drawing
// colour and line thickness (arcs are always solid). Clips.
// Radii are 16-bit, as the callers' coordinates are; larger ones would
// overflow the ellipse arithmetic.
constexpr int kMaxRadius = 32767;

// Screen quadrants counter-clockwise from up and right: the sign of x and of
// y from the centre to a point, and whether the angle rises along the
// quadrant's points.
constexpr int kQuadrantX[4] = {1, -1, -1, 1}, kQuadrantY[4] = {-1, -1, 1, 1};
constexpr bool kAngleRises[4] = {false, true, false, true};

// The points an arc keeps, as runs lo..hi-1 of the quadrant's points by
// screen quadrant: a whole quadrant, or at most two runs where an end of the
// arc falls in it.
struct ArcRun {
  int q, lo, hi;
};
struct ArcRuns {
  int count = 0;
  ArcRun run[8];
};

// A point at (px, py) from the centre belongs to the arc when its angle, in
// degrees counter-clockwise from 3 o'clock and in the ellipse's own scale,
// lies between st and end (normalised), or does one turn on. Along one
// quadrant that angle only rises or only falls, so the ends of the runs are
// found by halving, not by an angle per point. They do not depend on the
// centre: the last arc's are kept, for the star fields' many equal arcs.
const ArcRuns& arc_runs(int rx, int ry, int st, int end) {
  static ArcRuns runs;
  static int key[4] = {-1, -1, -1, -1};
  if (key[0] == rx && key[1] == ry && key[2] == st && key[3] == end) return runs;
  key[0] = rx;
  key[1] = ry;
  key[2] = st;
  key[3] = end;
  runs.count = 0;
  const auto& pts = quadrant_points(rx, ry);
  const int n = int(pts.size());
  const int sx = std::max(rx, 1), sy = std::max(ry, 1);
  // dx never falls and dy never rises along the quadrant, so the points with
  // dx > 0 are a tail of it and those with dy > 0 a head; a point on an axis
  // belongs to the quadrant up and right, or to the one down and right.
  const int dx_from = first_false(0, n, [&](int i) { return pts[size_t(i)].dx == 0; });
  const int dy_to = first_false(0, n, [&](int i) { return pts[size_t(i)].dy > 0; });
  const int from[4] = {0, dx_from, dx_from, 0}, to[4] = {n, n, dy_to, dy_to};
  bool full = end - st >= 360;
  for (int q = 0; q < 4; ++q) {
    if (from[q] >= to[q]) continue;
    // Whole quadrants inside or outside the arc need no angle at all.
    double q0 = 90.0 * q, q1 = q0 + 90.0;
    bool in = (q0 >= st && q1 <= end) || (q0 + 360 >= st && q1 + 360 <= end);
    bool touch = (q1 >= st && q0 <= end) || (q1 + 360 >= st && q0 + 360 <= end);
    if (full || in) {
      runs.run[runs.count++] = {q, from[q], to[q]};
      continue;
    }
    if (!touch) continue;
    // The angle of point i, exactly as a point-by-point test computes it,
    // so the runs end where its would.
    auto angle = [&](int i) {
      int px = kQuadrantX[q] * pts[size_t(i)].dx, py = kQuadrantY[q] * pts[size_t(i)].dy;
      double a = std::atan2(-double(py) * sx, double(px) * sy) * 180.0 / std::numbers::pi;
      if (a < 0) a += 360.0;
      return a;
    };
    // The quadrant's angles lie within q0..q1 up to rounding: a turn that
    // cannot meet them needs no search.
    for (double turn : {0.0, 360.0}) {
      if (end < q0 + turn - 0.5 || st > q1 + turn + 0.5) continue;
      auto at = [&](int i) { return angle(i) + turn; };
      int lo, hi;
      if (kAngleRises[q]) {
        lo = first_false(from[q], to[q], [&](int i) { return at(i) < st; });
        hi = first_false(lo, to[q], [&](int i) { return at(i) <= end; });
      } else {
        lo = first_false(from[q], to[q], [&](int i) { return at(i) > end; });
        hi = first_false(lo, to[q], [&](int i) { return at(i) >= st; });
      }
      if (lo < hi) runs.run[runs.count++] = {q, lo, hi};
    }
  }
  return runs;
}

void draw_arc(int cx, int cy, int st, int end, int rx, int ry) {
  if (rx < 0 || ry < 0) return;
  rx = std::min(rx, kMaxRadius);
  ry = std::min(ry, kMaxRadius);
  normalise(st, end);
  const State& s = state();
  const Rect clip = clip_rect();
  // The bounds of the ellipse, grown by a thick outline's side pixel.
  if (Rect{cx - rx, cy - ry, cx + rx, cy + ry}.grown(1).intersect(clip).empty()) return;
  const ArcRuns& runs = arc_runs(rx, ry, st, end);
  const auto& pts = quadrant_points(rx, ry);
  uint8_t* page = active().data();
  const uint8_t color = uint8_t(s.color & 15);
  const bool thick = s.thickness == THICK_WIDTH;
  const int sx = std::max(rx, 1), sy = std::max(ry, 1);
  // Points of a run whose pixels may fall inside the clip: as x and y are
  // monotonic along it too, a run again, inside the clip grown by a thick
  // outline's side pixel.
  const Rect reach = thick ? clip.grown(1) : clip;
  for (int k = 0; k < runs.count; ++k) {
    const auto [q, from, to] = runs.run[k];
    const int mx = kQuadrantX[q], my = kQuadrantY[q];
    // x = cx + mx * dx within reach.x0..x1 is dx within xlo..xhi; the same for y.
    int64_t xlo = mx > 0 ? int64_t(reach.x0) - cx : int64_t(cx) - reach.x1;
    int64_t xhi = mx > 0 ? int64_t(reach.x1) - cx : int64_t(cx) - reach.x0;
    int64_t ylo = my > 0 ? int64_t(reach.y0) - cy : int64_t(cy) - reach.y1;
    int64_t yhi = my > 0 ? int64_t(reach.y1) - cy : int64_t(cy) - reach.y0;
    int lo = std::max(first_false(from, to, [&](int i) { return pts[size_t(i)].dx < xlo; }),
                      first_false(from, to, [&](int i) { return pts[size_t(i)].dy > yhi; }));
    int hi = std::min(first_false(lo, to, [&](int i) { return pts[size_t(i)].dx <= xhi; }),
                      first_false(lo, to, [&](int i) { return pts[size_t(i)].dy >= ylo; }));
    if (!thick) {
      for (int i = lo; i < hi; ++i) {
        const QuadrantPoint p = pts[size_t(i)];
        page[size_t(cy + my * p.dy) * console::kWidth + size_t(cx + mx * p.dx)] = color;
      }
      continue;
    }
    for (int i = lo; i < hi; ++i) {
      const QuadrantPoint p = pts[size_t(i)];
      int x = cx + mx * p.dx, y = cy + my * p.dy;
      // Flat parts of the outline grow up and down, steep parts sideways.
      bool flat = int64_t(p.dy) * sx >= int64_t(p.dx) * sy;
      for (int d = -1; d <= 1; ++d) {
        int tx = flat ? x : x + d, ty = flat ? y + d : y;
        if (clip.contains(tx, ty)) page[size_t(ty) * console::kWidth + size_t(tx)] = color;
      }
    }
  }
}

RowLimit ellipse_rows(int cx, int cy, int rx, int ry) {
  RowLimit r{cx, cy, std::vector<int>(size_t(ry) + 1, 0)};
  for (const QuadrantPoint& p : quadrant_points(rx, ry))
    r.half[size_t(p.dy)] = std::max(r.half[size_t(p.dy)], p.dx);
  return r;
}

// A filled sector or ellipse at viewport coordinates, then its outline.
// Translates and clips.
void filled_sector(int x, int y, int st, int end, int rx, int ry, bool outline_radii) {
  if (rx < 0 || ry < 0) return;
  rx = std::min(rx, kMaxRadius);
  ry = std::min(ry, kMaxRadius);
  const State& s = state();
  int cx = s.vp.left + x, cy = s.vp.top + y;
  int a = st, b = end;
  normalise(a, b);
  const Rect clip = clip_rect();
  if (Rect{cx - rx, cy - ry, cx + rx, cy + ry}.intersect(clip).empty()) return;
  RowLimit rows = ellipse_rows(cx, cy, rx, ry);
  if (b - a >= 360) {
    auto page = active();
    for (int dy = -ry; dy <= ry; ++dy) {
      int h = rows.half[size_t(std::abs(dy))];
      fill_span(page, clip, cy + dy, cx - h, cx + h);
    }
  } else {
    // The wedge: a polygon whose sides touch the ellipse from outside (steps
    // of at most 10 degrees, corners at 1/cos(half a step)), so it covers the
    // sector; the ellipse's row limits then cut the curved side exactly.
    std::vector<std::pair<double, double>> pts{{cx, cy}};
    int segments = std::max(1, (b - a + 9) / 10);
    double half = (b - a) / (2.0 * segments) * std::numbers::pi / 180.0;
    double grow = 1.0 / std::cos(half);
    for (int i = 0; i <= segments; ++i) {
      double t = (a + (b - a) * double(i) / segments) * std::numbers::pi / 180.0;
      pts.emplace_back(cx + (rx * grow + 2) * std::cos(t), cy - (ry * grow + 2) * std::sin(t));
    }
    scan_fill(pts, &rows);
  }
  draw_arc(cx, cy, st, end, rx, ry);
  if (outline_radii && b - a < 360) {
    for (int angle : {a, b}) {
      double t = angle * std::numbers::pi / 180.0;
      int ex = cx + int(std::lround(rx * std::cos(t)));
      int ey = cy - int(std::lround(ry * std::sin(t)));
      styled_line(cx, cy, ex, ey, s.color, COPY_PUT);
    }
  }
  console::changed();
}

void clear_pages() {
  for (int p = 0; p < console::kPages; ++p) console::clear_page(p);
}

}  // namespace

// --- start-up ----------------------------------------------------------------------

int registerbgidriver(std::span<const uint8_t> driver) {
  if (!files::parse_driver(driver)) {
    set_error(grInvalidDriver);
    return grInvalidDriver;
  }
  state().registered_driver.assign(driver.begin(), driver.end());
  return VGA;
}

int registerbgifont(std::span<const uint8_t> font) {
  auto f = files::parse_font(font);
  if (!f) {
    set_error(grInvalidFont);
    return grInvalidFont;
  }
  state().registered_fonts[size_t(f->id)].assign(font.begin(), font.end());
  state().fonts[size_t(f->id)].reset();
  return f->id;
}

void initgraph(int* graphdriver, int* graphmode, const char* path) {
  State& s = state();
  auto fail = [&](int code) {
    s.error = code;
    if (graphdriver) *graphdriver = code;
  };
  s.path = path ? path : "";
  if (!console::open_display()) return fail(grNotDetected);
  s.driver_file = "EGAVGA.BGI";
  std::optional<files::Driver> driver;
  if (!s.registered_driver.empty()) {
    driver = files::parse_driver(s.registered_driver);
  } else {
    if (s.path.empty()) return fail(grFileNotFound);
    auto bytes = files::read_file(dos::dos_name(dos::join(s.path, s.driver_file)));
    if (!bytes) return fail(grFileNotFound);
    driver = files::parse_driver(*bytes);
    if (!driver) return fail(grInvalidDriver);
  }
  s.driver = std::move(driver);
  if (!s.initialised) s.found_graphics = console::mode() == console::Mode::Graphics;
  for (int f = 1; f < 3; ++f)
    if (s.registered_fonts[size_t(f)].empty()) s.fonts[size_t(f)].reset();
  console::set_mode(console::Mode::Graphics);
  reset_settings();
  clear_pages();
  console::set_visual_page(0);
  console::changed();
  s.initialised = true;
  s.error = grOk;
  if (graphdriver) *graphdriver = VGA;
  if (graphmode) *graphmode = VGAHI;
}

int graphresult() {
  int e = state().error;
  state().error = grOk;
  return e;
}

std::string grapherrormsg(int errorcode) {
  const State& s = state();
  switch (errorcode) {
    case 0:
      return "No error";
    case -1:
      return "(BGI) graphics not installed";
    case -2:
      return "Graphics hardware not detected";
    case -3:
      return "Device driver file not found (" + s.driver_file + ")";
    case -4:
      return "Invalid device driver file (" + s.driver_file + ")";
    case -5:
      return "Not enough memory to load driver";
    case -6:
      return "Out of memory in scan fill";
    case -7:
      return "Out of memory in flood fill";
    case -8:
      return "Font file not found (" + s.font_file + ")";
    case -9:
      return "Not enough memory to load font";
    case -10:
      return "Invalid graphics mode for selected driver";
    case -11:
      return "Graphics error";
    case -12:
      return "Graphics I/O error";
    case -13:
      return "Invalid font file (" + s.font_file + ")";
    case -14:
      return "Invalid font number";
    case -16:
      return "Invalid Printer Initialize";
    case -17:
      return "Printer Module Not Linked";
    case -18:
      return "Invalid File Version Number";
    default:
      return "Graphics error (" + std::to_string(errorcode) + ")";
  }
}

void restorecrtmode() {
  if (console::mode() == console::Mode::Graphics)
    console::set_mode(console::mode_before_graphics());
}

namespace {
// The mode that initgraph found: a program started from another's graphics
// screen (the screen saver under the menu shell) leaves the screen in graphics.
void restore_found_mode() {
  if (state().found_graphics)
    console::set_mode(console::Mode::Graphics);
  else
    restorecrtmode();
}
}  // namespace

void setgraphmode(int mode) {
  State& s = state();
  if (!s.initialised) return set_error(grNoInitGraph);
  if (mode != VGAHI) return set_error(grInvalidMode);
  console::set_mode(console::Mode::Graphics);
  reset_settings();
  clear_pages();
  console::set_visual_page(0);
  console::changed();
}

int getgraphmode() {
  return VGAHI;
}

void closegraph() {
  State& s = state();
  if (!s.initialised) return;
  restore_found_mode();
  s.initialised = false;
  s.driver.reset();
  for (int f = 1; f < 3; ++f) s.fonts[size_t(f)].reset();
  reset_settings();
}

void cleardevice() {
  const State& s = state();
  auto page = active();
  std::fill(page.begin(), page.end(), uint8_t(s.bkcolor & 15));
  state().cpx = state().cpy = 0;
  console::changed();
}

int getmaxx() {
  return console::kWidth - 1;
}
int getmaxy() {
  return console::kHeight - 1;
}
int getmaxcolor() {
  return 15;
}

// --- settings --------------------------------------------------------------------

void setcolor(int color) {
  state().color = color & 15;
}
int getcolor() {
  return state().color;
}
void setbkcolor(int color) {
  state().bkcolor = color & 15;
}
int getbkcolor() {
  return state().bkcolor;
}

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
  if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE || thickness > THICK_WIDTH)
    return set_error(grError);
  State& s = state();
  s.line_style = linestyle;
  s.line_pattern = linestyle == USERBIT_LINE ? (upattern & 0xFFFF) : kLinePatterns[linestyle];
  s.thickness = thickness == THICK_WIDTH ? THICK_WIDTH : NORM_WIDTH;
}

void setfillstyle(int pattern, int color) {
  if (pattern < EMPTY_FILL || pattern > CLOSE_DOT_FILL) return set_error(grError);
  state().fill_pattern = pattern;
  state().fill_color = color & 15;
}

void setwritemode(int mode) {
  if (mode == COPY_PUT || mode == XOR_PUT) state().write_mode = mode;
}

void setviewport(int left, int top, int right, int bottom, int clip) {
  if (left < 0 || top < 0 || right > getmaxx() || bottom > getmaxy() || right < left ||
      bottom < top)
    return set_error(grError);
  State& s = state();
  s.vp = {left, top, right, bottom, clip};
  s.cpx = s.cpy = 0;
}

void getviewsettings(viewporttype* viewport) {
  if (viewport) *viewport = state().vp;
}

void clearviewport() {
  State& s = state();
  const Rect r = viewport_rect();
  auto page = active();
  for (int y = r.y0; y <= r.y1; ++y)
    std::memset(page.data() + size_t(y) * console::kWidth + r.x0, s.bkcolor & 15,
                size_t(r.x1 - r.x0 + 1));
  s.cpx = s.cpy = 0;
  console::changed();
}

void setactivepage(int page) {
  if (page < 0 || page >= console::kPages) return set_error(grError);
  state().active_page = page;
}

void setvisualpage(int page) {
  if (page < 0 || page >= console::kPages) return set_error(grError);
  console::set_visual_page(page);
  console::changed();
}

// --- drawing ---------------------------------------------------------------------

void putpixel(int x, int y, int color) {
  const State& s = state();
  const int sx = s.vp.left + x, sy = s.vp.top + y;
  const Rect clip = clip_rect();
  if (!clip.contains(sx, sy)) return;
  plot(active(), clip, sx, sy, color, COPY_PUT);
  console::changed();
}

unsigned getpixel(int x, int y) {
  const State& s = state();
  x += s.vp.left;
  y += s.vp.top;
  if (!screen_rect().contains(x, y)) return 0;
  return active()[size_t(y) * console::kWidth + size_t(x)];
}

void moveto(int x, int y) {
  state().cpx = x;
  state().cpy = y;
}
void moverel(int dx, int dy) {
  state().cpx += dx;
  state().cpy += dy;
}
int getx() {
  return state().cpx;
}
int gety() {
  return state().cpy;
}

void line(int x1, int y1, int x2, int y2) {
  const State& s = state();
  int ox = s.vp.left, oy = s.vp.top;
  styled_line(ox + x1, oy + y1, ox + x2, oy + y2, s.color, s.write_mode);
  console::changed();
}

void lineto(int x, int y) {
  State& s = state();
  line(s.cpx, s.cpy, x, y);
  s.cpx = x;
  s.cpy = y;
}

void linerel(int dx, int dy) {
  const State& s = state();
  lineto(s.cpx + dx, s.cpy + dy);
}

void rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const State& s = state();
  int ox = s.vp.left, oy = s.vp.top, c = s.color, op = s.write_mode;
  // Each pixel once, so an exclusive-or frame drawn twice leaves no trace.
  // Thick sides meet in square corners: the top and bottom run on over the
  // sides' outer half, and the sides start below them, so no corner pixel is
  // left with what was beneath the frame.
  const int h = s.thickness == THICK_WIDTH && bottom - top > 2 && right > left ? 1 : 0;
  styled_line(ox + left - h, oy + top, ox + right + h, oy + top, c, op);
  if (bottom > top) styled_line(ox + left - h, oy + bottom, ox + right + h, oy + bottom, c, op);
  if (bottom - top > 1 + 2 * h) {
    styled_line(ox + left, oy + top + 1 + h, ox + left, oy + bottom - 1 - h, c, op);
    if (right > left)
      styled_line(ox + right, oy + top + 1 + h, ox + right, oy + bottom - 1 - h, c, op);
  }
  console::changed();
}

void bar(int left, int top, int right, int bottom) {
  const State& s = state();
  const Rect r = Rect::spanning(left, top, right, bottom)
                     .translated(s.vp.left, s.vp.top)
                     .intersect(clip_rect());
  if (r.empty()) return;
  fill_rows(active(), r.y0, r.y1, r.x0, r.x1);
  console::changed();
}

void drawpoly(int numpoints, const int* points) {
  if (numpoints < 1 || !points) return;
  const State& s = state();
  int ox = s.vp.left, oy = s.vp.top;
  if (numpoints == 1)
    styled_line(ox + points[0], oy + points[1], ox + points[0], oy + points[1], s.color,
                s.write_mode);
  for (int i = 0; i + 1 < numpoints; ++i)
    styled_line(ox + points[2 * i], oy + points[2 * i + 1], ox + points[2 * i + 2],
                oy + points[2 * i + 3], s.color, s.write_mode);
  console::changed();
}

void fillpoly(int numpoints, const int* points) {
  if (numpoints < 1 || !points) return;
  const State& s = state();
  static std::vector<std::pair<double, double>> pts;  // kept: no allocation per call
  pts.clear();
  for (int i = 0; i < numpoints; ++i)
    pts.emplace_back(s.vp.left + points[2 * i], s.vp.top + points[2 * i + 1]);
  scan_fill(pts, nullptr);
  int ox = s.vp.left, oy = s.vp.top;
  for (int i = 0; i < numpoints; ++i) {
    int j = (i + 1) % numpoints;
    styled_line(ox + points[2 * i], oy + points[2 * i + 1], ox + points[2 * j],
                oy + points[2 * j + 1], s.color, s.write_mode);
  }
  console::changed();
}

void circle(int x, int y, int radius) {
  if (radius < 0) return;
  const State& s = state();
  draw_arc(s.vp.left + x, s.vp.top + y, 0, 360, radius, radius);
  console::changed();
}

void arc(int x, int y, int stangle, int endangle, int radius) {
  ellipse(x, y, stangle, endangle, radius, radius);
}

void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
  if (xradius < 0 || yradius < 0) return;
  const State& s = state();
  draw_arc(s.vp.left + x, s.vp.top + y, stangle, endangle, xradius, yradius);
  console::changed();
}

void sector(int x, int y, int stangle, int endangle, int xradius, int yradius) {
  filled_sector(x, y, stangle, endangle, xradius, yradius, true);
}

void pieslice(int x, int y, int stangle, int endangle, int radius) {
  filled_sector(x, y, stangle, endangle, radius, radius, true);
}

void fillellipse(int x, int y, int xradius, int yradius) {
  filled_sector(x, y, 0, 360, xradius, yradius, false);
}

// --- images ---------------------------------------------------------------------------
// A saved image: u16 width - 1, u16 height - 1, then the rows, two pixels a
// byte (the left one in the high nibble).

namespace {

// Sixty-four pixels a step through AVX2 registers where the processor has
// them (chosen at run time), thirty-two through SSE2 registers where there
// are some, then sixteen through 64-bit words (memcpy: any alignment, no
// aliasing) when the byte order of the words is known, then a pair at a time.
constexpr bool kWords = std::endian::native == std::endian::little;

#if defined(__x86_64__) || defined(__i386__)
#define PC_GRAPH_AVX2 1
// Asked of the processor (and of the system, which must save its registers)
// once, before main: the detection is set up first, whatever the order of
// the constructors.
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
bool g_wide = has_avx2();
#else
bool g_wide = false;
#endif

// 0x0F in every byte of a pixel, word or register: an inverted pixel stays
// below 16.
template <class T>
T low_nibbles();
template <>
inline uint8_t low_nibbles<uint8_t>() {
  return 0x0F;
}
template <>
inline uint64_t low_nibbles<uint64_t>() {
  return 0x0F0F0F0F0F0F0F0Fu;
}
#ifdef __SSE2__
template <>
inline __m128i low_nibbles<__m128i>() {
  return _mm_set1_epi8(0x0F);
}
#endif

// An image pixel `v` put over the screen's `o` in write mode kOp, bitwise,
// so a pixel, a word and a register of pixels go alike.
template <int kOp, class T>
inline T combine(T o, T v) {
  if constexpr (kOp == XOR_PUT) return T(o ^ v);
  if constexpr (kOp == OR_PUT) return T(o | v);
  if constexpr (kOp == AND_PUT) return T(o & v);
  if constexpr (kOp == NOT_PUT) return T(~v & low_nibbles<T>());
  (void)o;
  return v;
}

// Eight pixels (a word, one a byte, each below 16) as four image bytes, the
// left pixel of each pair in the high nibble.
inline uint32_t pack8(uint64_t v) {
  v = (v << 4 | v >> 8) & 0x00FF00FF00FF00FFu;
  v = (v | v >> 8) & 0x0000FFFF0000FFFFu;
  return uint32_t(v | v >> 16);
}

// Four image bytes as eight pixels, one a byte.
inline uint64_t unpack8(uint32_t q) {
  uint64_t v = q;
  v = (v | v << 16) & 0x0000FFFF0000FFFFu;
  v = (v | v << 8) & 0x00FF00FF00FF00FFu;
  return (v >> 4 & 0x000F000F000F000Fu) | (v & 0x000F000F000F000Fu) << 8;
}

#ifdef PC_GRAPH_AVX2
// The AVX2 steps of pack_row and put_row: as many whole steps of 64 pixels as
// `count` holds, from `src` (pixels) or `p` (image bytes, two pixels each);
// returns the pixels done. Each step loads and stores whole registers at a
// multiple of 32 bytes from the start, inside the run the caller clipped:
// the undefined-behaviour checks, which doubled a screen save's time in the
// fuzz builds, are left out of these two loops alone (the address checks
// stay, and the image tests hold both paths to the pixel rule).
__attribute__((target("avx2"), no_sanitize("undefined"))) unsigned pack_wide(const uint8_t* src,
                                                                             unsigned count,
                                                                             uint8_t* p) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  // In each 16-bit lane: left pixel * 16 + right pixel, the image byte.
  const __m256i weights = _mm256_set1_epi16(0x0110);
  const size_t steps = count / 64;
  for (size_t i = 0; i < steps; ++i) {
    const auto* in = reinterpret_cast<const __m256i*>(src) + 2 * i;
    const __m256i a = _mm256_maddubs_epi16(_mm256_and_si256(_mm256_loadu_si256(in), low), weights);
    const __m256i b =
        _mm256_maddubs_epi16(_mm256_and_si256(_mm256_loadu_si256(in + 1), low), weights);
    // The pack works on each half of the registers: the halves put in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p) + i, packed);
  }
  return unsigned(steps * 64);
}

template <int kOp>
__attribute__((target("avx2"), no_sanitize("undefined"))) unsigned put_wide(const uint8_t* p,
                                                                            unsigned count,
                                                                            uint8_t* d) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  const size_t steps = count / 64;
  for (size_t i = 0; i < steps; ++i) {
    // Image bytes 0-7 and 16-23 in the low half, 8-15 and 24-31 in the high
    // one: each half then unpacks into 32 pixels in order.
    const __m256i q =
        _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p) + i), 0xD8);
    const __m256i left = _mm256_and_si256(_mm256_srli_epi16(q, 4), low);
    const __m256i right = _mm256_and_si256(q, low);
    const __m256i v[2] = {_mm256_unpacklo_epi8(left, right), _mm256_unpackhi_epi8(left, right)};
    auto* at = reinterpret_cast<__m256i*>(d) + 2 * i;
    for (int h = 0; h < 2; ++h) {
      __m256i out = v[h];
      if constexpr (kOp == XOR_PUT) out = _mm256_xor_si256(_mm256_loadu_si256(at + h), out);
      if constexpr (kOp == OR_PUT) out = _mm256_or_si256(_mm256_loadu_si256(at + h), out);
      if constexpr (kOp == AND_PUT) out = _mm256_and_si256(_mm256_loadu_si256(at + h), out);
      if constexpr (kOp == NOT_PUT) out = _mm256_andnot_si256(out, low);
      _mm256_storeu_si256(at + h, out);
    }
  }
  return unsigned(steps * 64);
}
#endif

// Packs `count` screen pixels into an image row whose pixel `first` is the
// first of them. Expects clipped input. Every byte it touches is written
// whole: the other nibble of a first or last byte lies beyond the screen (0)
// or is the row's padding (0). Whole-screen saves behind every pop-up go
// through here.
void pack_row(const uint8_t* src, unsigned count, unsigned first, uint8_t* row) {
  uint8_t* p = row + first / 2;
  if (first & 1) {
    *p++ = uint8_t(*src++ & 15);
    --count;
  }
#ifdef PC_GRAPH_AVX2
  if (g_wide && count >= 64) {
    const unsigned done = pack_wide(src, count, p);
    src += done;
    p += done / 2;
    count -= done;
  }
#endif
#ifdef __SSE2__
  const __m128i low = _mm_set1_epi8(0x0F), even = _mm_set1_epi16(0x00FF);
  for (; count >= 32; count -= 32, src += 32, p += 16) {
    // In each 16-bit lane: left pixel << 4 | right pixel in the low byte.
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), low);
    const __m128i b =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), low);
    const __m128i pa =
        _mm_and_si128(_mm_or_si128(_mm_slli_epi16(a, 4), _mm_srli_epi16(a, 8)), even);
    const __m128i pb =
        _mm_and_si128(_mm_or_si128(_mm_slli_epi16(b, 4), _mm_srli_epi16(b, 8)), even);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(pa, pb));
  }
#endif
  if constexpr (kWords) {
    constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0Fu;
    for (; count >= 16; count -= 16, src += 16, p += 8) {
      uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + 8, 8);
      const uint64_t packed = pack8(a & kLow) | uint64_t(pack8(b & kLow)) << 32;
      std::memcpy(p, &packed, 8);
    }
  }
  for (; count >= 2; count -= 2, src += 2) *p++ = uint8_t((src[0] & 15) << 4 | (src[1] & 15));
  if (count) *p = uint8_t((src[0] & 15) << 4);
}

// Puts `count` pixels of an image row, from its pixel `first` on, onto the
// screen at `d` in write mode kOp. Expects clipped input.
template <int kOp>
void put_row(const uint8_t* row, unsigned first, unsigned count, uint8_t* d) {
  const uint8_t* p = row + first / 2;
  if (first & 1) {
    *d = combine<kOp>(*d, uint8_t(*p++ & 15));
    ++d;
    --count;
  }
#ifdef PC_GRAPH_AVX2
  if (g_wide && count >= 64) {
    const unsigned done = put_wide<kOp>(p, count, d);
    p += done / 2;
    d += done;
    count -= done;
  }
#endif
#ifdef __SSE2__
  const __m128i low = _mm_set1_epi8(0x0F);
  for (; count >= 32; count -= 32, d += 32, p += 16) {
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i left = _mm_and_si128(_mm_srli_epi16(q, 4), low), right = _mm_and_si128(q, low);
    auto* at = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(at, combine<kOp>(_mm_loadu_si128(at), _mm_unpacklo_epi8(left, right)));
    _mm_storeu_si128(at + 1, combine<kOp>(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(left, right)));
  }
#endif
  if constexpr (kWords) {
    for (; count >= 16; count -= 16, d += 16, p += 8) {
      uint32_t q[2];
      uint64_t old[2];
      std::memcpy(q, p, 8);
      std::memcpy(old, d, 16);
      const uint64_t out[2] = {combine<kOp>(old[0], unpack8(q[0])),
                               combine<kOp>(old[1], unpack8(q[1]))};
      std::memcpy(d, out, 16);
    }
  }
  for (; count >= 2; count -= 2, d += 2, ++p) {
    d[0] = combine<kOp>(d[0], uint8_t(*p >> 4));
    d[1] = combine<kOp>(d[1], uint8_t(*p & 15));
  }
  if (count) *d = combine<kOp>(*d, uint8_t(*p >> 4));
}

}  // namespace

bool detail::set_wide_images(bool on) {
#ifdef PC_GRAPH_AVX2
  g_wide = on && has_avx2();
#else
  (void)on;
#endif
  return g_wide;
}

unsigned imagesize(int left, int top, int right, int bottom) {
  unsigned w = unsigned(std::abs(right - left)) + 1, h = unsigned(std::abs(bottom - top)) + 1;
  return 4 + (w + 1) / 2 * h;
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
  if (!bitmap) return;
  const State& s = state();
  // The image is what the screen holds of the rectangle, 0 beyond the screen.
  const Rect from = Rect::spanning(left, top, right, bottom).translated(s.vp.left, s.vp.top);
  unsigned w = unsigned(from.x1 - from.x0) + 1, h = unsigned(from.y1 - from.y0) + 1;
  auto* out = static_cast<uint8_t*>(bitmap);
  out[0] = uint8_t((w - 1) & 0xFF);
  out[1] = uint8_t((w - 1) >> 8);
  out[2] = uint8_t((h - 1) & 0xFF);
  out[3] = uint8_t((h - 1) >> 8);
  const unsigned row_bytes = (w + 1) / 2;
  const Rect r = from.intersect(screen_rect());
  // What lies beyond the screen is 0; pack_row writes the rest.
  if (r != from) std::memset(out + 4, 0, size_t(row_bytes) * h);
  if (r.empty()) return;
  auto page = active();
  const unsigned first = unsigned(r.x0 - from.x0), count = unsigned(r.x1 - r.x0) + 1;
  // Rows of the screen's whole width, unclipped, follow one another in the
  // image as on the screen: one run for them all.
  const unsigned screen_width = console::kWidth;
  const int rows = count == screen_width && w == screen_width ? r.y1 - r.y0 + 1 : 1;
  for (int y = r.y0; y <= r.y1; y += rows)
    pack_row(&page[size_t(y) * console::kWidth + size_t(r.x0)], count * unsigned(rows), first,
             out + 4 + size_t(y - from.y0) * row_bytes);
}

void putimage(int left, int top, const void* bitmap, int op) {
  if (!bitmap) return;
  const State& s = state();
  auto* in = static_cast<const uint8_t*>(bitmap);
  const int w = (int(in[0]) | int(in[1]) << 8) + 1;
  const int h = (int(in[2]) | int(in[3]) << 8) + 1;
  const size_t row_bytes = size_t(w + 1) / 2;
  const Rect to = Rect{0, 0, w - 1, h - 1}.translated(s.vp.left + left, s.vp.top + top);
  const Rect r = to.intersect(clip_rect());
  if (r.empty()) return;
  auto page = active();
  const unsigned first = unsigned(r.x0 - to.x0), count = unsigned(r.x1 - r.x0) + 1;
  // Rows of the screen's whole width, unclipped, follow one another in the
  // image as on the screen: one run for them all.
  const int rows = count == unsigned(console::kWidth) && w == console::kWidth ? r.y1 - r.y0 + 1 : 1;
  auto put_rows = [&]<int kOp>() {
    for (int y = r.y0; y <= r.y1; y += rows)
      put_row<kOp>(in + 4 + size_t(y - to.y0) * row_bytes, first, count * unsigned(rows),
                   &page[size_t(y) * console::kWidth + size_t(r.x0)]);
  };
  switch (op) {
    case XOR_PUT:
      put_rows.operator()<XOR_PUT>();
      break;
    case OR_PUT:
      put_rows.operator()<OR_PUT>();
      break;
    case AND_PUT:
      put_rows.operator()<AND_PUT>();
      break;
    case NOT_PUT:
      put_rows.operator()<NOT_PUT>();
      break;
    default:
      put_rows.operator()<COPY_PUT>();
      break;
  }
  console::changed();
}

}  // namespace graph
