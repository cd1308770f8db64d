// The work of bench_graph done by cairo, an established rasteriser, into a
// 640x480 image, so that the device's figures have a yardstick: a full-screen
// clear, 1000 random polygons (pattern fill and outline), sectors, circles and
// arcs from the same distributions, and 100 text lines per font and scale.
//
// Every benchmark runs twice: argument 0 without antialiasing (hard edges,
// the kind of picture the device draws), 1 with cairo's default antialiasing.
// Cairo draws 32-bit pixels (CAIRO_FORMAT_RGB24); the device draws one byte a
// pixel. The stroked fonts are drawn from the very strokes of TRIP.CHR and
// LITT.CHR as cairo paths; the bitmap font's place is taken by an outline
// font (DejaVu Sans Mono through fontconfig) at the same cell size.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/graph/builtin.h"
#include "platform/graph/files.h"

namespace {

constexpr int kW = 640, kH = 480;

constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The twelve 8x8 fill patterns of the device, bit 7 at the left.
constexpr uint8_t kFillPatterns[12][8] = {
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

void set_colour(cairo_t* cr, int c) {
  uint32_t rgb = kPalette[size_t(c) & 15];
  cairo_set_source_rgb(cr, (rgb >> 16 & 255) / 255.0, (rgb >> 8 & 255) / 255.0,
                       (rgb & 255) / 255.0);
}

// A 640x480 image with a context, antialiasing as the benchmark's argument says.
struct Canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  std::string name;
  Canvas(const benchmark::State& st, std::string what) : name(std::move(what)) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, st.range(0) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, 0);
    cairo_paint(cr);
  }
  ~Canvas() {
    // BENCH_CAIRO_PNG=DIR keeps the last picture of each benchmark, to look at.
    if (const char* dir = std::getenv("BENCH_CAIRO_PNG"))
      cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // Proof that the work was done before a figure counts: some pixel is not black.
  void require_drawn(benchmark::State& st) {
    finish();
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) return;
    st.SkipWithError("nothing was drawn");
  }
  // Waits for cairo to finish drawing, so that the time counts it all.
  void finish() {
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
};

// A repeating 8x8 source of a fill pattern in a colour over black.
struct FillSources {
  std::vector<cairo_pattern_t*> sources;  // [pattern * 16 + colour]
  FillSources() {
    for (const auto& rows : kFillPatterns)
      for (uint32_t rgb : kPalette) {
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
        cairo_surface_flush(tile);
        auto* data = cairo_image_surface_get_data(tile);
        int stride = cairo_image_surface_get_stride(tile);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = rows[y] & (0x80 >> x) ? rgb : 0;
        cairo_surface_mark_dirty(tile);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
        cairo_surface_destroy(tile);
        sources.push_back(p);
      }
  }
  ~FillSources() {
    for (auto* p : sources) cairo_pattern_destroy(p);
  }
  FillSources(const FillSources&) = delete;
  FillSources& operator=(const FillSources&) = delete;
  cairo_pattern_t* get(int pattern, int colour) const {
    return sources[size_t(pattern) * 16 + size_t(colour)];
  }
};

// An elliptical arc path, angles in degrees counter-clockwise from 3 o'clock
// as the device takes them (cairo's y grows downwards, so its angles turn the
// other way).
void arc_path(cairo_t* cr, double cx, double cy, int st, int end, double rx, double ry) {
  // The device's normalisation: both angles modulo 360, an end at or below
  // the start once more round (equal angles given equal stay a point).
  int a = (st % 360 + 360) % 360, b = (end % 360 + 360) % 360;
  if (b < a || (b == a && st != end)) b += 360;
  st = a;
  end = b;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, std::max(rx, 0.5), std::max(ry, 0.5));
  constexpr double kRad = std::numbers::pi / 180.0;
  cairo_arc_negative(cr, 0, 0, 1, -st * kRad, -end * kRad);
  cairo_restore(cr);
}

void BM_CairoClear(benchmark::State& st) {
  Canvas c(st, "clear-" + std::to_string(st.range(0)));
  for (auto _ : st) {
    set_colour(c.cr, 1);
    cairo_paint(c.cr);
    c.finish();
  }
  c.require_drawn(st);
}
BENCHMARK(BM_CairoClear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CairoFillPoly1000(benchmark::State& st) {
  Canvas c(st, "fillpoly-" + std::to_string(st.range(0)));
  FillSources fills;
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> x(-100, 740), y(-100, 580);
  std::vector<std::vector<int>> polys(1000);
  for (auto& p : polys)
    for (int k = 0; k < 3 + int(rng() % 6); ++k) p.insert(p.end(), {x(rng), y(rng)});
  cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (auto _ : st) {
    int n = 0;
    for (auto& p : polys) {
      cairo_move_to(c.cr, p[0] + 0.5, p[1] + 0.5);
      for (size_t i = 2; i < p.size(); i += 2) cairo_line_to(c.cr, p[i] + 0.5, p[i + 1] + 0.5);
      cairo_close_path(c.cr);
      cairo_set_source(c.cr, fills.get(n % 12, (n + 1) % 16));
      cairo_fill_preserve(c.cr);
      set_colour(c.cr, n % 16);
      cairo_stroke(c.cr);
      ++n;
    }
    c.finish();
  }
  c.require_drawn(st);
}
BENCHMARK(BM_CairoFillPoly1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CairoSector1000(benchmark::State& st) {
  Canvas c(st, "sector-" + std::to_string(st.range(0)));
  std::mt19937 rng(2);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      int fill = int(rng() % 16);
      int a = int(rng() % 360);
      int cx = int(rng() % 700), cy = int(rng() % 500), span = int(rng() % 360);
      int rx = 1 + int(rng() % 320), ry = 1 + int(rng() % 240);
      cairo_move_to(c.cr, cx + 0.5, cy + 0.5);
      arc_path(c.cr, cx + 0.5, cy + 0.5, a, a + span, rx, ry);
      cairo_close_path(c.cr);
      set_colour(c.cr, fill);
      cairo_fill_preserve(c.cr);
      set_colour(c.cr, 15);
      cairo_stroke(c.cr);
    }
    c.finish();
  }
  c.require_drawn(st);
}
BENCHMARK(BM_CairoSector1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CairoCircle1000(benchmark::State& st) {
  Canvas c(st, "circle-" + std::to_string(st.range(0)));
  std::mt19937 rng(3);
  set_colour(c.cr, 15);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      int cx = int(rng() % 640), cy = int(rng() % 480), r = int(rng() % 400);
      cairo_new_sub_path(c.cr);
      cairo_arc(c.cr, cx + 0.5, cy + 0.5, r, 0, 2 * std::numbers::pi);
      cairo_stroke(c.cr);
    }
    c.finish();
  }
  c.require_drawn(st);
}
BENCHMARK(BM_CairoCircle1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CairoArc1000(benchmark::State& st) {
  Canvas c(st, "arc-" + std::to_string(st.range(0)));
  std::mt19937 rng(4);
  set_colour(c.cr, 15);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      int a = int(rng() % 360);
      cairo_new_sub_path(c.cr);
      if (i % 2) {
        int cx = int(rng() % 1000), cy = int(rng() % 1400);
        arc_path(c.cr, cx + 0.5, cy + 0.5, 90, 91, 130, 130);
      } else {
        int cx = int(rng() % 640), cy = int(rng() % 480), span = int(rng() % 400);
        int r = int(rng() % 300);
        arc_path(c.cr, cx + 0.5, cy + 0.5, a, a + span, r, r);
      }
      cairo_stroke(c.cr);
    }
    c.finish();
  }
  c.require_drawn(st);
}
BENCHMARK(BM_CairoArc1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The line of bench_graph's text benchmark, as Hershey strokes of a stroked
// font: pixel height 30 (triplex) or 10 (small) at factors 1, like the device.
void stroked_line(cairo_t* cr, const graph::files::StrokeFont& f, double x, double y, double sx,
                  double sy, const char* text) {
  double ux = f.unit() * sx, uy = f.unit() * sy, base = y + f.ascent * uy, pen = x;
  for (const char* p = text; *p; ++p) {
    const graph::files::Glyph* g = f.glyph(static_cast<unsigned char>(*p));
    if (!g) continue;
    for (const auto& s : g->strokes) {
      double px = pen + s.x * ux + 0.5, py = base + s.y * uy + 0.5;
      if (s.op == graph::files::kDraw)
        cairo_line_to(cr, px, py);
      else
        cairo_move_to(cr, px, py);
    }
    pen += g->advance * ux;
    cairo_stroke(cr);  // a glyph at a time: one long path of crossing strokes is slow to stroke
  }
}

// Arguments: antialiasing, font (0 bitmap's stand-in, 1 triplex, 2 small),
// scale (0 factors 1, 1 the largest size of the font table, 18/7 by 9/2).
void BM_CairoText100(benchmark::State& st) {
  Canvas c(st, "text-" + std::to_string(st.range(0)) + "-" + std::to_string(st.range(1)) + "-" +
                   std::to_string(st.range(2)));
  int font = int(st.range(1));
  bool big = st.range(2) != 0;
  double sx = big ? 18.0 / 7.0 : 1.0, sy = big ? 9.0 / 2.0 : 1.0;
  const char* text = "Interactive Menu/Help Application 1.0 (c) 0123456789";
  std::optional<graph::files::StrokeFont> stroked;
  if (font == 1) stroked = graph::files::parse_font(graph::builtin_triplex());
  if (font == 2) stroked = graph::files::parse_font(graph::builtin_small());
  if (font != 0 && !stroked) std::abort();
  set_colour(c.cr, 15);
  if (font == 0) {
    cairo_select_font_face(c.cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 8 * sx * 1.65, 8 * sy);  // a mono glyph is 0.6 em wide
    cairo_set_font_matrix(c.cr, &m);
  }
  for (auto _ : st) {
    for (int i = 0; i < 100; ++i) {
      double y = (i * 17) % 480;
      if (stroked) {
        stroked_line(c.cr, *stroked, 0, y, sx, sy, text);
      } else {
        cairo_move_to(c.cr, 0, y + 8 * sy * 0.8);
        cairo_show_text(c.cr, text);
      }
    }
    c.finish();
  }
  c.require_drawn(st);
}
BENCHMARK(BM_CairoText100)->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
