// Text as Linux users write it: the encoding decision, UTF-8, cell widths,
// accented Latin letters and upper case by character.
#include "platform/console/unicode.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <array>

#include "platform/console/console.h"
#include "platform/console/cp437.h"

namespace console {

namespace {

// U+00C0..U+017F: the ASCII base letter and the combining mark of each
// letter with a diacritic; {0, 0} for the rest (Æ, ×, ß, Œ ...).
constexpr char32_t kAccentFirst = 0xC0;
// The position is the key: entry k describes U+00C0 + k, so adding or dropping one entry shifts
// every letter after it. U+00E9 is entry 0x29, {'e', 0x0301}. accented_of reads the table by index
// and compose searches it the other way, so both change together with an edit here.
constexpr Accented kAccents[0x180 - 0xC0] = {
    {'A', 0x0300}, {'A', 0x0301}, {'A', 0x0302},
    {'A', 0x0303}, {'A', 0x0308}, {'A', 0x030A},  // U+00C0
    {0, 0},        {'C', 0x0327}, {'E', 0x0300},
    {'E', 0x0301}, {'E', 0x0302}, {'E', 0x0308},  // U+00C6
    {'I', 0x0300}, {'I', 0x0301}, {'I', 0x0302},
    {'I', 0x0308}, {'D', 0x0335}, {'N', 0x0303},  // U+00CC
    {'O', 0x0300}, {'O', 0x0301}, {'O', 0x0302},
    {'O', 0x0303}, {'O', 0x0308}, {0, 0},  // U+00D2
    {'O', 0x0338}, {'U', 0x0300}, {'U', 0x0301},
    {'U', 0x0302}, {'U', 0x0308}, {'Y', 0x0301},  // U+00D8
    {0, 0},        {0, 0},        {'a', 0x0300},
    {'a', 0x0301}, {'a', 0x0302}, {'a', 0x0303},  // U+00DE
    {'a', 0x0308}, {'a', 0x030A}, {0, 0},
    {'c', 0x0327}, {'e', 0x0300}, {'e', 0x0301},  // U+00E4
    {'e', 0x0302}, {'e', 0x0308}, {'i', 0x0300},
    {'i', 0x0301}, {'i', 0x0302}, {'i', 0x0308},  // U+00EA
    {'d', 0x0335}, {'n', 0x0303}, {'o', 0x0300},
    {'o', 0x0301}, {'o', 0x0302}, {'o', 0x0303},  // U+00F0
    {'o', 0x0308}, {0, 0},        {'o', 0x0338},
    {'u', 0x0300}, {'u', 0x0301}, {'u', 0x0302},  // U+00F6
    {'u', 0x0308}, {'y', 0x0301}, {0, 0},
    {'y', 0x0308}, {'A', 0x0304}, {'a', 0x0304},  // U+00FC
    {'A', 0x0306}, {'a', 0x0306}, {'A', 0x0328},
    {'a', 0x0328}, {'C', 0x0301}, {'c', 0x0301},  // U+0102
    {'C', 0x0302}, {'c', 0x0302}, {'C', 0x0307},
    {'c', 0x0307}, {'C', 0x030C}, {'c', 0x030C},  // U+0108
    {'D', 0x030C}, {'d', 0x030C}, {'D', 0x0335},
    {'d', 0x0335}, {'E', 0x0304}, {'e', 0x0304},  // U+010E
    {'E', 0x0306}, {'e', 0x0306}, {'E', 0x0307},
    {'e', 0x0307}, {'E', 0x0328}, {'e', 0x0328},  // U+0114
    {'E', 0x030C}, {'e', 0x030C}, {'G', 0x0302},
    {'g', 0x0302}, {'G', 0x0306}, {'g', 0x0306},  // U+011A
    {'G', 0x0307}, {'g', 0x0307}, {'G', 0x0327},
    {'g', 0x0327}, {'H', 0x0302}, {'h', 0x0302},  // U+0120
    {'H', 0x0335}, {'h', 0x0335}, {'I', 0x0303},
    {'i', 0x0303}, {'I', 0x0304}, {'i', 0x0304},  // U+0126
    {'I', 0x0306}, {'i', 0x0306}, {'I', 0x0328},
    {'i', 0x0328}, {'I', 0x0307}, {0, 0},  // U+012C
    {0, 0},        {0, 0},        {'J', 0x0302},
    {'j', 0x0302}, {'K', 0x0327}, {'k', 0x0327},  // U+0132
    {0, 0},        {'L', 0x0301}, {'l', 0x0301},
    {'L', 0x0327}, {'l', 0x0327}, {'L', 0x030C},  // U+0138
    {'l', 0x030C}, {0, 0},        {0, 0},
    {'L', 0x0337}, {'l', 0x0337}, {'N', 0x0301},  // U+013E
    {'n', 0x0301}, {'N', 0x0327}, {'n', 0x0327},
    {'N', 0x030C}, {'n', 0x030C}, {0, 0},  // U+0144
    {0, 0},        {0, 0},        {'O', 0x0304},
    {'o', 0x0304}, {'O', 0x0306}, {'o', 0x0306},  // U+014A
    {'O', 0x030B}, {'o', 0x030B}, {0, 0},
    {0, 0},        {'R', 0x0301}, {'r', 0x0301},  // U+0150
    {'R', 0x0327}, {'r', 0x0327}, {'R', 0x030C},
    {'r', 0x030C}, {'S', 0x0301}, {'s', 0x0301},  // U+0156
    {'S', 0x0302}, {'s', 0x0302}, {'S', 0x0327},
    {'s', 0x0327}, {'S', 0x030C}, {'s', 0x030C},  // U+015C
    {'T', 0x0327}, {'t', 0x0327}, {'T', 0x030C},
    {'t', 0x030C}, {'T', 0x0335}, {'t', 0x0335},  // U+0162
    {'U', 0x0303}, {'u', 0x0303}, {'U', 0x0304},
    {'u', 0x0304}, {'U', 0x0306}, {'u', 0x0306},  // U+0168
    {'U', 0x030A}, {'u', 0x030A}, {'U', 0x030B},
    {'u', 0x030B}, {'U', 0x0328}, {'u', 0x0328},  // U+016E
    {'W', 0x0302}, {'w', 0x0302}, {'Y', 0x0302},
    {'y', 0x0302}, {'Y', 0x0308}, {'Z', 0x0301},  // U+0174
    {'z', 0x0301}, {'Z', 0x0307}, {'z', 0x0307},
    {'Z', 0x030C}, {'z', 0x030C}, {0, 0},  // U+017A
};

// Marks from here on stand for strokes, drawn but never composed.
constexpr char32_t kFirstStroke = 0x0335;

// The character data of a UTF-8 locale for widths and cases, whatever the
// user's own locale is; null when the system has none.
locale_t utf8_locale() {
  // A function-local static, so newlocale is tried once per process, even with several threads
  // calling, and a failure is remembered too. The locale is never freed, and callers need a
  // fallback for null.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

}  // namespace

// One malformed byte settles the whole text as code page 437, and so does plain ASCII, where multi
// stays false. The bytes C3 A9 give Utf8; a lone 82 gives Cp437.
TextCode text_code(std::span<const uint8_t> bytes) {
  bool multi = false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = utf8_at(text, i);
    // The length tells a decoding failure from a real U+FFFD in the text: the valid sequence EF BF
    // BD gives the same character but with length 3.
    if (c.ch == kReplacementChar && c.len == 1) return TextCode::Cp437;
    multi = true;
    i += c.len;
  }
  return multi ? TextCode::Utf8 : TextCode::Cp437;
}

Utf8Char utf8_at(std::string_view text, size_t at) {
  if (at >= text.size()) return {0, 0};
  const auto b0 = static_cast<uint8_t>(text[at]);
  if (b0 < 0x80) return {b0, 1};
  size_t len;
  char32_t ch, least;
  // C0 and C1 could only start overlong forms and F5 upwards only values past U+10FFFF, so they
  // fail as lead bytes. Each branch also sets the least value that needs its length: E0 80 80
  // passes the loop below with 0 and is then refused because 0 is under 0x800.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, ch = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, ch = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, ch = b0 & 0x07, least = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  // Checked before the loop, which reads text[at + k] without a test of its own.
  if (at + len > text.size()) return {kReplacementChar, 1};
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(text[at + k]);
    if ((b & 0xC0) != 0x80) return {kReplacementChar, 1};
    // Each continuation byte adds six low bits: C3 A9 starts with 3, and 3 << 6 | 0x29 is 0xE9.
    ch = ch << 6 | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return {kReplacementChar, 1};
  return {ch, len};
}

std::string utf8_of(char32_t c) {
  std::string s;
  // Replacing surrogates and values out of range first keeps the result valid UTF-8, which utf8_at
  // can read back. Zero is encoded as one zero byte, not as an empty string.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  // Ends because utf8_at returns a length of at least 1 for any position inside the text.
  for (size_t i = 0; i < text.size(); i += utf8_at(text, i).len) ++n;
  return n;
}

int char_cells(char32_t ch) {
  if (ch < 0x7F) return 1;
  if (const locale_t loc = utf8_locale()) {
    // wcwidth takes no locale argument, so the calling thread's locale is switched around the
    // call. It must be put back before any return, or the thread's later character functions would
    // run under this locale.
    const locale_t before = uselocale(loc);
    const int w = wcwidth(static_cast<wchar_t>(ch));
    uselocale(before);
    if (w >= 0) return w > 2 ? 2 : w;
    return 1;  // unassigned or a control: one cell, shown as the caller decides
  }
  // No UTF-8 locale: the common combining marks and the wide blocks.
  if ((ch >= 0x0300 && ch <= 0x036F) || (ch >= 0x1AB0 && ch <= 0x1AFF) ||
      (ch >= 0x1DC0 && ch <= 0x1DFF) || (ch >= 0x20D0 && ch <= 0x20FF) ||
      (ch >= 0xFE20 && ch <= 0xFE2F))
    return 0;
  // U+303F lies inside the wide range but is a narrow character, hence the exception.
  if ((ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF && ch != 0x303F) ||
      (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) ||
      (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60) ||
      (ch >= 0xFFE0 && ch <= 0xFFE6) || (ch >= 0x1F300 && ch <= 0x1F64F) ||
      (ch >= 0x20000 && ch <= 0x3FFFD))
    return 2;
  return 1;
}

char32_t upper_of(char32_t ch) {
  // ASCII is settled by arithmetic, so it gives the same result with or without a locale.
  if (ch < 0x80) return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
  if (const locale_t loc = utf8_locale())
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(ch), loc));
  // No UTF-8 locale: Latin-1 and Latin Extended-A by their layout.
  if ((ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) return ch - 0x20;
  // The capital of U+00FF is not 0x20 below it as for its neighbours, but outside Latin-1.
  if (ch == 0xFF) return 0x178;
  // The base test lets only small letters with a table entry through; capitals have a base below
  // 'a', and entries of {0, 0} fall through unchanged.
  if (ch >= 0x100 && ch <= 0x17F && accented_of(ch).base >= 'a') {
    // Capital and small letters alternate, but in this range and the next the capitals are odd:
    // U+013A gives U+0139. Elsewhere they are even: U+0101 gives U+0100.
    if (ch >= 0x139 && ch <= 0x148) return ch & 1 ? ch : ch - 1;
    if (ch >= 0x179 && ch <= 0x17E) return ch & 1 ? ch : ch - 1;
    return ch & 1 ? ch - 1 : ch;
  }
  return ch;
}

std::string utf8_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_at(text, i);
    if (c.ch == kReplacementChar && c.len == 1 && static_cast<uint8_t>(text[i]) >= 0x80) {
      // Going through utf8_of would turn this one byte into the three bytes of U+FFFD and lose its
      // value.
      out += text[i];  // not UTF-8: kept as it is
    } else {
      out += utf8_of(upper_of(c.ch));
    }
    i += c.len;
  }
  return out;
}

size_t utf8_drawn_length(std::string_view text) {
  size_t n = 0;
  char32_t last = 0;
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_at(text, i);
    i += c.len;
    // Compares with the letter composed so far. Since compose accepts only an ASCII base, e with
    // two U+0301 counts 2: the first mark makes U+00E9, the second finds no match. A mark at the
    // very start counts as a character.
    const char32_t made = n ? compose(last, c.ch) : 0;
    if (made) {
      last = made;
    } else {
      last = c.ch;
      ++n;
    }
  }
  return n;
}

Accented accented_of(char32_t ch) {
  // The range is tested first because the subtraction is unsigned and would wrap for smaller
  // characters.
  if (ch < kAccentFirst || ch >= kAccentFirst + std::size(kAccents)) return {0, 0};
  return kAccents[ch - kAccentFirst];
}

char32_t compose(char32_t base, char32_t mark) {
  // The base limit protects the cast to char below, which would otherwise cut U+0165 down to 'e'.
  // The lower mark limit keeps a zero base and mark from matching a {0, 0} entry. Leaving out
  // strokes also avoids an ambiguity: D with U+0335 stands in the table twice, at U+00D0 and
  // U+0110.
  if (base >= 0x80 || mark < 0x0300 || mark >= kFirstStroke) return 0;
  for (size_t k = 0; k < std::size(kAccents); ++k)
    if (kAccents[k].base == static_cast<char>(base) && kAccents[k].mark == mark)
      return kAccentFirst + static_cast<char32_t>(k);
  return 0;
}

// --- the cells' Unicode -----------------------------------------------------------

namespace {
// Runs parallel to the text cells, row by row. A zero in ch[0] means the cell has no Unicode text,
// which is the state at the start.
std::array<CellText, kTextRows * kTextCols> g_cell_text{};
}  // namespace

// Gives write access to the shared array and takes no lock. Whoever fills an entry must also set
// its glyph to the byte stored in the cell, or cell_text will ignore the entry.
std::span<CellText> text_chars() {
  return g_cell_text;
}

const CellText* cell_text(int index, const Cell& cell) {
  if (index < 0 || index >= kTextRows * kTextCols) return nullptr;
  const CellText& t = g_cell_text[static_cast<size_t>(index)];
  // Text counts only while the cell still holds the byte it was stored with. When another byte is
  // written to the cell, the old text drops out by itself without being cleared.
  return t.ch[0] != 0 && t.glyph == cell.ch ? &t : nullptr;
}

std::u32string cell_chars(std::span<const Cell> cells, int index) {
  const auto n = static_cast<int>(cells.size());
  if (index < 0 || index >= n) return {};
  const Cell& cell = cells[static_cast<size_t>(index)];
  const CellText* t = cell_text(index, cell);
  // Tells whether the cells at first and first + 1 still hold both halves of a wide character. The
  // last column never qualifies, since the next index is already the start of the next row.
  const auto whole_wide = [&](int first) {
    const CellText* a = first >= 0 ? cell_text(first, cells[static_cast<size_t>(first)]) : nullptr;
    const CellText* b = first + 1 < n && first % kTextCols != kTextCols - 1
                            ? cell_text(first + 1, cells[static_cast<size_t>(first) + 1])
                            : nullptr;
    return a && b && a->ch[0] != kRightHalf && b->ch[0] == kRightHalf;
  };
  if (t && t->ch[0] == kRightHalf) {
    // The right half of a complete pair gives an empty string, so joining the cells of a row
    // yields the wide character once, from its left cell. A right half left alone falls back to
    // the cell's own byte.
    if (index % kTextCols != 0 && whole_wide(index - 1)) return {};
    t = nullptr;
  } else if (t && char_cells(t->ch[0]) == 2 && !whole_wide(index)) {
    // The right half was overwritten, so the left cell can no longer stand for a character two
    // cells wide.
    t = nullptr;
  }
  if (!t) return std::u32string(1, cp437_to_unicode(cell.ch));
  std::u32string out;
  // Takes the character and up to kCellMarks marks after it, stopping at the first zero; the bound
  // is tested before the read, as a full entry has no zero at its end.
  for (int k = 0; k <= kCellMarks && t->ch[k]; ++k) out += t->ch[k];
  return out;
}

}  // namespace console
