// MOXIL: the screen saver's driver and its seven figures.
//
// Each cycle draws a fresh random triple, makes the shapes polygon from it and
// runs the figures of the mode word. The random sequence is never seeded, and
// the order of the draws is fixed, so two starts with the same words draw the
// same pictures frame for frame. Nothing here reads a key: the figures only
// test whether one is waiting, so the key that ends the saver stays in the
// keyboard buffer for the caller. The mouse ends it too (a click, a wheel
// turn, a move of more than a few pixels), and that event stays waiting in
// the same way.
#include "moxil/MOXIL.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/graph/builtin.h"
#include "platform/graph/graph.h"

namespace moxil {

// --- shared state -------------------------------------------------------------
int gdriver = 0;
int gmode = 0;
int errorcode = 0;
int16_t maxx = 0, maxy = 0;
int16_t Poly[2 * kPolyPoints] = {};
int16_t a = 0;
int16_t b = 0, c = 0, d = 0;
int16_t i = 0;
int16_t midx = 0, midy = 0;
int16_t stangle1 = 0, endangle1 = 0, stangle2 = 0, endangle2 = 0;
int16_t radius = 100;
int16_t t = 0, u = 0, v = 0;

namespace {

constexpr int kBlack = 0;
constexpr int kLightGray = 7;
constexpr int kWhite = 15;
constexpr unsigned kEmptyCycleMs = 10;

// A value as the 16-bit integers of the original machine hold it: reduced
// modulo 65536 into -32768..32767.
int16_t w16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The scaled random draw R(k), stored as a 16-bit value.
int16_t R(int32_t k) {
  return w16(dos::R(k));
}

// How far the pointer may stray from where it stood at the start, in screen
// pixels across or down, before the saver takes it for the user's hand.
constexpr int kStillPixels = 4;

// Where the pointer stood when the saver started; nothing when it had not
// been seen, and then any movement ends the saver.
std::optional<dos::MousePoint> g_start_pointer;

// What the mouse did ends the saver: a click, a wheel turn, a move beyond a
// few pixels. Such an event stays waiting for the caller, as a key does; a
// smaller move is taken here and forgotten.
bool mouse_ends() {
  const auto e = dos::mouse_peek();
  if (!e) return false;
  if (e->kind != dos::MouseKind::Move || !g_start_pointer) return true;
  const int dx = e->at.x - g_start_pointer->x, dy = e->at.y - g_start_pointer->y;
  if (dx > kStillPixels || dx < -kStillPixels || dy > kStillPixels || dy < -kStillPixels)
    return true;
  dos::mouse_read();
  return false;
}

// A key or the mouse ends the saver; one keyboard test.
bool key() {
  switch (dos::inputhit()) {
    case 1:
      return true;
    case 2:
      return mouse_ends();
    default:
      return false;
  }
}

void fill(int color) {
  graph::setfillstyle(graph::SOLID_FILL, color);
}

using Figure = int (*)(const char*);

int StarsFigure(const char*) {
  return Stars();
}

// One line of the mode table: the word and the figures of one cycle.
struct ModeLine {
  const char* word;
  Figure first;
  Figure second;
};

constexpr ModeLine kModes[] = {
    {"shapes", Do_Poly, nullptr},
    {"circles", Do_Circles, nullptr},
    {"arcs", Arcs, nullptr},
    {"shapearc", Do_Poly, Arcs},
    {"onearc", StarsFigure, Singl_Arcs},
    {"DoPatn", Do_Patn, nullptr},
    {"spacecones", StarsFigure, Test_Arcs},
};

// The mode line of a mode word; nullptr for a word not in the table (such a
// cycle is only the random set-up).
const ModeLine* find_mode(const char* word) {
  static constexpr ModeLine kNoWord = {"", Do_Poly, nullptr};
  if (word == nullptr) return &kNoWord;
  for (const ModeLine& line : kModes)
    if (std::strcmp(word, line.word) == 0) return &line;
  return nullptr;
}

// The four points of Poly as the device takes them.
void fill_poly() {
  int points[2 * kPolyPoints];
  for (int n = 0; n < 2 * kPolyPoints; ++n) points[n] = Poly[n];
  graph::fillpoly(kPolyPoints, points);
}

// One circle about the screen centre of the circles figure.
void ring(int r) {
  graph::circle(maxx / 2, maxy / 2, r);
}

}  // namespace

bool clear_asked(const char* word) {
  return word != nullptr && std::strncmp(word, "clear", 5) == 0;
}

// --- driver -------------------------------------------------------------------

int SetUp(int16_t x, int16_t y, int16_t a) {
  maxx = w16(graph::getmaxx());
  maxy = w16(graph::getmaxy());
  Poly[0] = w16(maxx / 2);
  Poly[1] = R(maxy);
  Poly[2] = R(w16(maxx / 2 - a));
  // The shared b of the cycle, not x: the original did so and the pictures
  // depend on it.
  Poly[3] = R(w16(b * a));
  Poly[4] = w16(maxx - R(w16(x * a)));
  Poly[5] = w16(maxy - R(w16(y + a)));
  Poly[6] = R(maxx);
  Poly[7] = R(maxy);
  return 0;
}

int Do_Color() {
  graph::setcolor(R(graph::getmaxcolor()));
  if (graph::getcolor() == kBlack) graph::setcolor(kWhite);
  return 0;
}

int ClearIt() {
  graph::cleardevice();
  return 0;
}

int Quit() {
  graph::closegraph();  // back to the mode found at start, graphics under the menu shell
  return 0;
}

int main(int argc, char** argv) {
  const char* mode_word = argc > 1 ? argv[1] : nullptr;
  const char* clear_word = argc > 2 ? argv[2] : nullptr;
  g_start_pointer = dos::mouse_pointer();

  if (graph::registerbgidriver(graph::builtin_egavga()) < 0) dos::exit(1);
  graph::initgraph(&gdriver, &gmode, "");
  errorcode = graph::graphresult();
  if (errorcode != graph::grOk) {
    dos::printf("Graphics error: %s\n", graph::grapherrormsg(errorcode).c_str());
    dos::printf("Press any key to halt:");
    dos::getch();
    dos::exit(1);
  }

  const ModeLine* mode = find_mode(mode_word);
  do {
    // Only the last triple counts; the others advance the random sequence.
    for (a = 2; a <= 15; ++a) {
      b = R(250);
      c = R(400);
      d = R(6);
    }
    if (b == 0) b = 1;
    if (c == 0) c = 1;
    if (d == 0) d = 1;
    SetUp(b, c, d);
    if (mode != nullptr) {
      mode->first(clear_word);
      if (mode->second != nullptr) mode->second(clear_word);
    } else {
      // A cycle that draws nothing would spin the processor flat out until a
      // key comes; a short pause keeps the idle saver idle.
      dos::delay(kEmptyCycleMs);
    }
  } while (!key());

  Quit();
  dos::exit(0);
}

// --- figures --------------------------------------------------------------------

int Stars() {
  graph::setcolor(kWhite);
  for (t = 0; t < 1000; ++t) {
    u = R(1000);
    v = R(1400);
    // A one-degree arc: only its mark 130 pixels above (u, v) shows.
    graph::arc(u, v, 90, 91, 130);
  }
  return 0;
}

namespace {

// The polygon phase of the shapes figure: 150 filled polygons, each followed
// by the next random polygon. False when a key ended it.
bool poly_phase() {
  int16_t f = 0;
  do {
    i = w16(i + 1);
    if (i > 15) i = 1;
    if (key()) return false;
    fill(i);
    fill_poly();
    ++f;
    dos::delay(static_cast<unsigned>(R(450)));
    graph::setcolor(graph::getmaxcolor() - i);
    // Locals: the shared b of the cycle stays as the driver drew it.
    int16_t lb = 0, lc = 0, ld = 0;
    for (int n = 0; n < 15; ++n) {
      lb = R(250);
      lc = R(400);
      ld = R(6);
    }
    if (lb == 0) lb = 1;
    if (lc == 0) lc = 1;
    if (ld == 0) ld = w16(maxx / 2);
    SetUp(lb, lc, ld);
  } while (f < 150);
  return true;
}

// The ellipse phase: 200 filled ellipses on a grid, sized by the last fill
// colour of the polygon phase.
void ellipse_phase() {
  for (int n = 0; n < 200; ++n) {
    if (key()) return;
    graph::setcolor(R(15));
    fill(graph::getcolor());
    const int16_t y = w16(50 * R(10));
    const int16_t x = w16(10 * R(70));
    graph::sector(x, y, 0, 360, maxx / i, maxy / i);
  }
}

}  // namespace

int Do_Poly(const char* clear) {
  i = R(16);
  if (poly_phase()) ellipse_phase();
  if (clear_asked(clear)) {
    ClearIt();
    dos::delay(500);
  }
  return 0;
}

int Do_Circles(const char* Clear) {
  i = R(15);
  if (i == 0) i = 12;
  int16_t si = 10;
  const int16_t h = R(15);
  int16_t c = 1, r = 1, f = 0;
  Stars();
  // The second sequence's step mark starts where the first one's does, so its
  // eraser, like the first's, follows once the sequence has drawn its rings up
  // to the threshold (here its 50th ring).
  int16_t sc = 0, sr = 1, sf = 0, se = 10;
  v = 0;

  while (si < 540) {
    if (key()) break;
    const int16_t e = i;
    graph::setcolor(i);
    ring(c);
    ++f;
    if (f == si) {
      i = w16(i - 1);
      if (i == 0) i = 15;
      si = w16(si + 10);
    }
    graph::setcolor(kBlack);
    if (si > 15) {
      ring(r);
      r = w16(r + 2);
    }
    c = w16(c + 2);

    if (si > 50) {
      graph::setcolor(e);
      ring(sc);
      ++sf;
      if (sf == se) se = w16(se + 10);
      graph::setcolor(kBlack);
      if (se > 50) {
        ring(sr);
        sr = w16(sr + 2);
      }
      sc = w16(sc + 2);
    }

    if (si > 100 && si < 340) {
      if (i <= 3) i = 15;
      graph::setcolor(h);
      ring(v);
      v = w16(v + 1);
    }
    if (si > 340) {
      graph::setcolor(kBlack);
      ring(v);
      v = w16(v + 1);
    }
  }

  dos::delay(2000);
  if (clear_asked(Clear)) {
    ClearIt();
    dos::delay(500);
  }
  return 0;
}

int Do_Patn(const char*) {
  for (;;) {
    for (int n = 0; n < 16; ++n) {
      if (key()) return 0;
      graph::setcolor(kLightGray);
      fill(kLightGray);
      graph::sector(maxx / 2, maxy / 2, 0, 360, maxx / 2, maxy / 8);
      dos::delay(500);
    }
  }
}

int Arcs(const char* Clear) {
  for (int pass = 0; pass < 4; ++pass) {
    int16_t f = 0;
    while (f < 800) {
      if (key()) return 0;
      midx = w16(graph::getmaxx() - f);
      ++f;
      midy = w16(graph::getmaxy() - f);
      graph::setcolor(graph::getmaxcolor() - R(16));
      stangle1 = w16(stangle1 + 2);
      endangle1 = w16(endangle1 + 3);
      radius = w16(radius + 2);
      graph::arc(midx, midy, stangle1, endangle1, radius);
      midx = f;
      ++f;
      midy = f;
      stangle2 = w16(stangle2 + 6);
      endangle2 = w16(endangle2 + 10);
      radius = w16(radius - 1);
      graph::arc(midx, midy, stangle2, endangle2, radius);
      dos::delay(50);
    }
    if (key()) return 0;
    dos::delay(3000);
    if (clear_asked(Clear)) {
      ClearIt();
      dos::delay(500);
    }
    stangle1 = R(200);
    endangle1 = R(20);
    stangle2 = R(10);
    endangle2 = R(100);
    radius = R(5);
  }
  return 0;
}

int Singl_Arcs(const char* Clear) {
  for (int pass = 0; pass < 4; ++pass) {
    Stars();
    Do_Color();
    int16_t f = 0;
    while (f < 800) {
      if (key()) return 0;
      midx = w16(graph::getmaxx() - f);
      ++f;
      midy = w16(graph::getmaxy() - f);
      stangle1 = w16(stangle1 + 2);
      endangle1 = w16(endangle1 + 3);
      radius = w16(radius + R(4));
      graph::arc(midx, midy, stangle1, endangle1, radius);
      ++f;
      radius = w16(radius - 1);
      dos::delay(50);
    }
    if (key()) return 0;
    dos::delay(3000);
    if (clear_asked(Clear)) ClearIt();
    stangle1 = R(200);
    endangle1 = R(20);
    radius = R(5);
  }
  return 0;
}

namespace {

// Which way the centre of a cone moves at each step.
enum class Move { Left, Right, Up };

// One run of a cone: while the step count is below `limit`, move the centre,
// shrink the radius and draw. False when a key ended the run.
bool cone_run(int16_t& f, int16_t limit, Move move, unsigned wait_ms) {
  while (f < limit) {
    if (key()) return false;
    switch (move) {
      case Move::Left:
        midx = w16(midx - 1);
        break;
      case Move::Right:
        midx = w16(midx + 1);
        break;
      case Move::Up:
        midy = w16(midy - 1);
        break;
    }
    radius = w16(radius - 1);
    graph::circle(midx, midy, radius);
    ++f;
    if (wait_ms > 0) dos::delay(wait_ms);
  }
  return true;
}

// Starts a cone at a fixed centre and radius, its step count at 1.
void cone_start(int16_t x, int16_t y, int16_t r, int16_t& f) {
  midx = x;
  midy = y;
  radius = r;
  f = 1;
}

}  // namespace

int Test_Arcs(const char* Clear) {
  int16_t f = 0;

  Do_Color();
  cone_start(w16(graph::getmaxx() / 2), w16(graph::getmaxy() / 2), 150, f);
  cone_run(f, 100, Move::Left, 100);
  if (key()) return 0;
  Do_Color();
  cone_run(f, 120, Move::Left, 50);
  if (key()) return 0;
  Do_Color();
  cone_run(f, 140, Move::Left, 50);
  if (key()) return 0;

  Do_Color();
  cone_start(450, 390, 50, f);
  cone_run(f, 30, Move::Left, 0);
  if (key()) return 0;
  cone_run(f, 50, Move::Left, 0);
  if (key()) return 0;

  Do_Color();
  cone_start(150, 50, 50, f);
  cone_run(f, 45, Move::Right, 0);
  if (key()) return 0;

  graph::setcolor(R(graph::getmaxcolor()));
  cone_start(500, 50, 75, f);
  cone_run(f, 75, Move::Right, 0);
  if (key()) return 0;

  graph::setcolor(R(graph::getmaxcolor()));
  cone_start(100, 400, 65, f);
  cone_run(f, 64, Move::Up, 0);
  if (key()) return 0;

  dos::delay(3000);
  if (clear_asked(Clear)) {
    ClearIt();
    dos::delay(500);
  }
  return 0;
}

}  // namespace moxil
