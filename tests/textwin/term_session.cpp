// The kit on a real terminal, step by step, for test_terminal_view.cpp: a
// viewer-like window, then a seeded run of scrolls, texts in every colour,
// UTF-8 text, windows opened and closed, changes of the terminal's size and a
// stop (Ctrl+Z) and continue, then the way out. After each step it sends what
// the terminal must show on descriptor 3, behind a mark on the terminal that
// tells where the step's output ends, and waits for a byte on descriptor 4.
//
//   textwin_term_session SEED
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/textwin/textwin.h"
#include "tests/textwin/term_report.h"

using namespace textwin;

namespace {

term_report::Report report;
int rows = 25, cols = 80;

void send(const void* p, size_t n, int fd) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, c, n);
    if (w <= 0) std::_Exit(3);
    c += w;
    n -= static_cast<size_t>(w);
  }
}

// Tells the test what the terminal must show now and waits for it to look.
void step(int kind) {
  if (kind != term_report::kHello) textwin::flush();
  report.kind = kind;
  report.rows = rows;
  report.cols = cols;
  auto cells = console::text();
  for (int i = 0; i < kRows * kCols; ++i) {
    const std::u32string chars = console::cell_chars(cells, i);
    std::memset(report.ch[i], 0, sizeof report.ch[i]);
    for (size_t k = 0; k < chars.size() && k < 4; ++k) report.ch[i][k] = chars[k];
    report.attr[i] = cells[i].attr;
  }
  ++report.step;
  const std::string mark = term_report::mark(report.step);
  send(mark.data(), mark.size(), STDOUT_FILENO);
  send(&report, sizeof report, 3);
  char ack;
  if (::read(4, &ack, 1) != 1) std::_Exit(4);
}

uint32_t seed;
int next(int n) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
}

// A line of the viewer's file: a number and words of varied length.
std::string line(int n) {
  static const char words[] =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
      "incididunt ut labore";
  return std::to_string(n) + "  " + std::string(words, static_cast<size_t>(10 + (n * 37) % 68));
}

void resize(int r, int c) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(r);
  ws.ws_col = static_cast<unsigned short>(c);
  // The terminal's SIGWINCH comes to this thread as the call returns.
  ioctl(STDOUT_FILENO, TIOCSWINSZ, &ws);
  rows = r;
  cols = c;
}

}  // namespace

int main(int argc, char** argv) {
  seed = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 1;
  const char before[] = "BEFORE THE KIT\r\n";
  send(before, sizeof before - 1, STDOUT_FILENO);
  step(term_report::kHello);

  wn_init();
  WINDOWPTR w = wn_open(kPageFramedExploding, 0, 0, 78, 23, 0x1F, 0x17);
  if (!w) return 2;
  wn_titla(w, " Text File Display ", 0x1E);
  int top = 1;
  for (int r = 0; r < 22; ++r) wn_puts(w, r, 0, line(top + r).c_str());
  wn_putsa(w, 22, 0, " -- <Up> <Dn> <Esc> --", 0x1E);
  wn_putsa(w, 22, 40, "Beginning of File!", 0x3F);
  step(term_report::kStep);

  static const char* const utf8[] = {
      "Grüße aus München — café",
      "Wide: 日本語 end",
      "Marks: Mu\xcc\x88nchen e\xcc\x81t\xcc\x81",
      "C1 \xc2\x85 and \xc2\x9b[2J and DEL \x7f",
      "x日",
      "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97",
  };
  WINDOWPTR popup = nullptr;
  for (int i = 0; i < 90; ++i) {
    if (i == 20) resize(30, 100);
    if (i == 35) resize(20, 60);
    if (i == 45) resize(25, 80);
    if (i == 60) raise(SIGTSTP);
    const int what = next(100);
    if (what < 40) {
      // The viewer's Down and Up.
      if (next(2) == 0) {
        ++top;
        v_sapu(1, 1, 1, 22, 78, 0x1F);
        wn_puts(w, 21, 0, line(top + 21).c_str());
      } else if (top > 1) {
        --top;
        v_sapd(1, 1, 1, 22, 78, 0x1F);
        wn_puts(w, 0, 0, line(top).c_str());
      }
      wn_putsa(w, 22, 40, next(4) == 0 ? "End of File!      " : "                  ", 0x3F);
    } else if (what < 55) {
      const int t = next(24), l = next(79);
      const int b = t + next(25 - t), r = l + next(80 - l);
      const int n = next(4), attr = next(256);
      if (next(2))
        v_sapu(n, t, l, b, r, attr);
      else
        v_sapd(n, t, l, b, r, attr);
    } else if (what < 72) {
      std::string text;
      for (int k = next(40); k >= 0; --k) text += static_cast<char>(next(3) ? 'a' + next(26) : ' ');
      wn_putsa(w, next(23), next(78), text.c_str(), next(256));
    } else if (what < 85) {
      wn_putu(w, next(22), next(70), utf8[next(sizeof utf8 / sizeof utf8[0])]);
    } else if (what < 90) {
      wn_natrib(w, next(256));
    } else if (popup) {
      wn_close(popup);
      popup = nullptr;
    } else {
      popup = wn_open(kPageBorderless, 3 + next(10), 5 + next(30), 10 + next(30), 2 + next(8),
                      next(256), next(256));
      if (popup) wn_puts(popup, 0, 0, "a window over the text");
    }
    step(term_report::kStep);
  }
  if (popup) wn_close(popup);
  wn_exit();
  step(term_report::kFinal);
  return 0;
}
