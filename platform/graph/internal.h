// State and raster helpers shared by the parts of the graphics device.
// Internal to platform/graph.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graph/files.h"
#include "platform/graph/graph.h"

namespace graph::detail {

struct Rect {
  int x0, y0, x1, y1;  // inclusive
  bool empty() const { return x0 > x1 || y0 > y1; }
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
};

State& state();
void set_error(int code);
// Resets every drawing setting to its default (start-up, setgraphmode).
void reset_settings();

// The active page and the clip rectangle in screen coordinates.
std::span<uint8_t> active();
Rect clip_rect();
inline bool inside(const Rect& r, int x, int y) {
  return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}
// Plots one pixel at screen coordinates in `op` (COPY_PUT or XOR_PUT), clipped.
void plot(std::span<uint8_t> page, const Rect& clip, int x, int y, int color, int op);
// A line in screen coordinates with the current style and thickness.
void styled_line(int x1, int y1, int x2, int y2, int color, int op);
// A plain one-pixel solid line in screen coordinates (text strokes).
void plain_line(int x1, int y1, int x2, int y2, int color);

}  // namespace graph::detail

namespace graph::detail {
// Forgets everything: registrations, loaded files, settings (for tests).
void reset_device();
}  // namespace graph::detail
