// The text-window kit over the console's 80x25 text cells: windows that save
// what lies beneath them, text output, attribute changes, BIOS-style scrolling
// and the BIOS key read. How the cells reach the user is term.cpp's business.
#include "platform/textwin/textwin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/unicode.h"
#include "platform/textwin/term.h"

namespace textwin {

// One open window.
struct Window {
  int row = 0, col = 0;              // screen position of the top-left corner (of the border)
  int width = 0, height = 0;         // interior size
  bool bordered = false;             // a double-line frame around the interior
  int irow = 0, icol = 0;            // screen position of the first interior cell
  uint8_t attr = 0x07;               // attribute of plain writes
  std::vector<console::Cell> under;  // what the whole rectangle covered
  std::vector<console::CellText> under_text;  // and the Unicode of those cells
  int full_width() const { return bordered ? width + 2 : width; }
  int full_height() const { return bordered ? height + 2 : height; }
};

namespace {

// Code page 437 double-line frame characters.
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
// Steps of the opening effect and the pause between them.
constexpr int kExplodeSteps = 4;
constexpr int kExplodeStepMs = 8;

// State of the kit.
struct Kit {
  bool ready = false;                                         // wn_init has run
  std::array<console::Cell, kRows * kCols> saved{};           // the screen at wn_init
  std::array<console::CellText, kRows * kCols> saved_text{};  // and its Unicode
  int saved_col = 0, saved_row = 0;                           // the cursor at wn_init
  std::vector<std::unique_ptr<Window>> windows;               // open windows, in opening order
  int dmode = 0;                                              // wn_dmode's setting
};
Kit kit;

console::Cell& cell(int row, int col) {
  return console::text()[row * kCols + col];
}

// The Unicode entry beside a cell (see console::text_chars).
console::CellText& cell_text(int row, int col) {
  return console::text_chars()[row * kCols + col];
}

// Puts a code page 437 byte into a cell; the cell has no Unicode entry then.
void put_cell(int row, int col, console::Cell k) {
  cell(row, col) = k;
  cell_text(row, col) = {};
}

bool on_screen(int row, int col) {
  return row >= 0 && row < kRows && col >= 0 && col < kCols;
}

// Tells the console and the terminal view that cells changed.
void changed() {
  console::changed();
  term::touch();
}

bool is_open(WINDOWPTR wn) {
  return wn && std::any_of(kit.windows.begin(), kit.windows.end(),
                           [wn](const auto& w) { return w.get() == wn; });
}

// Draws a frame with a cleared interior over screen rows r0..r1, columns c0..c1.
void draw_box(int r0, int c0, int r1, int c1, bool bordered, uint8_t attr, uint8_t battr) {
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      console::Cell& k = cell(r, c);
      bool edge = bordered && (r == r0 || r == r1 || c == c0 || c == c1);
      cell_text(r, c) = {};
      if (!edge) {
        k = {' ', attr};
        continue;
      }
      uint8_t ch = (r == r0 || r == r1) ? kHorizontal : kVertical;
      if (r == r0 && c == c0) ch = kTopLeft;
      if (r == r0 && c == c1) ch = kTopRight;
      if (r == r1 && c == c0) ch = kBottomLeft;
      if (r == r1 && c == c1) ch = kBottomRight;
      k = {ch, battr};
    }
  }
}

// Writes `text` at interior row/col of `wn` in `attr`, clipped to the interior.
int put_text(WINDOWPTR wn, int row, int col, const char* text, uint8_t attr) {
  if (!is_open(wn) || !text) return -1;
  if (row < 0 || row >= wn->height) return -1;
  std::lock_guard lock(term::cells_mutex());
  for (int i = 0; text[i] != '\0'; ++i) {
    int c = col + i;
    if (c >= wn->width) break;
    if (c < 0) continue;
    put_cell(wn->irow + row, wn->icol + c, {static_cast<uint8_t>(text[i]), attr});
  }
  changed();
  return 0;
}

// The cell byte of a character in a UTF-8 text: its code page 437 glyph, or
// the replacement glyph. Codes below blank are the PC's control glyphs, as a
// code page 437 text shows them.
uint8_t glyph_of(char32_t u) {
  if (u <= 0x7F) return static_cast<uint8_t>(u);
  const int b = console::unicode_to_cp437(u);
  return b < 0 ? console::kReplacementGlyph : static_cast<uint8_t>(b);
}

// Adds a combining mark to the character of a cell; the cell shows the
// letter it makes when code page 437 has that letter, else the replacement
// glyph. Marks past the ones a cell keeps are dropped from its entry.
void add_mark(int row, int col, char32_t mark) {
  console::Cell& k = cell(row, col);
  console::CellText& t = cell_text(row, col);
  if (!console::cell_text(row * kCols + col, k)) t = {{console::cp437_to_unicode(k.ch)}, k.ch};
  int n = 1;
  while (n <= console::kCellMarks && t.ch[n]) ++n;
  if (n <= console::kCellMarks) t.ch[n] = mark;
  const char32_t made = n == 1 ? console::compose(t.ch[0], mark) : 0;
  const int b = made ? console::unicode_to_cp437(made) : -1;
  k.ch = b < 0 ? console::kReplacementGlyph : static_cast<uint8_t>(b);
  t.glyph = k.ch;
}

// Writes UTF-8 `text` at interior row/col of `wn` in `attr`: a character a
// cell, a wide one two cells (not begun where only one is left), a combining
// mark on the character before it; clipped to the interior.
int put_utf8(WINDOWPTR wn, int row, int col, std::string_view text, uint8_t attr) {
  if (!is_open(wn)) return -1;
  if (row < 0 || row >= wn->height) return -1;
  std::lock_guard lock(term::cells_mutex());
  const int r = wn->irow + row;
  int c = col;    // the next interior column
  int base = -1;  // the column of the last character written, for marks
  for (size_t i = 0; i < text.size();) {
    const console::Utf8Char u = console::utf8_at(text, i);
    i += u.len;
    if (u.ch == 0) break;
    const int w = u.ch < 0x20 ? 1 : console::char_cells(u.ch);
    if (w == 0) {
      if (base >= 0) {
        add_mark(r, wn->icol + base, u.ch);
        continue;
      }
      if (c >= wn->width) break;
      if (c >= 0) {  // a mark with nothing before it sits on a blank
        put_cell(r, wn->icol + c, {' ', attr});
        add_mark(r, wn->icol + c, u.ch);
        base = c;
      }
      ++c;
      continue;
    }
    if (c + w > wn->width) {
      // A wide character with one cell left: that cell shows a blank.
      if (c >= 0 && c < wn->width) put_cell(r, wn->icol + c, {' ', attr});
      break;
    }
    if (c >= 0) {
      const uint8_t g = glyph_of(u.ch);
      put_cell(r, wn->icol + c, {g, attr});
      if (u.ch > 0x7F) cell_text(r, wn->icol + c) = {{u.ch}, g};
      if (w == 2) {
        put_cell(r, wn->icol + c + 1, {' ', attr});
        cell_text(r, wn->icol + c + 1) = {{console::kRightHalf}, ' '};
      }
      base = c;
    } else {
      base = -1;
    }
    c += w;
  }
  changed();
  return 0;
}

// Clamps a scroll rectangle to the screen; false when nothing is left.
bool clamp_rect(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  return top <= bottom && left <= right;
}

// The scroll of BIOS video services 06h (up) and 07h (down).
void scroll(bool up, int lines, int top, int left, int bottom, int right, int atrib) {
  if (!clamp_rect(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // 0 (or too many) clears the rectangle
  const console::Cell blank{' ', static_cast<uint8_t>(atrib)};
  std::lock_guard lock(term::cells_mutex());
  for (int i = 0; i < height; ++i) {
    // Up fills rows from the top, taking each from `lines` below; down from the bottom.
    const int dst = up ? top + i : bottom - i;
    const int src = up ? dst + lines : dst - lines;
    const bool from_screen = up ? src <= bottom : src >= top;
    for (int c = left; c <= right; ++c) {
      cell(dst, c) = from_screen ? cell(src, c) : blank;
      cell_text(dst, c) = from_screen ? cell_text(src, c) : console::CellText{};
    }
  }
  changed();
}

}  // namespace

void wn_init() {
  console::init();
  if (console::mode() != console::Mode::Text) console::set_mode(console::Mode::Text);
  std::lock_guard lock(term::cells_mutex());
  auto screen = console::text();
  std::copy(screen.begin(), screen.end(), kit.saved.begin());
  auto chars = console::text_chars();
  std::copy(chars.begin(), chars.end(), kit.saved_text.begin());
  kit.saved_col = console::cursor_col();
  kit.saved_row = console::cursor_row();
  kit.windows.clear();
  kit.ready = true;
}

WINDOWPTR wn_open(int page, int row, int col, int width, int height, int atrib, int batrib) {
  if (!kit.ready) wn_init();
  if (page % 100 != 0) return nullptr;  // only video page 0 exists
  const int frame = page / 100;
  if (frame != kPageFramedExploding / 100 && frame != kPageBorderless / 100) return nullptr;
  auto w = std::make_unique<Window>();
  w->bordered = frame == kPageFramedExploding / 100;
  w->row = row;
  w->col = col;
  w->width = width;
  w->height = height;
  w->irow = row + (w->bordered ? 1 : 0);
  w->icol = col + (w->bordered ? 1 : 0);
  w->attr = static_cast<uint8_t>(atrib);
  if (width < 1 || height < 1 || !on_screen(row, col) ||
      !on_screen(row + w->full_height() - 1, col + w->full_width() - 1))
    return nullptr;
  // A terminal too small for the whole screen cannot show the window.
  if (term::wanted() && (!term::fits() || !term::start())) return nullptr;

  const int r1 = row + w->full_height() - 1, c1 = col + w->full_width() - 1;
  {
    std::lock_guard lock(term::cells_mutex());
    for (int r = row; r <= r1; ++r)
      for (int c = col; c <= c1; ++c) {
        w->under.push_back(cell(r, c));
        w->under_text.push_back(cell_text(r, c));
      }
  }
  if (w->bordered) {
    // The frame grows from the centre in a few quick steps.
    for (int step = 1; step < kExplodeSteps; ++step) {
      const int hh = std::max(1, w->full_height() * step / kExplodeSteps);
      const int hw = std::max(2, w->full_width() * step / kExplodeSteps);
      const int br = row + (w->full_height() - hh) / 2, bc = col + (w->full_width() - hw) / 2;
      {
        std::lock_guard lock(term::cells_mutex());
        draw_box(br, bc, br + hh - 1, bc + hw - 1, true, w->attr, static_cast<uint8_t>(batrib));
        changed();
      }
      term::flush();
      console::sleep_ms(kExplodeStepMs);
    }
  }
  {
    std::lock_guard lock(term::cells_mutex());
    draw_box(row, col, r1, c1, w->bordered, w->attr, static_cast<uint8_t>(batrib));
    changed();
  }
  kit.windows.push_back(std::move(w));
  return kit.windows.back().get();
}

int wn_titla(WINDOWPTR wn, const char* title, int atrib) {
  if (!is_open(wn) || !title) return -1;
  const int len = static_cast<int>(std::strlen(title));
  if (len > wn->width) return -1;
  const int start = wn->col + (wn->full_width() - len + 1) / 2;
  std::lock_guard lock(term::cells_mutex());
  for (int i = 0; i < len; ++i)
    put_cell(wn->row, start + i, {static_cast<uint8_t>(title[i]), static_cast<uint8_t>(atrib)});
  changed();
  return 0;
}

int wn_puts(WINDOWPTR wn, int row, int col, const char* text) {
  return is_open(wn) ? put_text(wn, row, col, text, wn->attr) : -1;
}

int wn_putsa(WINDOWPTR wn, int row, int col, const char* text, int atrib) {
  return put_text(wn, row, col, text, static_cast<uint8_t>(atrib));
}

int wn_putu(WINDOWPTR wn, int row, int col, const char* text) {
  return is_open(wn) && text ? put_utf8(wn, row, col, text, wn->attr) : -1;
}

int wn_natrib(WINDOWPTR wn, int atrib) {
  if (!is_open(wn)) return -1;
  wn->attr = static_cast<uint8_t>(atrib);
  std::lock_guard lock(term::cells_mutex());
  for (int r = 0; r < wn->height; ++r)
    for (int c = 0; c < wn->width; ++c) cell(wn->irow + r, wn->icol + c).attr = wn->attr;
  changed();
  return 0;
}

int wn_dmode(int mode) {
  // Writes to the console never tear, so retrace timing changes nothing but
  // the setting itself.
  return std::exchange(kit.dmode, mode);
}

int wn_close(WINDOWPTR wn) {
  auto it = std::find_if(kit.windows.begin(), kit.windows.end(),
                         [wn](const auto& w) { return w.get() == wn; });
  if (!wn || it == kit.windows.end()) return -1;
  {
    std::lock_guard lock(term::cells_mutex());
    size_t i = 0;
    for (int r = wn->row; r < wn->row + wn->full_height(); ++r)
      for (int c = wn->col; c < wn->col + wn->full_width(); ++c, ++i) {
        cell(r, c) = wn->under[i];
        cell_text(r, c) = wn->under_text[i];
      }
    changed();
  }
  kit.windows.erase(it);
  return 0;
}

void wn_exit() {
  if (!kit.ready) return;
  {
    std::lock_guard lock(term::cells_mutex());
    auto screen = console::text();
    std::copy(kit.saved.begin(), kit.saved.end(), screen.begin());
    std::copy(kit.saved_text.begin(), kit.saved_text.end(), console::text_chars().begin());
    console::set_cursor(kit.saved_col, kit.saved_row);
    changed();
  }
  kit.windows.clear();
  kit.ready = false;
  term::stop();
}

void v_sapu(int lines, int top, int left, int bottom, int right, int atrib) {
  scroll(true, lines, top, left, bottom, right, atrib);
}

void v_sapd(int lines, int top, int left, int bottom, int right, int atrib) {
  scroll(false, lines, top, left, bottom, right, atrib);
}

int v_setatr(int background, int foreground, int blink, int intensity) {
  return ((background << 4) | foreground | blink | intensity) & 0xFF;
}

int v_getch() {
  term::flush();
  return console::read_key();
}

void release_terminal() {
  term::release();
}

bool in_terminal() {
  return term::running();
}

void flush() {
  term::flush();
}

}  // namespace textwin
