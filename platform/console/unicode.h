// Text as Linux users write it: which encoding a file is in, UTF-8 decoding,
// how many cells a character takes, Latin letters with their accents, and
// upper case by character.
//
// The suite's files were written in code page 437; most text files on Linux
// are UTF-8. A file is read as UTF-8 only when all of it is valid UTF-8 and
// it holds at least one multi-byte sequence; anything else is code page 437,
// byte for byte. A code page 437 file's bytes above 0x7F (box drawing, accents)
// almost never form valid UTF-8, so such a file keeps its old look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console {

// The encoding of a file's text, decided once when the file is read.
enum class TextCode { Cp437, Utf8 };

// The encoding of a whole file's bytes (see above).
TextCode text_code(std::span<const uint8_t> bytes);
inline TextCode text_code(std::string_view bytes) {
  return text_code({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The character that stands for one that cannot be read or shown.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// One character of UTF-8 text.
struct Utf8Char {
  char32_t ch;  // kReplacementChar for a malformed sequence
  size_t len;   // bytes it took, at least 1 (0 only at the end of the text)
};
// The character at byte `at` of `text`. A malformed or cut sequence gives
// kReplacementChar for its first byte alone, so decoding always moves on.
Utf8Char utf8_at(std::string_view text, size_t at);
// The number of characters a font draws for UTF-8 text: a combining mark
// that makes one letter with the character before it does not count.
size_t utf8_drawn_length(std::string_view text);
// `ch` as UTF-8.
std::string utf8_of(char32_t ch);
// The number of characters of UTF-8 text (malformed bytes count one each).
size_t utf8_length(std::string_view text);

// Cells a character takes on a text screen: 0 for a combining mark (it sits
// on the character before it), 2 for a wide (East Asian) character, 1 for the
// rest. Control characters count 1: callers decide how to show them.
int char_cells(char32_t ch);

// The upper case of one character (é gives É, ß stays ß); characters without
// one give themselves.
char32_t upper_of(char32_t ch);
// UTF-8 text with each character upper-cased; malformed bytes are kept.
std::string utf8_upper(std::string_view text);

// How a Latin letter with a diacritic is made of an ASCII base letter and a
// mark. The marks are the combining characters U+0300..U+0338 that stand for
// the accent (U+0335 a short stroke across, U+0337 a short slash, U+0338 a
// long slash for letters such as ł, ø and đ).
struct Accented {
  char base;      // the ASCII letter, 0 when `ch` is no such letter
  char32_t mark;  // the combining mark drawn on it
};
// The base letter and mark of a letter of Latin-1 or Latin Extended-A
// (À..ÿ, Ā..ž); {0, 0} for any other character.
Accented accented_of(char32_t ch);
// The precomposed letter of `base` followed by the combining `mark` (e and
// U+0301 give é), or 0 when there is none in Latin-1 and Latin Extended-A.
char32_t compose(char32_t base, char32_t mark);

}  // namespace console
