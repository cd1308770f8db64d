// Text on the graphics device: the 8x8 bitmap font of the driver and the
// stroked fonts (loaded from their files when first selected), scaling,
// justification and the text trace.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/console/console.h"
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
    std::ifstream in;
    if (!s.path.empty()) in.open(dos::dos_name(dos::join(s.path, s.font_file)), std::ios::binary);
    if (!in) {
      set_error(grFontNotFound);
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// Width along the text and height across it, in pixels.
int width_of(std::string_view text) {
  Scale k = scale();
  if (const auto* f = stroked()) {
    double units = 0;
    for (unsigned char c : text) units += advance_of(*f, c);
    return int(std::lround(units * f->unit() * k.mx / k.dx));
  }
  return int(text.size()) * cell_width(k);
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

// Fills the screen rectangle `box` in `color` where it lies inside `clip`.
// Clips.
void fill_clipped(std::span<uint8_t> page, const Rect& clip, const Rect& box, int color) {
  const Rect r = box.intersect(clip);
  if (r.empty()) return;
  for (int y = r.y0; y <= r.y1; ++y)
    std::memset(page.data() + size_t(y) * console::kWidth + size_t(r.x0), color & 15,
                size_t(r.x1 - r.x0 + 1));
}

void draw(int x, int y, std::string_view text) {
  State& s = state();
  Scale k = scale();
  int w = width_of(text), h = height_of();
  int ax = s.vp.left + x, ay = s.vp.top + y;
  console::trace("text", {std::to_string(ax), std::to_string(ay), std::to_string(s.color),
                          std::to_string(s.font),
                          std::to_string(k.mx) + "/" + std::to_string(k.dx) + "," +
                              std::to_string(k.my) + "/" + std::to_string(k.dy),
                          std::to_string(s.hjust) + "," + std::to_string(s.vjust), text});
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
    double ux = f->unit() * k.mx / k.dx, uy = double(h) / double(f->ascent + f->descent);
    double base = f->ascent * uy;  // baseline below the top of the box
    double pen = 0;
    for (unsigned char c : text) {
      const files::Glyph* g = f->glyph(c);
      if (g) {
        int px = 0, py = 0;
        for (const auto& st : g->strokes) {
          int u = int(std::lround(pen + st.x * ux)), v = int(std::lround(base + st.y * uy));
          int sx, sy;
          fr.map(u, v, sx, sy);
          if (st.op == files::kDraw) plain_line(px, py, sx, sy, color);
          px = sx;
          py = sy;
        }
      }
      pen += advance_of(*f, c) * ux;
    }
  } else if (s.driver) {
    // A pixel u of a cell shows glyph bit u * 8 / cw, so bit b covers the
    // pixels from (b * cw + 7) / 8 up to those of bit b + 1; rows likewise. A
    // run of set bits in a glyph row is then one rectangle of the screen.
    const int cw = cell_width(k), ch = cell_height(k);
    const auto first_u = [cw](int b) { return (b * cw + 7) / 8; };
    const auto first_v = [ch](int r) { return (r * ch + 7) / 8; };
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* rows = s.driver->glyphs.data() + size_t(uint8_t(text[i])) * 8;
      const int cell_u = int(i) * cw;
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
          fill_clipped(page, clip, Rect::spanning(xa, ya, xb, yb), color);
        }
      }
    }
  }
  console::changed();
}

}  // namespace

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

}  // namespace graph
