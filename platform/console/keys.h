// Key words of the PC keyboard, the PC_KEYS script language and the decoder
// of terminal escape sequences. Everything here is pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/mouse.h"

namespace console {

using KeyWord = uint16_t;

namespace key {
// Key words (scan code << 8 | character) of the keys the suite names.
inline constexpr KeyWord kEnter = 0x1C0D;
inline constexpr KeyWord kEsc = 0x011B;
inline constexpr KeyWord kBackspace = 0x0E08;
inline constexpr KeyWord kTab = 0x0F09;
inline constexpr KeyWord kSpace = 0x3920;
inline constexpr KeyWord kUp = 0x4800;
inline constexpr KeyWord kDown = 0x5000;
inline constexpr KeyWord kLeft = 0x4B00;
inline constexpr KeyWord kRight = 0x4D00;
inline constexpr KeyWord kPgUp = 0x4900;
inline constexpr KeyWord kPgDn = 0x5100;
inline constexpr KeyWord kHome = 0x4700;
inline constexpr KeyWord kEnd = 0x4F00;
inline constexpr KeyWord kInsert = 0x5200;
inline constexpr KeyWord kDelete = 0x5300;
inline constexpr KeyWord kShiftTab = 0x0F00;
// F1..F10 are scan codes 0x3B..0x44, F11 and F12 0x85 and 0x86.
constexpr KeyWord function(int n) {
  return static_cast<KeyWord>((n <= 10 ? 0x3A + n : 0x85 + n - 11) << 8);
}
}  // namespace key

// Modifier keys held with a key, as bits.
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kAlt = 2;
inline constexpr unsigned kCtrl = 4;

// The key word the PC gives for `plain` (the key's word with no modifier:
// a cursor or function key, Enter, Esc, Tab, Backspace or a character key)
// with the modifiers `mods` held. Alt counts before Ctrl and Ctrl before
// Shift, as in the BIOS; Shift with a cursor key leaves the key as it is, and
// a character key's word already holds its shifted character. Nothing when
// the PC gives no key for the combination (Ctrl+1).
std::optional<KeyWord> modified_key(KeyWord plain, unsigned mods);

// The other way round, for typing a key word on a terminal: the plain key and
// the modifiers of a word that modified_key gives, nothing for any other word.
struct KeyParts {
  KeyWord plain = 0;
  unsigned mods = 0;
};
std::optional<KeyParts> split_modified(KeyWord k);

// The key word a US keyboard gives for an ASCII character (control characters
// 1..26 as Ctrl+letter). Nothing for characters no key types.
std::optional<KeyWord> key_for_char(unsigned char c);

// One step of a key script: a key to type, a pause of `wait_ms`, or (when
// `mouse.kind` is not None) what the mouse does.
struct ScriptItem {
  bool is_wait = false;
  KeyWord key = 0;
  uint32_t wait_ms = 0;
  MouseEvent mouse = {};
  bool operator==(const ScriptItem&) const = default;
};

// The result of parsing a script: the items, or an error text naming the
// position (0-based byte offset) of the fault.
struct ParsedScript {
  std::vector<ScriptItem> items;
  std::string error;  // empty when the script is good
  bool ok() const { return error.empty(); }
};

// Parses a PC_KEYS script: printable ASCII characters stand for themselves,
// <Name> for a named key (case-insensitive), <wait:N> for N seconds (decimals
// allowed, millisecond precision) without a key, <lt> for a literal '<'.
// A name or a character may carry modifiers: <C-Up>, <A-x>, <S-F1>, <C-A-Del>.
// The mouse: <click:X,Y>, <dclick:X,Y> and <move:X,Y> at screen pixel X, Y
// (0..639, 0..479), <wheel:up> and <wheel:down> where the pointer stands.
ParsedScript parse_script(std::string_view text);

// What the terminal decoder made of the front of a byte sequence.
struct Decoded {
  enum class Kind {
    Key,       // `key` was decoded from the first `used` bytes
    Skip,      // the first `used` bytes mean no key (unknown sequence)
    NeedMore,  // the bytes may be the start of a longer sequence
  };
  Kind kind = Kind::Skip;
  KeyWord key = 0;
  size_t used = 0;
};

// Decodes the first key of `bytes` as a terminal sends it (xterm and Linux
// console forms, with xterm's modifier parameter: CSI 1;5A is Ctrl+Up; Esc
// before a character is Alt with it). With `more_may_come` false, an
// incomplete sequence is taken as what it starts with, so a lone Esc is Esc.
// `bytes` must not be empty.
Decoded decode_terminal(std::string_view bytes, bool more_may_come);

}  // namespace console
