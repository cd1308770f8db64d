// Texts against the plain rules they follow, pixel by pixel. The stroked
// fonts: each point of a character's path goes to its pixel on its own
// through std::lround, each line between two points is walked by Bresenham
// and clipped a pixel at a time. The bitmap font: pixel u, v of a cell is
// glyph bit u * 8 / width of row v * 8 / height, clipped a pixel at a time.
// The device walks a glyph's strokes in place, rounds without the library
// call, clips a character or a text once where it can and writes the bits of
// a glyph at factors 1 straight; it must draw exactly the same pixels.
// Letters with accents and the mark of a character a stroked font lacks
// take their paths in font units from the device (the golden images hold
// their looks); the rounding, the lines and the clipping of those paths are
// the rule's own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graph_test_util.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/unicode.h"
#include "platform/graph/builtin.h"
#include "platform/graph/files.h"
#include "platform/graph/graph.h"
#include "platform/graph/internal.h"

namespace {

using namespace graph;
using graph_test::Clip;
using graph_test::Device;
using StrokeTest = Device;

// One text drawn: where, how, and the characters (code points in UTF-8
// mode, bytes in code page 437 mode).
struct Case {
  int font, direction;
  int charsize;        // 1..10, or USER_CHAR_SIZE for the factors below
  int mx, dx, my, dy;  // the factors of USER_CHAR_SIZE
  int hjust, vjust;
  int x, y, color;
  Clip vp;
  bool clip, utf8;
  std::u32string chars;
};

std::string utf8_of(const std::u32string& chars) {
  std::string out;
  for (const char32_t c : chars) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string text_of(const Case& c) {
  if (c.utf8) return utf8_of(c.chars);
  std::string out;
  for (const char32_t ch : c.chars) out += char(ch);
  return out;
}

std::string describe(const Case& c) {
  // Printed piece by piece: GCC 12 takes a literal put before a temporary
  // string for an overlapping copy (-Wrestrict) in optimised builds.
  std::ostringstream s;
  s << "font " << c.font << (c.direction ? " vertical" : " horizontal") << " size " << c.charsize;
  if (c.charsize == USER_CHAR_SIZE) s << ' ' << c.mx << '/' << c.dx << ',' << c.my << '/' << c.dy;
  s << " justify " << c.hjust << ',' << c.vjust << " at " << c.x << ',' << c.y << " viewport "
    << c.vp.x0 << ',' << c.vp.y0 << '-' << c.vp.x1 << ',' << c.vp.y1
    << (c.clip ? " clipped" : " unclipped") << (c.utf8 ? " UTF-8:" : " code page 437:");
  for (const char32_t ch : c.chars) s << ' ' << unsigned(ch);
  return s.str();
}

// A character as the font draws it: its glyph, or a letter with an accent,
// or the mark of a character the font lacks.
struct Item {
  unsigned char glyph;
  char32_t mark;
  bool box;
};

std::vector<Item> items_of(const Case& c) {
  std::vector<Item> out;
  if (!c.utf8) {
    for (const char32_t ch : c.chars) out.push_back({static_cast<unsigned char>(ch), 0, false});
    return out;
  }
  std::u32string joined;  // a combining mark joins the letter before it where the two make one
  for (const char32_t ch : c.chars) {
    const char32_t made = joined.empty() ? 0 : console::compose(joined.back(), ch);
    if (made)
      joined.back() = made;
    else
      joined += ch;
  }
  for (const char32_t ch : joined) {
    if (ch < 0x7F) {
      out.push_back({static_cast<unsigned char>(ch), 0, false});
    } else if (c.font == DEFAULT_FONT) {
      const int b = console::unicode_to_cp437(ch);
      out.push_back({b < 0 ? console::kReplacementGlyph : static_cast<unsigned char>(b), 0, false});
    } else if (const console::Accented a = console::accented_of(ch); a.base) {
      out.push_back({static_cast<unsigned char>(a.base), a.mark, false});
    } else {
      out.push_back({0, 0, true});
    }
  }
  return out;
}

double advance(const files::StrokeFont& f, const Item& it) {
  const files::Glyph* g = f.glyph(it.box ? 'n' : it.glyph);
  if (!g) g = f.glyph(' ');
  return g ? g->advance : 0;
}

// The fonts the device was given.
struct Fonts {
  files::Driver bitmap;
  files::StrokeFont triplex, small;
};

// The built-in driver's bitmap font and the two built-in stroked fonts.
std::optional<Fonts> builtin_fonts() {
  const auto bitmap = files::parse_driver(builtin_egavga());
  const auto triplex = files::parse_font(builtin_triplex());
  const auto small = files::parse_font(builtin_small());
  if (!bitmap || !triplex || !small) return std::nullopt;
  return Fonts{*bitmap, *triplex, *small};
}

// The text as the rule draws it into `page` (the clip in screen coordinates).
void model_text(std::vector<uint8_t>& page, const Clip& clip, const Fonts& fonts, const Case& c) {
  int mx = c.mx, dx = c.dx, my = c.my, dy = c.dy;
  if (c.charsize != USER_CHAR_SIZE) mx = my = c.charsize, dx = dy = c.font == DEFAULT_FONT ? 1 : 4;
  const files::StrokeFont& f = c.font == TRIPLEX_FONT ? fonts.triplex : fonts.small;
  const std::vector<Item> items = items_of(c);
  const int cw = std::max(1, 8 * mx / dx), ch = std::max(1, 8 * my / dy);
  double units = 0;
  for (const Item& it : items) units += advance(f, it);
  const int w = c.font == DEFAULT_FONT ? int(items.size()) * cw
                                       : int(std::lround(units * f.unit() * mx / dx));
  const int h = c.font == DEFAULT_FONT ? ch : int(std::lround(f.height_px * double(my) / dy));
  const int along = c.hjust == CENTER_TEXT ? w / 2 : c.hjust == RIGHT_TEXT ? w - 1 : 0;
  const int across = c.vjust == 1 ? h / 2 : c.vjust == BOTTOM_TEXT ? h - 1 : 0;
  const int ax = c.vp.x0 + c.x, ay = c.vp.y0 + c.y;
  const bool vertical = c.direction == VERT_DIR;
  const int fx = vertical ? ax - across : ax - along, fy = vertical ? ay + along : ay - across;
  const auto set = [&](int x, int y) {
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) return;
    page[size_t(y) * console::kWidth + size_t(x)] = uint8_t(c.color & 15);
  };
  const auto line = [&](int x1, int y1, int x2, int y2) {
    int ddx = std::abs(x2 - x1), ddy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = ddx + ddy;
    for (;;) {
      set(x1, y1);
      if (x1 == x2 && y1 == y2) break;
      int e2 = 2 * err;
      if (e2 >= ddy) {
        err += ddy;
        x1 += sx;
      }
      if (e2 <= ddx) {
        err += ddx;
        y1 += sy;
      }
    }
  };
  const auto map = [&](int u, int v, int& sx, int& sy) {
    sx = vertical ? fx + v : fx + u;
    sy = vertical ? fy - u : fy + v;
  };
  if (c.font == DEFAULT_FONT) {
    for (size_t i = 0; i < items.size(); ++i) {
      const uint8_t* rows = fonts.bitmap.glyphs.data() + size_t(items[i].glyph) * 8;
      for (int v = 0; v < ch; ++v)
        for (int u = 0; u < cw; ++u) {
          if (!(rows[v * 8 / ch] & (0x80 >> (u * 8 / cw)))) continue;
          int sx, sy;
          map(int(i) * cw + u, v, sx, sy);
          set(sx, sy);
        }
    }
    return;
  }
  const double ux = f.unit() * mx / dx, uy = double(h) / double(f.ascent + f.descent);
  const double base = f.ascent * uy;
  double pen = 0;
  for (const Item& it : items) {
    std::vector<detail::FontPoint> pts;
    if (it.box) {
      pts = detail::missing_mark(f);
    } else if (it.mark) {
      pts = detail::accented_paths(f, static_cast<char>(it.glyph), it.mark, uy);
    } else if (const files::Glyph* g = f.glyph(it.glyph)) {
      for (const files::Stroke& st : g->strokes) pts.push_back({st.op, double(st.x), double(st.y)});
    }
    int px = 0, py = 0;  // a path starting with a line starts it at the screen's corner
    for (const detail::FontPoint& p : pts) {
      const int u = int(std::lround(pen + p.x * ux)), v = int(std::lround(base + p.y * uy));
      int sx, sy;
      map(u, v, sx, sy);
      if (p.op == files::kDraw) line(px, py, sx, sy);
      px = sx;
      py = sy;
    }
    pen += advance(f, it) * ux;
  }
}

// Draws `c` on a cleared screen with the device and by the rule, with the
// fonts the device has.
::testing::AssertionResult drawn_by_the_rule(const Case& c, const Fonts& fonts) {
  setviewport(0, 0, console::kWidth - 1, console::kHeight - 1, 1);
  std::ranges::fill(console::page(0), uint8_t(0));
  setviewport(c.vp.x0, c.vp.y0, c.vp.x1, c.vp.y1, c.clip);
  settextencoding(c.utf8 ? UTF8_TEXT : CP437_TEXT);
  settextstyle(c.font, c.direction, c.charsize);
  if (c.charsize == USER_CHAR_SIZE) setusercharsize(c.mx, c.dx, c.my, c.dy);
  settextjustify(c.hjust, c.vjust);
  setcolor(c.color);
  if (graphresult() != grOk) return ::testing::AssertionFailure() << describe(c) << ": refused";
  outtextxy(c.x, c.y, text_of(c));

  std::vector<uint8_t> want(console::kPageBytes);
  const Clip clip = c.clip ? c.vp : Clip{0, 0, console::kWidth - 1, console::kHeight - 1};
  model_text(want, clip, fonts, c);
  auto got = console::page(0);
  auto diff = std::mismatch(want.begin(), want.end(), got.begin());
  if (diff.first == want.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << describe(c) << ": pixel " << (diff.first - want.begin()) % console::kWidth << ","
         << (diff.first - want.begin()) / console::kWidth << " is " << int(*diff.second)
         << ", the rule gives " << int(*diff.first);
}

TEST_F(StrokeTest, RoundingGoesHalvesAwayFromZeroAsTheLibraryDoes) {
  const double near_half = std::nextafter(0.5, 0.0);
  // Halves and their neighbours on both sides of zero, tiny values, and the
  // ends of the cheap range (past them the library call itself).
  const double cases[] = {0.0,
                          -0.0,
                          0.5,
                          -0.5,
                          1.5,
                          -1.5,
                          2.5,
                          -2.5,
                          near_half,
                          -near_half,
                          std::nextafter(0.5, 1.0),
                          std::nextafter(-0.5, -1.0),
                          1.4999999999999998,
                          -1.4999999999999998,
                          639.5,
                          479.49999999999994,
                          1e-300,
                          -1e-300,
                          1073741823.5,
                          -1073741823.5,
                          1073741824.0,
                          -1073741824.5,
                          2147483647.5,
                          -2147483648.5};
  for (const double d : cases) EXPECT_EQ(detail::round_half_away(d), int(std::lround(d))) << d;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> any(-5000, 5000);
  for (int i = 0; i < 100000; ++i) {
    // Random values, and the halves and their neighbours among them.
    double d = any(rng);
    if (i % 3 == 0) d = std::round(d) + 0.5;
    if (i % 3 == 1) d = std::nextafter(std::round(d) + 0.5, i % 2 ? 1e9 : -1e9);
    ASSERT_EQ(detail::round_half_away(d), int(std::lround(d))) << d;
  }
}

TEST_F(StrokeTest, EveryPixelOfRandomTextsFollowsTheRule) {
  const auto builtin = builtin_fonts();
  ASSERT_TRUE(builtin);
  const Fonts& fonts = *builtin;
  // The factors VELM and TARN use, halves and quarters that round at exact
  // halves, beside random ones.
  const int factors[][4] = {{1, 1, 1, 1},  {6, 13, 1, 2}, {18, 7, 9, 2}, {1, 2, 1, 2},
                            {3, 2, 5, 4},  {2, 1, 3, 1},  {5, 8, 3, 8},  {1, 4, 7, 4},
                            {12, 5, 6, 5}, {9, 10, 11, 9}};
  // Letters with accents, alone and as a letter and its combining mark;
  // characters no font has; control characters and code page 437 bytes.
  const char32_t marks[] = {0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308,
                            0x030A, 0x030B, 0x030C, 0x0327, 0x0328, 0x0335, 0x0337, 0x0338};
  const char32_t strangers[] = {0x20AC, 0x4E2D, 0x2592, 0x2588, 0x00A0, 0x0131, 0x0009, 0x007F};
  std::mt19937 rng(28);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 3000; ++i) {
    Case c{};
    c.font = i % 3;
    c.direction = i % 5 == 4 ? VERT_DIR : HORIZ_DIR;
    c.charsize = pick(0, 2) ? USER_CHAR_SIZE : pick(1, 10);
    const int* k = factors[pick(0, int(std::size(factors)) - 1)];
    c.mx = k[0], c.dx = k[1], c.my = k[2], c.dy = k[3];
    if (i % 4 == 0) c.mx = pick(1, 12), c.dx = pick(1, 12), c.my = pick(1, 12), c.dy = pick(1, 12);
    if (c.font == DEFAULT_FONT && i % 4 == 3) c.charsize = 1;  // the pop-ups' text
    c.hjust = pick(0, 2);
    c.vjust = pick(0, 2);
    c.color = 1 + i % 15;
    // The whole screen, or a viewport clipped or not.
    c.vp = {0, 0, console::kWidth - 1, console::kHeight - 1};
    c.clip = true;
    if (const int view = pick(0, 2)) {
      c.vp.x0 = pick(0, 600);
      c.vp.y0 = pick(0, 440);
      c.vp.x1 = pick(c.vp.x0, console::kWidth - 1);
      c.vp.y1 = pick(c.vp.y0, console::kHeight - 1);
      c.clip = view == 1;
    }
    // Anchors around the viewport and past the screen's edges, or on an edge
    // of the clip and a pixel either side of it.
    c.x = pick(-150, console::kWidth + 50) - c.vp.x0;
    c.y = pick(-100, console::kHeight + 50) - c.vp.y0;
    if (i % 4 == 1) {
      const Clip cut = c.clip ? c.vp : Clip{0, 0, console::kWidth - 1, console::kHeight - 1};
      c.x = (pick(0, 1) ? cut.x0 : cut.x1) + pick(-1, 1) - c.vp.x0;
      c.y = (pick(0, 1) ? cut.y0 : cut.y1) + pick(-1, 1) - c.vp.y0;
    }
    c.utf8 = i % 5 != 0;
    const int n = pick(0, 24);
    for (int j = 0; j < n; ++j) {
      const int kind = c.utf8 ? pick(0, 9) : 0;
      if (kind == 0) {
        c.chars += c.utf8 ? char32_t(pick(0x20, 0x7E)) : char32_t(pick(1, 255));
      } else if (kind <= 5) {
        c.chars += char32_t(pick(0x20, 0x7E));
      } else if (kind <= 7) {
        c.chars += char32_t(pick(0xC0, 0x17F));
      } else if (kind == 8) {
        const char32_t letter = char32_t(pick('a', 'z'));
        c.chars += pick(0, 1) ? letter : letter - 32;
        c.chars += marks[pick(0, int(std::size(marks)) - 1)];
      } else {
        c.chars += strangers[pick(0, int(std::size(strangers)) - 1)];
      }
    }

    ASSERT_TRUE(drawn_by_the_rule(c, fonts));
  }
}

// A text whose box touches an edge of the clip is drawn whole; one a pixel
// over it loses that row or column. Full blocks put ink on every edge of
// their cells.
TEST_F(StrokeTest, TextsOnAnEdgeOfTheClipAndAPixelOver) {
  const auto builtin = builtin_fonts();
  ASSERT_TRUE(builtin);
  const Fonts& fonts = *builtin;
  const Clip vp{100, 80, 400, 300};
  const struct {
    int font, charsize;
  } styles[] = {{DEFAULT_FONT, 1}, {DEFAULT_FONT, 2}, {TRIPLEX_FONT, 4}, {SMALL_FONT, 4}};
  for (const auto& st : styles)
    for (const int direction : {HORIZ_DIR, VERT_DIR})
      for (int edge = 0; edge < 4; ++edge)  // left, top, right, bottom
        for (const int over : {0, 1}) {
          Case c{};
          c.font = st.font;
          c.charsize = st.charsize;
          c.direction = direction;
          c.hjust = LEFT_TEXT;
          c.vjust = TOP_TEXT;
          c.vp = vp;
          c.clip = true;
          c.color = 9;
          c.chars = st.font == DEFAULT_FONT ? U"\xDB\xDB\xDB" : U"HIH";
          settextstyle(c.font, c.direction, c.charsize);
          const int w = textwidth("HIH"), h = textheight("H");
          // The box's corner (its bottom left when vertical) in the clip's middle,
          // then moved onto the edge.
          int x = 200, y = 190;
          const bool vertical = direction == VERT_DIR;
          const int along = vertical ? h : w;  // the box's width on the screen
          const int down = vertical ? w : h;   // and its height
          if (edge == 0) x = vp.x0 - over;
          if (edge == 2) x = vp.x1 + over - along + 1;
          if (edge == 1) y = vertical ? vp.y0 - over + down - 1 : vp.y0 - over;
          if (edge == 3) y = vertical ? vp.y1 + over : vp.y1 + over - down + 1;
          c.x = x - vp.x0;
          c.y = y - vp.y0;
          EXPECT_TRUE(drawn_by_the_rule(c, fonts)) << "edge " << edge << " over " << over;
        }
}

// A font file may start a glyph with a line instead of a move: the line
// then comes from the screen's top left corner, as the device has always
// drawn it, and is clipped like any other, however far the glyph lies from
// that corner.
TEST_F(StrokeTest, AGlyphStartingWithALineDrawsItFromTheCorner) {
  std::vector<uint8_t> bytes(builtin_triplex().begin(), builtin_triplex().end());
  const size_t payload = files::kHeaderSize, count = bytes[payload + 1];
  const size_t strokes = payload + 6 + 3 * count + 2;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = strokes + bytes[payload + 6 + 3 * i] + 256u * bytes[payload + 7 + 3 * i];
    if (bytes[at] == files::kMove) bytes[at] = files::kDraw;
  }
  const uint32_t check = files::checksum(std::span(bytes).subspan(payload));
  for (int b = 0; b < 4; ++b) bytes[20 + size_t(b)] = uint8_t(check >> (8 * b));
  const auto bitmap = files::parse_driver(builtin_egavga());
  const auto font = files::parse_font(bytes);
  ASSERT_TRUE(bitmap && font);
  ASSERT_EQ(font->glyph('H')->strokes.front().op, files::kDraw);
  const Fonts fonts{*bitmap, *font, {}};
  ASSERT_EQ(registerbgifont(bytes), TRIPLEX_FONT);
  const Clip screen{0, 0, console::kWidth - 1, console::kHeight - 1};
  const struct {
    int x, y;
    Clip vp;
    bool clip;
  } places[] = {
      {300, 200, screen, true},                 // the glyphs and their lines inside the screen
      {100, 50, {200, 150, 500, 400}, true},    // the glyphs inside the viewport, the lines not
      {-200, -50, {200, 150, 500, 400}, true},  // the glyphs off the screen
      {40, 40, {200, 150, 500, 400}, false},    // the viewport unclipped
  };
  for (const auto& p : places) {
    Case c{};
    c.font = TRIPLEX_FONT;
    c.charsize = 1;
    c.x = p.x;
    c.y = p.y;
    c.vp = p.vp;
    c.clip = p.clip;
    c.color = 14;
    c.utf8 = true;
    c.chars = U"HIé";
    EXPECT_TRUE(drawn_by_the_rule(c, fonts));
  }
}

}  // namespace
