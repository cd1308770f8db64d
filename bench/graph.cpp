// The graphics device at the work the programs give it: a frame at 60 Hz is
// 16.7 ms, and every menu page or screen-saver step must take far less.
#include "platform/graph/graph.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/host.h"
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

void BM_ClearDevice(benchmark::State& st) {
  start();
  setbkcolor(1);
  for (auto _ : st) cleardevice();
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
}
BENCHMARK(BM_Sector1000)->Unit(benchmark::kMillisecond);

void BM_Circle1000(benchmark::State& st) {
  start();
  std::mt19937 rng(3);
  for (auto _ : st)
    for (int i = 0; i < 1000; ++i) circle(int(rng() % 640), int(rng() % 480), int(rng() % 400));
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
}
BENCHMARK(BM_Arc1000)->Unit(benchmark::kMillisecond);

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

void BM_PageToRgba(benchmark::State& st) {
  start();
  std::vector<uint32_t> rgba(console::kPageBytes);
  for (auto _ : st) {
    console::detail::page_to_rgba(console::page(0), rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(BM_PageToRgba)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
