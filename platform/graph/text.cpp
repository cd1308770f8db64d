// Text on the graphics device: the 8x8 bitmap font of the driver and the
// stroked fonts (loaded from their files when first selected), scaling,
// justification and the text trace.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/unicode.h"
#include "platform/dos/dos.h"
#include "platform/graph/internal.h"

namespace graph {

using namespace detail;

namespace {

constexpr const char* kFontFiles[3] = {"", "TRIP.CHR", "LITT.CHR"};

// Makes the stroked font `font` available; records -8 or -13 when it cannot.
bool load_font(int font) {
  State& s = state();
  if (s.fonts[size_t(font)]) return true;
  s.font_file = kFontFiles[font];
  std::vector<uint8_t> bytes = s.registered_fonts[size_t(font)];
  if (bytes.empty()) {
    auto read = s.path.empty() ? std::nullopt
                               : files::read_file(dos::dos_name(dos::join(s.path, s.font_file)));
    if (!read) {
      set_error(grFontNotFound);
      return false;
    }
    bytes = std::move(*read);
  }
  auto parsed = files::parse_font(bytes);
  if (!parsed || parsed->id != font) {
    set_error(grInvalidFont);
    return false;
  }
  s.fonts[size_t(font)] = std::move(*parsed);
  return true;
}

// The scale of the current text as two fractions.
struct Scale {
  int mx, dx, my, dy;
};

Scale scale() {
  const State& s = state();
  if (s.charsize == 0) return {s.multx, s.divx, s.multy, s.divy};
  if (s.font == DEFAULT_FONT) return {s.charsize, 1, s.charsize, 1};
  return {s.charsize, 4, s.charsize, 4};
}

const files::StrokeFont* stroked() {
  const State& s = state();
  if (s.font == DEFAULT_FONT) return nullptr;
  const auto& f = s.fonts[size_t(s.font)];
  return f ? &*f : nullptr;
}

int cell_width(const Scale& k) {
  return std::max(1, 8 * k.mx / k.dx);
}
int cell_height(const Scale& k) {
  return std::max(1, 8 * k.my / k.dy);
}

double advance_of(const files::StrokeFont& f, unsigned char c) {
  const files::Glyph* g = f.glyph(c);
  if (!g) g = f.glyph(' ');
  return g ? g->advance : 0;
}

// --- characters ------------------------------------------------------------------

// One character of a text as a font draws it.
struct Item {
  uint8_t glyph;  // the bitmap font's code page 437 glyph, or the stroked font's character
  char32_t mark;  // stroked fonts: the accent drawn on the letter, 0 for none
  bool box;       // stroked fonts: the replacement mark instead of a glyph
};

// Calls `f(item)` for each character of `text` as the current encoding reads
// it, for the bitmap font or a stroked one. Code page 437 text is a character
// a byte, as ever. Nothing is allocated: every text drawn is read so twice.
template <class F>
void for_each_item(std::string_view text, bool stroked_font, F f) {
  if (state().encoding != UTF8_TEXT) {
    for (const unsigned char c : text) f(Item{c, 0, false});
    return;
  }
  const auto item = [stroked_font](char32_t ch) -> Item {
    if (ch < 0x7F) return {static_cast<uint8_t>(ch), 0, false};
    if (!stroked_font) {
      const int b = console::unicode_to_cp437(ch);
      return {b < 0 ? console::kReplacementGlyph : static_cast<uint8_t>(b), 0, false};
    }
    if (const console::Accented a = console::accented_of(ch); a.base)
      return {static_cast<uint8_t>(a.base), a.mark, false};
    return {0, 0, true};
  };
  // A combining mark joins the letter before it where the two make one: a
  // character is given once the next one has not joined it.
  bool held = false;
  char32_t ch = 0;
  for (size_t i = 0; i < text.size();) {
    const console::Utf8Char u = console::utf8_at(text, i);
    i += u.len;
    if (const char32_t made = held ? console::compose(ch, u.ch) : 0) {
      ch = made;
      continue;
    }
    if (held) f(item(ch));
    ch = u.ch;
    held = true;
  }
  if (held) f(item(ch));
}

// --- accents of the stroked fonts ------------------------------------------------

using Pt = FontPoint;

// The box of a glyph's ink.
struct Ink {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  void add(double x, double y) {
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

std::vector<Pt> points_of(const files::Glyph* g) {
  std::vector<Pt> out;
  if (g)
    for (const auto& st : g->strokes) out.push_back({st.op, double(st.x), double(st.y)});
  return out;
}

Ink ink_of(const std::vector<Pt>& pts) {
  Ink k;
  for (const auto& p : pts) k.add(p.x, p.y);
  return k;
}

// Drops the paths that lie wholly above `top` (the dot of i and j, which an
// accent takes the place of).
std::vector<Pt> without_above(const std::vector<Pt>& pts, double top) {
  std::vector<Pt> out, path;
  bool high = true;
  const auto flush = [&] {
    if (!high) out.insert(out.end(), path.begin(), path.end());
    path.clear();
    high = true;
  };
  for (const auto& p : pts) {
    if (p.op == files::kMove) flush();
    path.push_back(p);
    if (p.y >= top) high = false;
  }
  flush();
  return out;
}

// Only the paths between points at or below the middle of the ink: the bowl
// of an o, for a breve.
std::vector<Pt> lower_half(const std::vector<Pt>& pts) {
  const Ink k = ink_of(pts);
  const double mid = (k.y0 + k.y1) / 2;
  std::vector<Pt> out;
  bool down = false;
  for (const auto& p : pts) {
    const bool low = p.y >= mid;
    if (!low) {
      down = false;
      continue;
    }
    out.push_back({down && p.op == files::kDraw ? files::kDraw : files::kMove, p.x, p.y});
    down = true;
  }
  return out;
}

// Appends `pts` fitted into the box x0..x1, y0..y1, mirrored as asked; a
// source without width or height is centred on that axis.
void fit(const std::vector<Pt>& pts, double x0, double y0, double x1, double y1, bool mirror_x,
         bool flip_y, std::vector<Pt>& out) {
  const Ink k = ink_of(pts);
  if (!k.any) return;
  const double sw = k.x1 - k.x0, sh = k.y1 - k.y0;
  for (const auto& p : pts) {
    double u = sw > 0 ? (p.x - k.x0) / sw : 0.5, v = sh > 0 ? (p.y - k.y0) / sh : 0.5;
    if (mirror_x) u = 1 - u;
    if (flip_y) v = 1 - v;
    out.push_back({p.op == files::kDraw ? files::kDraw : files::kMove, x0 + u * (x1 - x0),
                   y0 + v * (y1 - y0)});
  }
}

// The metrics an accent is placed by, in font units.
struct Metrics {
  double cap;     // height of the capitals' ink above the baseline
  double x_top;   // top of the small letters' ink (negative: above the baseline)
  double top;     // top of the cell
  double bottom;  // bottom of the cell
};

Metrics metrics_of(const files::StrokeFont& f) {
  Metrics m;
  m.cap = -ink_of(points_of(f.glyph('H'))).y0;
  m.x_top = ink_of(points_of(f.glyph('x'))).y0;
  m.top = -double(f.ascent);
  m.bottom = double(f.descent);
  return m;
}

bool above(char32_t mark) {
  return mark >= 0x0300 && mark < 0x0327;
}

// The mark a letter is drawn with: the cedilla of ģ is written as a turned
// comma above it, its descender leaving no room below.
char32_t drawn_mark(char base, char32_t mark) {
  return base == 'g' && mark == 0x0327 ? 0x0312 : mark;
}

// The base letter's paths and its accent's, for a letter with a diacritic
// drawn at `uy` pixels a font unit down the text.
std::vector<Pt> accented(const files::StrokeFont& f, char base, char32_t mark, double uy) {
  mark = drawn_mark(base, mark);
  const Metrics m = metrics_of(f);
  std::vector<Pt> pts = points_of(f.glyph(static_cast<unsigned char>(base)));
  if ((base == 'i' || base == 'j') && above(mark)) pts = without_above(pts, m.x_top - 0.5);
  const Ink b = ink_of(pts);
  if (!b.any) return pts;
  const double cx = (b.x0 + b.x1) / 2;
  // At least a pixel and a half between letter and accent, so that a clear
  // row parts them however the strokes round, and an accent a pixel high.
  const double px = 1 / std::max(uy, 1e-3);
  double a = std::max(m.cap * 0.28, px), gap = std::max(m.cap * 0.1, 1.5 * px);
  if (above(mark)) {
    // The accent stays inside the cell: where the room above the ink is
    // short, the accent gets smaller first, then the gap.
    const double room = b.y0 - m.top - 0.5 * px;
    if (a + gap > room) a = std::max(px, room - gap);
    if (a + gap > room) gap = std::max(room - a, 0.0);
  }
  const double y1 = b.y0 - gap, y0 = y1 - a;  // the accent's box above the ink
  const auto glyph = [&](char c) { return points_of(f.glyph(static_cast<unsigned char>(c))); };
  const auto fit_at = [&](const std::vector<Pt>& src, double xc, double w, double top, double bot,
                          bool mx = false, bool fy = false) {
    fit(src, xc - w / 2, top, xc + w / 2, bot, mx, fy, pts);
  };
  const double dot = std::max(a * 0.35, 1.0);
  switch (mark) {
    case 0x0300:  // grave
      fit_at(glyph('`'), cx, a * 0.8, y0, y1);
      break;
    case 0x0301:  // acute
      fit_at(glyph('`'), cx, a * 0.8, y0, y1, true);
      break;
    case 0x0302:  // circumflex
      fit_at(glyph('^'), cx, a * 1.4, y0, y1);
      break;
    case 0x0303:  // tilde
      fit_at(glyph('~'), cx, a * 1.6, y0 + a * 0.25, y1 - a * 0.15);
      break;
    case 0x0304:  // macron
      fit_at(glyph('-'), cx, std::max(b.x1 - b.x0, a) * 0.8, y1 - a * 0.4, y1 - a * 0.4);
      break;
    case 0x0306:  // breve
      fit_at(lower_half(glyph('o')), cx, a * 1.2, y1 - a * 0.5, y1);
      break;
    case 0x0307:  // dot above
      fit_at(glyph('.'), cx, dot, y1 - dot, y1);
      break;
    case 0x0308:  // diaeresis
      fit_at(glyph('.'), cx - a * 0.5, dot, y1 - dot, y1);
      fit_at(glyph('.'), cx + a * 0.5, dot, y1 - dot, y1);
      break;
    case 0x030A:  // ring above
      fit_at(glyph('o'), cx, a * 0.9, y0, y1);
      break;
    case 0x030B:  // double acute
      fit_at(glyph('`'), cx - a * 0.35, a * 0.6, y0, y1, true);
      fit_at(glyph('`'), cx + a * 0.45, a * 0.6, y0, y1, true);
      break;
    case 0x0312:  // turned comma above
      fit_at(glyph(','), cx, a * 0.5, y0, y1, true, true);
      break;
    case 0x030C:  // caron
      fit_at(glyph('^'), cx, a * 1.4, y0, y1, false, true);
      break;
    case 0x0327:  // cedilla, under the letter
      fit_at(glyph(','), cx, a * 0.6, b.y1 + px, std::min(b.y1 + px + a, m.bottom - px));
      break;
    case 0x0328:  // ogonek, under its right side
      fit_at(glyph(','), b.x1 - a * 0.4, a * 0.6, b.y1 + px, std::min(b.y1 + px + a, m.bottom - px),
             true);
      break;
    case 0x0335: {  // a bar across the stem: đ, Đ, ħ, Ħ, ŧ, Ŧ
      const bool small = base >= 'a';
      const double y = small ? (m.x_top + b.y0) / 2 : b.y0 / 2;
      double x0 = cx - a * 0.5, x1 = cx + a * 0.5;
      if (base == 'D' || base == 'h') x0 = b.x0 - a * 0.35, x1 = b.x0 + a * 0.6;
      if (base == 'd') x0 = b.x1 - a * 0.6, x1 = b.x1 + a * 0.35;
      if (base == 'H') x0 = b.x0 - a * 0.2, x1 = b.x1 + a * 0.2;
      fit(glyph('-'), x0, y, x1, y, false, false, pts);
      break;
    }
    case 0x0337: {  // a short slash across the stem: ł, Ł
      const double xc = base == 'L' ? b.x0 + a * 0.2 : cx, y = b.y0 / 2;
      fit_at(glyph('/'), xc, a * 0.9, y - a * 0.5, y + a * 0.5);
      break;
    }
    case 0x0338:  // a long slash through the letter: ø, Ø
      fit(glyph('/'), b.x0 - 0.5, b.y0 - 0.5, b.x1 + 0.5, b.y1 + 0.5, false, false, pts);
      break;
    default:
      break;
  }
  return pts;
}

// The replacement mark of the stroked fonts: a box the size of an n's ink,
// the capitals' height.
std::vector<Pt> box_mark(const files::StrokeFont& f) {
  const Ink n = ink_of(points_of(f.glyph('n')));
  const double top = -metrics_of(f).cap;
  return {{files::kMove, n.x0, 0},
          {files::kDraw, n.x1, 0},
          {files::kDraw, n.x1, top},
          {files::kDraw, n.x0, top},
          {files::kDraw, n.x0, 0}};
}

double item_advance(const files::StrokeFont& f, const Item& it) {
  return advance_of(f, it.box ? 'n' : it.glyph);
}

// Width along the text and height across it, in pixels.
int width_of(std::string_view text) {
  Scale k = scale();
  if (const auto* f = stroked()) {
    double units = 0;
    for_each_item(text, true, [&](const Item& it) { units += item_advance(*f, it); });
    return int(std::lround(units * f->unit() * k.mx / k.dx));
  }
  if (state().encoding == UTF8_TEXT) {
    int n = 0;
    for_each_item(text, false, [&n](const Item&) { ++n; });
    return n * cell_width(k);
  }
  return int(text.size()) * cell_width(k);
}

// The text for the trace, as UTF-8: a code page 437 byte above 0x7F as its
// character.
std::string trace_text(std::string_view text) {
  if (state().encoding == UTF8_TEXT) return std::string(text);
  std::string out;
  for (const unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += console::cp437_utf8(c);
    }
  }
  return out;
}

int height_of() {
  Scale k = scale();
  if (const auto* f = stroked()) return int(std::lround(f->height_px * double(k.my) / k.dy));
  return cell_height(k);
}

// Maps a point of the text's own frame (u along the text, v down across it,
// both from the top left of the text box) to the screen.
struct Frame {
  int x, y;  // screen position of the box's top left (horizontal) or bottom left (vertical)
  bool vertical;
  void map(int u, int v, int& sx, int& sy) const {
    if (vertical) {
      sx = x + v;
      sy = y - u;
    } else {
      sx = x + u;
      sy = y + v;
    }
  }
};

// Fills the screen rectangle `r` in `color`. Expects clipped input.
void fill_inside(std::span<uint8_t> page, const Rect& r, int color) {
  for (int y = r.y0; y <= r.y1; ++y)
    std::memset(page.data() + size_t(y) * console::kWidth + size_t(r.x0), color & 15,
                size_t(r.x1 - r.x0 + 1));
}

// Fills the screen rectangle `box` in `color` where it lies inside `clip`.
// Clips.
void fill_clipped(std::span<uint8_t> page, const Rect& clip, const Rect& box, int color) {
  const Rect r = box.intersect(clip);
  if (!r.empty()) fill_inside(page, r, color);
}

// True when the text box `len` pixels along the text and `depth` across it
// lies wholly inside `clip` (in 64 bits: however far off the text lies).
bool box_inside(const Frame& fr, int len, int depth, const Rect& clip) {
  const int64_t x = fr.x, y = fr.y, along = int64_t(len) - 1, across = int64_t(depth) - 1;
  const int64_t x1 = fr.vertical ? x + across : x + along, y0 = fr.vertical ? y - along : y,
                y1 = fr.vertical ? y : y + across;
  return x >= clip.x0 && y0 >= clip.y0 && x1 <= clip.x1 && y1 <= clip.y1;
}

// A line of one pixel between two points inside the clip: the pixels of the
// device's Bresenham walk, a horizontal or vertical one as a run. Expects
// clipped input.
void line_inside(uint8_t* page, int x1, int y1, int x2, int y2, uint8_t c) {
  constexpr size_t kRow = console::kWidth;
  if (y1 == y2) {
    uint8_t* p = page + size_t(y1) * kRow + size_t(Rect::lower(x1, x2));
    const int n = Rect::higher(x1, x2) - Rect::lower(x1, x2);
    for (int k = 0; k <= n; ++k) p[k] = c;
    return;
  }
  if (x1 == x2) {
    uint8_t* p = page + size_t(Rect::lower(y1, y2)) * kRow + size_t(x1);
    const int n = Rect::higher(y1, y2) - Rect::lower(y1, y2);
    for (int k = 0; k <= n; ++k, p += kRow) *p = c;
    return;
  }
  walk_line(x1, y1, x2, y2, [&](int x, int y, int) { page[size_t(y) * kRow + size_t(x)] = c; });
}

// Where the strokes of a text go: font units from the pen to the text's
// frame, the frame to the screen, the page and clip they are drawn into.
struct Pen {
  Frame fr;
  double ux, uy;  // pixels a font unit along the text and across it
  double base;    // the baseline below the top of the box
  double at;      // the pen along the text, in pixels
  Rect clip;
  std::span<uint8_t> page;
  int color;
  // The row down the box of each y of a font's strokes, rounded once a text.
  std::array<int, 256> down{};
  std::array<bool, 256> known{};
  int v_of(int8_t y) {
    const size_t k = uint8_t(y);
    if (!known[k]) {
      down[k] = round_half_away(base + y * uy);
      known[k] = true;
    }
    return down[k];
  }
};

// The most points of a path drawn from a buffer on the stack; a path of
// more (only a font file made so has them) is drawn a line at a time.
constexpr size_t kPathPoints = 256;

// Draws the path `pts` (files::Stroke or Pt: op, x, y in font units from the
// pen): a point kDraw ends a line from the point before it, the first point
// from the screen's top left corner. Every point rounds once; a path whose
// points all lie inside the clip is drawn with no clip test, one whose box
// misses the clip not at all.
template <class P>
void stroke(Pen& pen, std::span<const P> pts) {
  const auto place = [&pen](const P& p, int& sx, int& sy) {
    int v;
    if constexpr (std::is_same_v<P, files::Stroke>)
      v = pen.v_of(p.y);
    else
      v = round_half_away(pen.base + p.y * pen.uy);
    pen.fr.map(round_half_away(pen.at + p.x * pen.ux), v, sx, sy);
  };
  if (pts.empty()) return;
  if (pts.size() > kPathPoints) {
    int px = 0, py = 0;
    for (const P& p : pts) {
      int sx, sy;
      place(p, sx, sy);
      if (p.op == files::kDraw) plain_line(px, py, sx, sy, pen.color);
      px = sx;
      py = sy;
    }
    return;
  }
  int xs[kPathPoints], ys[kPathPoints];
  Rect box{0, 0, 0, 0};  // the first line, when the path starts with one, starts at 0, 0
  for (size_t i = 0; i < pts.size(); ++i) {
    place(pts[i], xs[i], ys[i]);
    if (i == 0 && pts[0].op != files::kDraw) box = {xs[0], ys[0], xs[0], ys[0]};
    box = {Rect::lower(box.x0, xs[i]), Rect::lower(box.y0, ys[i]), Rect::higher(box.x1, xs[i]),
           Rect::higher(box.y1, ys[i])};
  }
  const Rect seen = box.intersect(pen.clip);
  if (seen.empty()) return;
  const bool inside = seen == box;
  const uint8_t c = uint8_t(pen.color & 15);
  int px = 0, py = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].op == files::kDraw) {
      if (inside)
        line_inside(pen.page.data(), px, py, xs[i], ys[i], c);
      else
        plain_line(px, py, xs[i], ys[i], pen.color);
    }
    px = xs[i];
    py = ys[i];
  }
}

void draw(int x, int y, std::string_view text) {
  State& s = state();
  Scale k = scale();
  int w = width_of(text), h = height_of();
  int ax = s.vp.left + x, ay = s.vp.top + y;
  if (console::tracing())
    console::trace(
        "text",
        {std::to_string(ax), std::to_string(ay), std::to_string(s.color), std::to_string(s.font),
         std::to_string(k.mx) + "/" + std::to_string(k.dx) + "," + std::to_string(k.my) + "/" +
             std::to_string(k.dy),
         std::to_string(s.hjust) + "," + std::to_string(s.vjust), trace_text(text)});
  // The box along the text: justification moves its start and its top.
  int along = s.hjust == CENTER_TEXT ? w / 2 : s.hjust == RIGHT_TEXT ? w - 1 : 0;
  int across = s.vjust == 1 ? h / 2 : s.vjust == BOTTOM_TEXT ? h - 1 : 0;
  Frame fr;
  fr.vertical = s.direction == VERT_DIR;
  if (!fr.vertical) {
    fr.x = ax - along;
    fr.y = ay - across;
  } else {
    fr.x = ax - across;
    fr.y = ay + along;
  }
  Rect clip = clip_rect();
  auto page = active();
  int color = s.color;
  if (const auto* f = stroked()) {
    // Across the text the cell is exactly the height the device reports, so
    // the deepest stroke ends inside it however that height was rounded.
    const double uy = double(h) / double(f->ascent + f->descent);
    Pen pen{fr, f->unit() * k.mx / k.dx, uy, f->ascent * uy, 0, clip, page, color};
    for_each_item(text, true, [&](const Item& it) {
      if (it.box) {
        stroke<Pt>(pen, box_mark(*f));
      } else if (it.mark) {
        stroke<Pt>(pen, accented(*f, static_cast<char>(it.glyph), it.mark, uy));
      } else if (const files::Glyph* g = f->glyph(it.glyph)) {
        stroke<files::Stroke>(pen, g->strokes);
      }
      pen.at += item_advance(*f, it) * pen.ux;
    });
  } else if (s.driver) {
    // A pixel u of a cell shows glyph bit u * 8 / cw, so bit b covers the
    // pixels from (b * cw + 7) / 8 up to those of bit b + 1; rows likewise. A
    // run of set bits in a glyph row is then one rectangle of the screen.
    const int cw = cell_width(k), ch = cell_height(k);
    const auto first_u = [cw](int b) { return (b * cw + 7) / 8; };
    const auto first_v = [ch](int r) { return (r * ch + 7) / 8; };
    int i = 0;
    const bool inside = w > 0 && box_inside(fr, w, ch, clip);
    if (inside && cw == 8 && ch == 8 && !fr.vertical) {
      // At factors 1 along the screen (the pop-ups' text) a glyph bit is a
      // pixel.
      const uint8_t c = uint8_t(color & 15);
      uint8_t* const first = page.data() + size_t(fr.y) * console::kWidth + size_t(fr.x);
      for_each_item(text, false, [&](const Item& it) {
        const uint8_t* rows = s.driver->glyphs.data() + size_t(it.glyph) * 8;
        uint8_t* p = first + size_t(i++) * 8;
        for (int r = 0; r < 8; ++r, p += console::kWidth) {
          const unsigned bits = rows[r];
          if (!bits) continue;
          for (int b = 0; b < 8; ++b)
            if (bits & (0x80u >> b)) p[b] = c;
        }
      });
    } else {
      for_each_item(text, false, [&](const Item& it) {
        const uint8_t* rows = s.driver->glyphs.data() + size_t(it.glyph) * 8;
        const int cell_u = i++ * cw;
        for (int r = 0; r < 8; ++r) {
          const uint8_t bits = rows[r];
          const int v0 = first_v(r), v1 = first_v(r + 1) - 1;
          if (!bits || v1 < v0) continue;
          for (int b = 0; b < 8;) {
            if (!(bits & (0x80 >> b))) {
              ++b;
              continue;
            }
            int e = b;
            while (e + 1 < 8 && (bits & (0x80 >> (e + 1)))) ++e;
            const int u0 = cell_u + first_u(b), u1 = cell_u + first_u(e + 1) - 1;
            b = e + 1;
            if (u1 < u0) continue;
            int xa, ya, xb, yb;
            fr.map(u0, v0, xa, ya);
            fr.map(u1, v1, xb, yb);
            const Rect box = Rect::spanning(xa, ya, xb, yb);
            if (inside)
              fill_inside(page, box, color);
            else
              fill_clipped(page, clip, box, color);
          }
        }
      });
    }
  }
  console::changed();
}

}  // namespace

namespace detail {

std::vector<FontPoint> accented_paths(const files::StrokeFont& f, char base, char32_t mark,
                                      double uy) {
  return accented(f, base, mark, uy);
}

std::vector<FontPoint> missing_mark(const files::StrokeFont& f) {
  return box_mark(f);
}

}  // namespace detail

void settextstyle(int font, int direction, int charsize) {
  State& s = state();
  if (font < DEFAULT_FONT || font > SMALL_FONT) {
    set_error(grInvalidFontNum);
    return;
  }
  if (direction != HORIZ_DIR && direction != VERT_DIR) return set_error(grError);
  if (font != DEFAULT_FONT && !load_font(font)) {
    // As the classic device did: a font that cannot be had leaves the bitmap font.
    s.font = DEFAULT_FONT;
    return;
  }
  s.font = font;
  s.direction = direction;
  s.charsize = std::clamp(charsize, 0, 10);
}

void setusercharsize(int multx, int divx, int multy, int divy) {
  if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0) return set_error(grError);
  State& s = state();
  s.multx = multx;
  s.divx = divx;
  s.multy = multy;
  s.divy = divy;
}

void settextjustify(int horiz, int vert) {
  if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT)
    return set_error(grError);
  state().hjust = horiz;
  state().vjust = vert;
}

void outtextxy(int x, int y, std::string_view text) {
  draw(x, y, text);
}

void outtext(std::string_view text) {
  State& s = state();
  draw(s.cpx, s.cpy, text);
  if (s.direction == HORIZ_DIR && s.hjust == LEFT_TEXT) s.cpx += width_of(text);
}

int textheight(std::string_view) {
  return height_of();
}
int textwidth(std::string_view text) {
  return width_of(text);
}

void settextencoding(int encoding) {
  if (encoding != CP437_TEXT && encoding != UTF8_TEXT) return set_error(grError);
  state().encoding = encoding;
}

int gettextencoding() {
  return state().encoding;
}

}  // namespace graph
