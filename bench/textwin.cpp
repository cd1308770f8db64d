// The text-window kit on the headless console at the work VIEWR gives it:
// a scrolled line with its status row, the logo panel (open, texts, the eight
// colour steps, close) and a framed window opened and closed.
#include "platform/textwin/textwin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/console/console.h"

namespace {

using namespace textwin;

void start() {
  static const bool done = [] {
    for (const char* v : {"PC_CONSOLE", "PC_KEYS", "PC_SNAPSHOTS", "PC_TRACE"}) unsetenv(v);
    setenv("PC_DISPLAY", "headless", 1);
    wn_init();
    return !in_terminal();
  }();
  if (!done) std::abort();
}

// The characters of screen row `row`, columns c0..c1.
std::string chars(int row, int c0, int c1) {
  std::string s;
  for (int c = c0; c <= c1; ++c) s += static_cast<char>(console::text()[row * kCols + c].ch);
  return s;
}

// VIEWR's Down: the status row, the text moved up a line, the new line written.
void BM_ScrolledLine(benchmark::State& st) {
  start();
  WINDOWPTR w = wn_open(kPageFramedExploding, 0, 0, 78, 23, 0x1F, 0x17);
  std::string line(142, ' ');
  line.replace(0, 60, "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed");
  int n = 0;
  for (auto _ : st) {
    wn_putsa(w, 22, 0, " Up/Dn  Esc  F1                                             ", 0x3F);
    wn_putsa(w, 22, 60, "Ver. 1.00", 0x3F);
    v_sapu(1, 1, 1, 22, 78, 0x1F);
    line[70] = static_cast<char>('a' + n++ % 26);
    wn_puts(w, 21, 0, line.c_str());
  }
  // Proof of the work: the line written last, and the one before it moved up.
  if (chars(22, 1, 5) != "Lorem" || (n > 1 && chars(21, 1, 5) != "Lorem"))
    st.SkipWithError("the text did not scroll");
  wn_close(w);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ScrolledLine);

// VIEWR's F1: the logo panel over the whole screen, its colour steps, closed.
void BM_LogoPanel(benchmark::State& st) {
  start();
  WINDOWPTR w1 = wn_open(kPageFramedExploding, 0, 0, 78, 23, 0x1F, 0x17);
  const console::Cell corner = console::text()[0];
  bool shown = true;
  for (auto _ : st) {
    WINDOWPTR w3 = wn_open(kPageBorderless, 0, 0, 80, 25, 0x70, 0x17);
    wn_titla(w3, " Text File Display ", 0x3F);
    for (int r = 0; r < 7; ++r)
      wn_puts(w3, 8 + r, 6, "  ######    ##  ##      ##########    ##########    ##  ##  ##  ");
    for (int r = 0; r < 4; ++r)
      wn_putsa(w3, 17 + r, 14, "      VIEWR  -  Text File Display  -  Ver. 1.00", 0x70);
    for (int j = 0; j < 8; ++j) wn_natrib(w3, v_setatr(7, j, 0, 8));
    wn_natrib(w3, v_setatr(7, 0, 0, 8));
    shown = shown && console::text()[10 * kCols + 8].ch == '#';
    wn_close(w3);
  }
  if (!shown || console::text()[0].ch != corner.ch) st.SkipWithError("the panel was not shown");
  wn_close(w1);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_LogoPanel);

// A framed window over most of the screen (its opening steps included), closed.
void BM_FramedOpenClose(benchmark::State& st) {
  start();
  bool framed = true;
  for (auto _ : st) {
    WINDOWPTR w = wn_open(kPageFramedExploding, 0, 0, 78, 23, 0x1F, 0x17);
    framed = framed && w && console::text()[0].ch == 0xC9;
    wn_close(w);
  }
  if (!framed) st.SkipWithError("no frame was drawn");
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_FramedOpenClose);

}  // namespace

BENCHMARK_MAIN();
