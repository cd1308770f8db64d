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
  int row = 0, col = 0;       // screen position of the top-left corner (of the border)
  int width = 0, height = 0;  // interior size
  bool bordered = false;      // a double-line frame around the interior
  int irow = 0, icol = 0;     // screen position of the first interior cell
  uint8_t attr = 0x07;        // attribute of plain writes
  // What the whole rectangle covered, row by row, and the Unicode of those
  // cells: room for the whole screen, so that opening a window allocates
  // only the window.
  std::array<console::Cell, kRows * kCols> under;
  std::array<console::CellText, kRows * kCols> under_text;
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

// The console's cells and their Unicode entries (see console::text_chars),
// fetched once for a whole operation: a window operation touches up to 2,000
// cells, and each fetch goes through the console's lazy attach.
struct Screen {
  console::Cell* cells = console::text().data();
  console::CellText* chars = console::text_chars().data();

  console::Cell& cell(int row, int col) const { return cells[row * kCols + col]; }
  console::CellText& text(int row, int col) const { return chars[row * kCols + col]; }
  // Puts a code page 437 byte into a cell; the cell has no Unicode entry then.
  void put(int row, int col, console::Cell k) const {
    cell(row, col) = k;
    text(row, col) = {};
  }
  // Columns col..col+n-1 of a row lose their Unicode entries.
  void clear_text(int row, int col, int n) const {
    std::fill_n(&text(row, col), n, console::CellText{});
  }
};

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

// The loops over the cells of a row. Their edges tell a fuzzer nothing about
// its input, and a coverage counter bumped on every cell cost more than the
// cell itself: clang's fuzz builds leave them uncounted (and out of line, so
// that they stay so); the sanitizers still check them.
#if defined(__clang__)
#define TEXTWIN_UNCOUNTED __attribute__((no_sanitize("coverage"), noinline))
#else
#define TEXTWIN_UNCOUNTED
#endif

TEXTWIN_UNCOUNTED void set_attrs(console::Cell* k, int n, uint8_t attr) {
  for (int i = 0; i < n; ++i) k[i].attr = attr;
}

TEXTWIN_UNCOUNTED void set_bytes(console::Cell* k, const char* text, int n, uint8_t attr) {
  for (int i = 0; i < n; ++i) k[i] = {static_cast<uint8_t>(text[i]), attr};
}

// Draws a frame with a cleared interior over screen rows r0..r1, columns c0..c1.
// A box of one row takes the bottom corners, as its last row.
void draw_box(int r0, int c0, int r1, int c1, bool bordered, uint8_t attr, uint8_t battr) {
  const Screen s;
  const int n = c1 - c0 + 1;
  for (int r = r0; r <= r1; ++r) {
    console::Cell* k = &s.cell(r, c0);
    s.clear_text(r, c0, n);
    if (!bordered) {
      std::fill_n(k, n, console::Cell{' ', attr});
      continue;
    }
    if (r == r0 || r == r1) {
      std::fill_n(k, n, console::Cell{kHorizontal, battr});
      k[0].ch = r == r1 ? kBottomLeft : kTopLeft;
      k[n - 1].ch = r == r1 ? kBottomRight : kTopRight;
    } else {
      std::fill_n(k, n, console::Cell{' ', attr});
      k[0] = {kVertical, battr};
      k[n - 1] = {kVertical, battr};
    }
  }
}

// Writes the code page 437 bytes of the string `text` from screen row `row`,
// column `col` in `attr`, only into columns lo..hi-1: the bytes before lo and
// from hi on are left out. (In 64 bits: a column far to either side must not
// overflow on the way.)
void put_bytes(const Screen& s, int row, int64_t col, const char* text, int lo, int hi,
               uint8_t attr) {
  if (col >= hi) return;
  // Only the bytes that can reach column hi are looked at.
  const auto len = static_cast<int64_t>(strnlen(text, static_cast<size_t>(hi - col)));
  const int64_t first = std::max<int64_t>(0, lo - col);
  const int64_t end = std::min<int64_t>(len, hi - col);
  if (first >= end) return;
  const int c = static_cast<int>(col + first), n = static_cast<int>(end - first);
  set_bytes(&s.cell(row, c), text + first, n, attr);
  s.clear_text(row, c, n);
}

// Writes `text` at interior row/col of `wn` in `attr`, clipped to the interior.
int put_text(WINDOWPTR wn, int row, int col, const char* text, uint8_t attr) {
  if (!is_open(wn) || !text) return -1;
  if (row < 0 || row >= wn->height) return -1;
  std::lock_guard lock(term::cells_mutex());
  put_bytes(Screen{}, wn->irow + row, int64_t{wn->icol} + col, text, wn->icol, wn->icol + wn->width,
            attr);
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
void add_mark(const Screen& s, int row, int col, char32_t mark) {
  console::Cell& k = s.cell(row, col);
  console::CellText& t = s.text(row, col);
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
  const Screen s;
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
        add_mark(s, r, wn->icol + base, u.ch);
        continue;
      }
      if (c >= wn->width) break;
      if (c >= 0) {  // a mark with nothing before it sits on a blank
        s.put(r, wn->icol + c, {' ', attr});
        add_mark(s, r, wn->icol + c, u.ch);
        base = c;
      }
      ++c;
      continue;
    }
    if (c + w > wn->width) {
      // A wide character with one cell left: that cell shows a blank.
      if (c >= 0 && c < wn->width) s.put(r, wn->icol + c, {' ', attr});
      break;
    }
    if (c >= 0) {
      const uint8_t g = glyph_of(u.ch);
      s.put(r, wn->icol + c, {g, attr});
      if (u.ch > 0x7F) s.text(r, wn->icol + c) = {{u.ch}, g};
      if (w == 2) {
        s.put(r, wn->icol + c + 1, {' ', attr});
        s.text(r, wn->icol + c + 1) = {{console::kRightHalf}, ' '};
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
  const int width = right - left + 1;
  const console::Cell blank{' ', static_cast<uint8_t>(atrib)};
  std::lock_guard lock(term::cells_mutex());
  const Screen s;
  for (int i = 0; i < height; ++i) {
    // Up fills rows from the top, taking each from `lines` below; down from
    // the bottom: a row is read before it is written over.
    const int dst = up ? top + i : bottom - i;
    const int src = up ? dst + lines : dst - lines;
    if (up ? src <= bottom : src >= top) {
      std::copy_n(&s.cell(src, left), width, &s.cell(dst, left));
      std::copy_n(&s.text(src, left), width, &s.text(dst, left));
    } else {
      std::fill_n(&s.cell(dst, left), width, blank);
      s.clear_text(dst, left, width);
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
  // Not zeroed: wn_open fills what it keeps of the saved cells.
  auto w = std::make_unique_for_overwrite<Window>();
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
    const Screen s;
    const int n = w->full_width();
    for (int r = row, i = 0; r <= r1; ++r, i += n) {
      std::copy_n(&s.cell(r, col), n, &w->under[size_t(i)]);
      std::copy_n(&s.text(r, col), n, &w->under_text[size_t(i)]);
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
  put_bytes(Screen{}, wn->row, start, title, start, start + len, static_cast<uint8_t>(atrib));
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
  const Screen s;
  for (int r = wn->irow; r < wn->irow + wn->height; ++r)
    set_attrs(&s.cell(r, wn->icol), wn->width, wn->attr);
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
    const Screen s;
    const int n = wn->full_width();
    for (int r = wn->row, i = 0; r < wn->row + wn->full_height(); ++r, i += n) {
      std::copy_n(&wn->under[size_t(i)], n, &s.cell(r, wn->col));
      std::copy_n(&wn->under_text[size_t(i)], n, &s.text(r, wn->col));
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
