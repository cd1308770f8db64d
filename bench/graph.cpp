// The graphics device at the work the programs give it: a frame at 60 Hz is
// 16.7 ms, and every menu page or screen-saver step must take far less.
#include "platform/graph/graph.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/console/png.h"
#include "platform/graph/builtin.h"

namespace {

using namespace graph;

void start() {
  static bool done = [] {
    setenv("PC_DISPLAY", "headless", 1);
    unsetenv("PC_TRACE");
    registerbgidriver(builtin_egavga());
    registerbgifont(builtin_triplex());
    registerbgifont(builtin_small());
    int gd = DETECT, gm = 0;
    initgraph(&gd, &gm, "");
    return graphresult() == grOk;
  }();
  if (!done) std::abort();
  setgraphmode(getgraphmode());
}

// Proof that the work was done before a figure counts: some pixel of the
// visual page is not black.
void require_drawn(benchmark::State& st) {
  const auto p = console::page(0);
  if (std::all_of(p.begin(), p.end(), [](uint8_t c) { return c == 0; }))
    st.SkipWithError("nothing was drawn");
}

void BM_ClearDevice(benchmark::State& st) {
  start();
  setbkcolor(1);
  for (auto _ : st) cleardevice();
  require_drawn(st);
}
BENCHMARK(BM_ClearDevice);

// 1000 random polygons of 3 to 8 corners, partly off screen, as the shapes figure draws.
void BM_FillPoly1000(benchmark::State& st) {
  start();
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> x(-100, 740), y(-100, 580);
  std::vector<std::vector<int>> polys(1000);
  for (auto& p : polys)
    for (int k = 0; k < 3 + int(rng() % 6); ++k) p.insert(p.end(), {x(rng), y(rng)});
  for (auto _ : st) {
    int c = 0;
    for (auto& p : polys) {
      setcolor(c % 16);
      setfillstyle(c % 12, (c + 1) % 16);
      ++c;
      fillpoly(int(p.size() / 2), p.data());
    }
  }
  require_drawn(st);
}
BENCHMARK(BM_FillPoly1000)->Unit(benchmark::kMillisecond);

void BM_Sector1000(benchmark::State& st) {
  start();
  std::mt19937 rng(2);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      setfillstyle(SOLID_FILL, int(rng() % 16));
      int a = int(rng() % 360);
      sector(int(rng() % 700), int(rng() % 500), a, a + int(rng() % 360), 1 + int(rng() % 320),
             1 + int(rng() % 240));
    }
  }
  require_drawn(st);
}
BENCHMARK(BM_Sector1000)->Unit(benchmark::kMillisecond);

void BM_Circle1000(benchmark::State& st) {
  start();
  std::mt19937 rng(3);
  for (auto _ : st)
    for (int i = 0; i < 1000; ++i) circle(int(rng() % 640), int(rng() % 480), int(rng() % 400));
  require_drawn(st);
}
BENCHMARK(BM_Circle1000)->Unit(benchmark::kMillisecond);

// Arcs of every span, and the one-degree star marks of radius 130.
void BM_Arc1000(benchmark::State& st) {
  start();
  std::mt19937 rng(4);
  for (auto _ : st)
    for (int i = 0; i < 1000; ++i) {
      int a = int(rng() % 360);
      if (i % 2)
        arc(int(rng() % 1000), int(rng() % 1400), 90, 91, 130);
      else
        arc(int(rng() % 640), int(rng() % 480), a, a + int(rng() % 400), int(rng() % 300));
    }
  require_drawn(st);
}
BENCHMARK(BM_Arc1000)->Unit(benchmark::kMillisecond);

// Thick arcs of every span and size, many crossing a clipped viewport's
// edges, as the screen savers' rings draw them.
void BM_ThickArc1000(benchmark::State& st) {
  start();
  setviewport(60, 40, 579, 439, 1);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  std::mt19937 rng(5);
  for (auto _ : st)
    for (int i = 0; i < 1000; ++i) {
      setcolor(1 + i % 15);
      int a = int(rng() % 720) - 360;
      ellipse(int(rng() % 640) - 60, int(rng() % 480) - 40, a, a + int(rng() % 400),
              int(rng() % 400), int(rng() % 300));
    }
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setviewport(0, 0, getmaxx(), getmaxy(), 1);
  require_drawn(st);
}
BENCHMARK(BM_ThickArc1000)->Unit(benchmark::kMillisecond);

// 1000 rectangles, the frames and borders most lines are: every line style,
// thin and thick, copied and exclusive-or, partly off screen.
void BM_Rectangle1000(benchmark::State& st) {
  start();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> x(-50, 690), y(-50, 530);
  std::vector<std::array<int, 4>> boxes(1000);
  for (auto& b : boxes) b = {x(rng), y(rng), x(rng), y(rng)};
  for (auto _ : st) {
    int c = 0;
    for (const auto& b : boxes) {
      setcolor(1 + c % 15);
      setlinestyle(c % 5, 0x3C3C, c % 3 == 0 ? THICK_WIDTH : NORM_WIDTH);
      setwritemode(c % 4 == 0 ? XOR_PUT : COPY_PUT);
      ++c;
      rectangle(b[0], b[1], b[2], b[3]);
    }
  }
  setwritemode(COPY_PUT);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  require_drawn(st);
}
BENCHMARK(BM_Rectangle1000)->Unit(benchmark::kMillisecond);

// A menu program's window: the whole page filled as a polygon in a pattern
// and outlined, as every page and pop-up of VELM begins.
void BM_WindowPolygon(benchmark::State& st) {
  start();
  const int corners[] = {0, 0, 0, 479, 639, 479, 639, 0};
  int pattern = 0;
  for (auto _ : st) {
    setfillstyle(pattern, 1 + pattern);
    pattern = (pattern + 1) % 12;
    fillpoly(4, corners);
  }
  require_drawn(st);
}
BENCHMARK(BM_WindowPolygon)->Unit(benchmark::kMicrosecond);

// 100 lines of text in a font (0 bitmap, 1 triplex, 2 small) at a scale
// (0: factors 1; 1: the largest sizes of the font table).
void BM_Text100(benchmark::State& st) {
  start();
  int font = int(st.range(0));
  bool big = st.range(1) != 0;
  settextstyle(font, HORIZ_DIR, USER_CHAR_SIZE);
  if (big)
    setusercharsize(18, 7, 9, 2);
  else
    setusercharsize(1, 1, 1, 1);
  for (auto _ : st)
    for (int i = 0; i < 100; ++i)
      outtextxy(0, (i * 17) % 480, "Interactive Menu/Help Application 1.0 (c) 0123456789");
  require_drawn(st);
}
BENCHMARK(BM_Text100)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The screen save of a pop-up: four bands taken and put back.
void BM_SaveRestoreBands(benchmark::State& st) {
  start();
  unsigned size = imagesize(0, 0, 639, 120);
  std::vector<std::vector<uint8_t>> bands(4, std::vector<uint8_t>(size));
  for (auto _ : st) {
    for (int b = 0; b < 4; ++b) {
      int top = b == 0 ? 0 : 121 * b, bottom = b == 0 ? 120 : (b == 3 ? 479 : top + 120);
      getimage(0, top, 639, bottom, bands[size_t(b)].data());
    }
    for (int b = 0; b < 4; ++b)
      putimage(0, b == 0 ? 0 : 121 * b, bands[size_t(b)].data(), COPY_PUT);
  }
}
BENCHMARK(BM_SaveRestoreBands)->Unit(benchmark::kMicrosecond);

// A page of every colour to RGBA for the window, checked against the palette
// once, beside its yardstick: a memset of the same RGBA frame.
void BM_PageToRgba(benchmark::State& st) {
  start();
  auto page = console::page(0);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t((i * 7 + i / 640) % 16);
  std::vector<uint32_t> rgba(console::kPageBytes);
  for (auto _ : st) {
    console::detail::page_to_rgba(page, rgba);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  for (size_t i = 0; i < page.size(); ++i)
    if (rgba[i] != (0xFF000000u | console::kPalette[page[i]])) st.SkipWithError("wrong pixel");
}
BENCHMARK(BM_PageToRgba)->Unit(benchmark::kMicrosecond);

void BM_MemsetRgbaFrame(benchmark::State& st) {
  std::vector<uint32_t> rgba(console::kPageBytes);
  for (auto _ : st) {
    std::memset(rgba.data(), 0x55, rgba.size() * sizeof rgba[0]);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetRgbaFrame)->Unit(benchmark::kMicrosecond);

// A menu page as VELM draws one: a coloured page area, a title bar, framed
// entries and lines of text in the stroked and bitmap fonts.
void draw_menu_page() {
  start();
  setbkcolor(1);
  cleardevice();
  setfillstyle(SOLID_FILL, 3);
  bar(0, 0, 639, 40);
  setcolor(14);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 3);
  outtextxy(180, 4, "Interactive Menu");
  for (int i = 0; i < 8; ++i) {
    setcolor(15);
    rectangle(60, 70 + i * 45, 580, 105 + i * 45);
    settextstyle(i % 2 ? SMALL_FONT : DEFAULT_FONT, HORIZ_DIR, i % 2 ? 5 : 2);
    outtextxy(80, 80 + i * 45, "Entry of the menu page, and the command it runs");
  }
  setfillstyle(SOLID_FILL, 7);
  bar(0, 460, 639, 479);
  setcolor(0);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  outtextxy(8, 466, "Status: F1 Help  F2 Index  F3 About  Esc Exit   12:00:00");
}

// The snapshot encoding of earlier versions, as a yardstick: eight bits a
// pixel and libpng's default deflate.
bool write_png_8bit(const std::string& path, std::span<const uint8_t> pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, console::kWidth, console::kHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i)
    palette[i] = {png_byte(console::kPalette[i] >> 16), png_byte(console::kPalette[i] >> 8),
                  png_byte(console::kPalette[i])};
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < console::kHeight; ++y)
    png_write_row(png, pixels.data() + size_t(y) * console::kWidth);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A menu page drawn and written as a snapshot: argument 0 the snapshot
// encoding, 1 the 8-bit default-deflate yardstick. Each file is read back and
// compared with the page before a figure counts; `bytes` is the file size.
// BM_DrawMenuPage is the drawing alone.
void BM_SnapshotMenuPage(benchmark::State& st) {
  const bool yardstick = st.range(0) != 0;
  // In memory where there is /dev/shm, so that the disk does not blur the
  // encoding's figure; BENCH_PNG_DIR chooses another place.
  std::string dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  if (const char* d = std::getenv("BENCH_PNG_DIR")) dir = d;
  const std::string path = dir + "/bench_snapshot_" + std::to_string(getpid()) + ".png";
  draw_menu_page();
  for (auto _ : st) {
    draw_menu_page();
    const auto pixels = console::page(0);
    if (!(yardstick ? write_png_8bit(path, pixels)
                    : console::write_png(path, pixels, console::kWidth, console::kHeight)))
      st.SkipWithError("cannot write the snapshot");
  }
  const auto back = console::read_png(path);
  const auto pixels = console::page(0);
  if (!back || !std::equal(pixels.begin(), pixels.end(), back->pixels.begin(), back->pixels.end()))
    st.SkipWithError("the snapshot does not read back as the page");
  st.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SnapshotMenuPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DrawMenuPage(benchmark::State& st) {
  for (auto _ : st) draw_menu_page();
}
BENCHMARK(BM_DrawMenuPage)->Unit(benchmark::kMicrosecond);

// A whole pop-up as the menu shell opens one over a menu page: the screen
// saved in four bands into blocks allocated for them, a framed box drawn in
// its viewport (the page's polygon cut by the clip, borders, bevel lines, a
// line of text), then the bands put back and the blocks freed. The box and
// the page below are checked before a figure counts.
void BM_PopUp(benchmark::State& st) {
  draw_menu_page();
  const std::vector<uint8_t> page_before(console::page(0).begin(), console::page(0).end());
  const int page_polygon[] = {0, 0, 0, 479, 639, 479, 639, 0};
  bool box_drawn = true;
  for (auto _ : st) {
    setviewport(0, 0, 639, 479, 1);
    std::array<std::unique_ptr<uint8_t[]>, 4> blocks;
    const unsigned size = imagesize(0, 0, 639, 120);
    for (int b = 0; b < 4; ++b) {
      blocks[size_t(b)].reset(new uint8_t[size]);
      const int top = 121 * b, bottom = b == 3 ? 479 : top + 120;
      getimage(0, top, 639, bottom, blocks[size_t(b)].get());
    }
    setviewport(10, 50, 330, 84, 1);
    setfillstyle(SOLID_FILL, 1);
    setcolor(15);
    fillpoly(4, page_polygon);
    setcolor(9);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    rectangle(1, 1, 319, 33);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(7);
    line(3, 31, 317, 31);
    line(317, 31, 317, 2);
    setcolor(0);
    line(0, 34, 320, 34);
    line(320, 34, 320, 0);
    setcolor(15);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(8, 12, "Loading the program, one moment ...");
    box_drawn =
        box_drawn && console::page(0)[size_t(70) * 640 + 200] != page_before[70 * 640 + 200];
    setviewport(0, 0, 639, 479, 1);
    for (int b = 0; b < 4; ++b) putimage(0, 121 * b, blocks[size_t(b)].get(), COPY_PUT);
  }
  const auto after = console::page(0);
  if (!box_drawn || !std::equal(after.begin(), after.end(), page_before.begin()))
    st.SkipWithError("the box was not drawn or the page not put back");
}
BENCHMARK(BM_PopUp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
