// State and raster helpers shared by the parts of the graphics device.
// Internal to platform/graph.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graph/files.h"
#include "platform/graph/graph.h"

namespace graph::detail {

// A rectangle of pixels, its corners inclusive; empty when a side is
// negative. Every primitive takes its bounds to the screen with translated,
// cuts them with the clip rectangle with intersect and stops when empty.
// The helpers compare values, not the references std::min and std::max
// take, and are always inlined: the undefined-behaviour checks of the fuzz
// builds test every reference and `this`, and helpers grown so were left as
// calls, several for every stroke of a letter.
#define PC_GRAPH_INLINE [[gnu::always_inline]] inline
struct Rect {
  int x0, y0, x1, y1;
  PC_GRAPH_INLINE static int lower(int a, int b) { return b < a ? b : a; }
  PC_GRAPH_INLINE static int higher(int a, int b) { return a < b ? b : a; }
  // The rectangle between two corners given in any order.
  PC_GRAPH_INLINE static Rect spanning(int xa, int ya, int xb, int yb) {
    return {lower(xa, xb), lower(ya, yb), higher(xa, xb), higher(ya, yb)};
  }
  PC_GRAPH_INLINE bool empty() const { return x0 > x1 || y0 > y1; }
  PC_GRAPH_INLINE bool contains(int x, int y) const {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }
  PC_GRAPH_INLINE Rect translated(int dx, int dy) const {
    return {x0 + dx, y0 + dy, x1 + dx, y1 + dy};
  }
  PC_GRAPH_INLINE Rect intersect(Rect o) const {
    return {higher(x0, o.x0), higher(y0, o.y0), lower(x1, o.x1), lower(y1, o.y1)};
  }
  PC_GRAPH_INLINE Rect grown(int d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
  PC_GRAPH_INLINE bool same(Rect o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
  bool operator==(const Rect&) const = default;
};

struct State {
  // start-up
  bool initialised = false;
  bool found_graphics =
      false;  // initgraph found the console in graphics (a program started from a graphics screen)
  int error = grOk;
  std::string driver_file = "EGAVGA.BGI";  // named by -3 / -4
  std::string font_file = "TRIP.CHR";      // named by -8 / -13
  std::string path;                        // directory of the files; empty: registered only
  std::vector<uint8_t> registered_driver;
  std::array<std::vector<uint8_t>, 3> registered_fonts;  // by font number
  std::optional<files::Driver> driver;
  std::array<std::optional<files::StrokeFont>, 3> fonts;  // loaded stroked fonts
  // settings
  int color = 15;
  int bkcolor = 0;
  int line_style = SOLID_LINE;
  unsigned line_pattern = 0xFFFF;
  int thickness = NORM_WIDTH;
  int fill_pattern = SOLID_FILL;
  int fill_color = 15;
  int write_mode = COPY_PUT;
  viewporttype vp{0, 0, 639, 479, 1};
  int cpx = 0, cpy = 0;  // current position, viewport relative
  int active_page = 0;
  // text
  int font = DEFAULT_FONT;
  int direction = HORIZ_DIR;
  int charsize = 1;
  int multx = 1, divx = 1, multy = 1, divy = 1;
  int hjust = LEFT_TEXT, vjust = TOP_TEXT;
  int encoding = CP437_TEXT;  // how text bytes are read
};

State& state();
void set_error(int code);
// The viewport and the clip rectangle of a state, in screen coordinates.
PC_GRAPH_INLINE Rect viewport_of(const State& s) {
  return {s.vp.left, s.vp.top, s.vp.right, s.vp.bottom};
}
PC_GRAPH_INLINE Rect clip_of(const State& s) {
  return s.vp.clip ? viewport_of(s) : Rect{0, 0, 639, 479};
}
// Resets every drawing setting to its default (start-up, setgraphmode).
void reset_settings();

// The active page; the whole screen, the viewport and the clip rectangle in
// screen coordinates (the clip is the viewport with clipping on, else the
// screen: never larger than the screen).
std::span<uint8_t> active();
Rect screen_rect();
Rect viewport_rect();
Rect clip_rect();
// Plots one pixel at screen coordinates in `op` (COPY_PUT or XOR_PUT).
// Clips: any coordinates.
void plot(std::span<uint8_t> page, const Rect& clip, int x, int y, int color, int op);
// A line in screen coordinates with the current style and thickness.
// Clips: any coordinates.
void styled_line(int x1, int y1, int x2, int y2, int color, int op);
// A plain one-pixel solid line in screen coordinates (text strokes).
// Clips: any coordinates.
void plain_line(int x1, int y1, int x2, int y2, int color);

// Bresenham over the whole line; `put(x, y, step)` gets every pixel in order.
// No clipping: `put` clips.
template <class F>
void walk_line(int x1, int y1, int x2, int y2, F put) {
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (int step = 0;; ++step) {
    put(x1, y1, step);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// int(std::lround(d)): halves away from zero. Without the library call for
// every value a drawing meets: the truncated value and the part it drops
// (exact in a double) decide. Values far off, and NaN, still go to
// std::lround.
inline int round_half_away(double d) {
  constexpr double kNear = 1 << 30;
  if (d > -kNear && d < kNear) {
    const int t = static_cast<int>(d);
    const double rest = d - t;
    return t + (rest >= 0.5) - (rest <= -0.5);
  }
  return static_cast<int>(std::lround(d));
}

// A point of a stroked text's path in font units: x right of the pen, y down
// from the baseline; op kMove or kDraw (a line from the point before).
struct FontPoint {
  uint8_t op;
  double x, y;
};
// The paths of a letter of `f` with the accent `mark` on it, at `uy` pixels
// a font unit down the text, and of the box drawn for a character the font
// lacks. For the tests' reference drawing of texts.
std::vector<FontPoint> accented_paths(const files::StrokeFont& f, char base, char32_t mark,
                                      double uy);
std::vector<FontPoint> missing_mark(const files::StrokeFont& f);

}  // namespace graph::detail

namespace graph::detail {
// Forgets everything: registrations, loaded files, settings (for tests).
void reset_device();
// Images move through the processor's widest registers (AVX2) where it has
// them, from the start; tests turn that off to hold the narrower steps to the
// same rule. Returns whether the wide steps are in use.
bool set_wide_images(bool on);
}  // namespace graph::detail
