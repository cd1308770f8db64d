// Key words of the PC keyboard, the key script language and the terminal
// escape-sequence decoder.
#include "platform/console/keys.h"

#include <array>
#include <cctype>
#include <string>

namespace console {

namespace {

// Scan codes of the US keyboard for the printable ASCII characters 32..126
// (shifted characters share the scan code of their key).
constexpr std::array<uint8_t, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

constexpr KeyWord word(uint8_t scan, uint8_t ch) {
  return static_cast<KeyWord>(scan << 8 | ch);
}

struct NamedKey {
  std::string_view name;
  KeyWord key;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", key::kEnter},
    {"esc", key::kEsc},
    {"up", key::kUp},
    {"down", key::kDown},
    {"left", key::kLeft},
    {"right", key::kRight},
    {"pgup", key::kPgUp},
    {"pgdn", key::kPgDn},
    {"home", key::kHome},
    {"end", key::kEnd},
    {"space", key::kSpace},
    {"tab", key::kTab},
    {"backspace", key::kBackspace},
    {"insert", key::kInsert},
    {"ins", key::kInsert},
    {"delete", key::kDelete},
    {"del", key::kDelete},
    {"lt", word(0x33, '<')},
    {"gt", word(0x34, '>')},
    {"f1", key::function(1)},
    {"f2", key::function(2)},
    {"f3", key::function(3)},
    {"f4", key::function(4)},
    {"f5", key::function(5)},
    {"f6", key::function(6)},
    {"f7", key::function(7)},
    {"f8", key::function(8)},
    {"f9", key::function(9)},
    {"f10", key::function(10)},
    {"f11", key::function(11)},
    {"f12", key::function(12)},
};

// The keys whose codes change with Shift, Ctrl or Alt, one row per key: the
// scan codes the PC gives, character 0 (Shift with a cursor key is the key).
struct ModifiedRow {
  KeyWord plain;
  uint8_t shift, ctrl, alt;
};

constexpr ModifiedRow kModifiedRows[] = {
    {key::kUp, 0x48, 0x8D, 0x98},          // Ctrl+Up 141, Alt+Up 152
    {key::kDown, 0x50, 0x91, 0xA0},        // Ctrl+Down 145, Alt+Down 160
    {key::kLeft, 0x4B, 0x73, 0x9B},        // Ctrl+Left 115, Alt+Left 155
    {key::kRight, 0x4D, 0x74, 0x9D},       // Ctrl+Right 116, Alt+Right 157
    {key::kHome, 0x47, 0x77, 0x97},        // Ctrl+Home 119
    {key::kEnd, 0x4F, 0x75, 0x9F},         // Ctrl+End 117
    {key::kPgUp, 0x49, 0x84, 0x99},        // Ctrl+PgUp 132
    {key::kPgDn, 0x51, 0x76, 0xA1},        // Ctrl+PgDn 118
    {key::kInsert, 0x52, 0x92, 0xA2},      //
    {key::kDelete, 0x53, 0x93, 0xA3},      //
    {key::function(1), 0x54, 0x5E, 0x68},  // Shift+F1..F10 84..93, Ctrl 94..103,
    {key::function(2), 0x55, 0x5F, 0x69},  // Alt 104..113
    {key::function(3), 0x56, 0x60, 0x6A},  {key::function(4), 0x57, 0x61, 0x6B},
    {key::function(5), 0x58, 0x62, 0x6C},  {key::function(6), 0x59, 0x63, 0x6D},
    {key::function(7), 0x5A, 0x64, 0x6E},  {key::function(8), 0x5B, 0x65, 0x6F},
    {key::function(9), 0x5C, 0x66, 0x70},  {key::function(10), 0x5D, 0x67, 0x71},
    {key::function(11), 0x87, 0x89, 0x8B}, {key::function(12), 0x88, 0x8A, 0x8C},
    {key::kTab, 0x0F, 0x94, 0xA5},  // Shift+Tab, Ctrl+Tab, Alt+Tab
};

// Ctrl with a character key: the control character of its key, where the
// PC has one.
struct CtrlChar {
  uint8_t scan;
  KeyWord word;
};
constexpr CtrlChar kCtrlChars[] = {
    {0x1C, 0x1C0A},  // Ctrl+Enter
    {0x0E, 0x0E7F},  // Ctrl+Backspace
    {0x01, 0x011B},  // Ctrl+Esc
    {0x39, 0x3920},  // Ctrl+Space
    {0x03, 0x0300},  // Ctrl+2: NUL
    {0x07, 0x071E},  // Ctrl+6
    {0x0C, 0x0C1F},  // Ctrl+-
    {0x1A, 0x1A1B},  // Ctrl+[
    {0x1B, 0x1B1D},  // Ctrl+]
    {0x2B, 0x2B1C},  // Ctrl+backslash
};

// Characters tried first when a key word is taken apart: the unshifted
// character of each key.
constexpr std::string_view kPlainChars = "abcdefghijklmnopqrstuvwxyz1234567890-=[];'`\\,./ ";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Seconds with up to three decimals as milliseconds; nothing when malformed
// or above a million seconds.
constexpr uint64_t kMaxWaitSeconds = 1000000;  // the longest <wait:N>

std::optional<uint32_t> parse_seconds(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t whole = 0;
  size_t i = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    if (whole > kMaxWaitSeconds) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  uint64_t frac = 0;
  if (i < s.size()) {
    if (s[i] != '.') return std::nullopt;
    ++i;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
      if (!std::isdigit(static_cast<unsigned char>(s[i])) || digits == 3) return std::nullopt;
      frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 3; ++digits) frac *= 10;
  }
  const uint64_t ms = whole * 1000 + frac;
  if (ms > kMaxWaitSeconds * 1000) return std::nullopt;  // e.g. 1000000.5
  return static_cast<uint32_t>(ms);
}

// The mouse steps of a script: <click:X,Y>, <dclick:X,Y>, <move:X,Y>,
// <wheel:up>, <wheel:down>. Nothing when `low` (the name in lower case) names
// no mouse step; an error text when it names one badly.
struct MouseResult {
  bool is_mouse = false;
  MouseEvent event;
  std::string error;
};

// A screen coordinate: decimal digits only, below `limit`.
std::optional<int16_t> parse_coordinate(std::string_view s, int limit) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  int v = 0;
  for (const char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v >= limit) return std::nullopt;
  return static_cast<int16_t>(v);
}

MouseResult mouse_step(std::string_view name, std::string_view low) {
  constexpr int kScreenW = 640, kScreenH = 480;
  struct Point {
    std::string_view prefix;
    MouseKind kind;
  };
  constexpr Point kPoints[] = {
      {"click:", MouseKind::Click},
      {"dclick:", MouseKind::DoubleClick},
      {"move:", MouseKind::Move},
  };
  for (const Point& p : kPoints) {
    if (!low.starts_with(p.prefix)) continue;
    const std::string_view args = low.substr(p.prefix.size());
    const size_t comma = args.find(',');
    std::optional<int16_t> x, y;
    if (comma != std::string_view::npos) {
      x = parse_coordinate(args.substr(0, comma), kScreenW);
      y = parse_coordinate(args.substr(comma + 1), kScreenH);
    }
    if (!x || !y)
      return {true,
              {},
              "bad <" + std::string(name) + "> (a screen point X,Y expected, X 0..639, Y 0..479)"};
    return {true, {p.kind, {*x, *y}}, {}};
  }
  if (low.starts_with("wheel:")) {
    if (low == "wheel:up") return {true, {MouseKind::WheelUp, {}}, {}};
    if (low == "wheel:down") return {true, {MouseKind::WheelDown, {}}, {}};
    return {true, {}, "bad <" + std::string(name) + "> (<wheel:up> or <wheel:down>)"};
  }
  return {};
}

Decoded key_of(KeyWord k, size_t used) {
  return {Decoded::Kind::Key, k, used};
}
Decoded skip(size_t used) {
  return {Decoded::Kind::Skip, 0, used};
}
Decoded need_more() {
  return {Decoded::Kind::NeedMore, 0, 0};
}

// The key of "ESC [ n ~".
std::optional<KeyWord> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kInsert;
    case 3:
      return key::kDelete;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPgUp;
    case 6:
      return key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key::function(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key::function(n - 11);
    case 23:
    case 24:
      return key::function(n - 12);
    default:
      return std::nullopt;
  }
}

// The key of a final letter shared by CSI and SS3 sequences.
std::optional<KeyWord> letter_key(char c) {
  switch (c) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return key::function(c - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8 (taken
// as Alt, which some terminals report it as).
unsigned modifiers_of(int param) {
  if (param < 2 || param > 16) return 0;
  const unsigned bits = static_cast<unsigned>(param - 1);
  return (bits & 1 ? kShift : 0) | (bits & 2 ? kAlt : 0) | (bits & 4 ? kCtrl : 0) |
         (bits & 8 ? kAlt : 0);
}

// Up to two numeric parameters of a sequence, "n;m": the key and its
// modifiers. Larger numbers than any key has are kept as 9999.
struct Params {
  int first = 0;
  int second = 0;
  int count = 0;  // parameters seen
};

Params parse_params(std::string_view p) {
  Params out;
  int* field = &out.first;
  bool any = false;
  for (const char c : p) {
    if (c == ';') {
      ++out.count;
      if (out.count >= 2) break;
      field = &out.second;
      any = false;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return Params{0, 0, -1};
    any = true;
    *field = std::min(*field * 10 + (c - '0'), 9999);
  }
  if (any || out.count > 0) ++out.count;
  return out;
}

// The key `plain` with the modifiers of parameter `param`, or a skip when
// the PC has no code for the combination.
Decoded with_modifiers(std::optional<KeyWord> plain, int param, size_t used) {
  if (!plain) return skip(used);
  if (auto k = modified_key(*plain, modifiers_of(param))) return key_of(*k, used);
  return skip(used);
}

Decoded decode_csi(std::string_view b, bool more) {
  // b starts with ESC '['.
  if (b.size() < 3) return more ? need_more() : key_of(*modified_key(word(0x1A, '['), kAlt), 2);
  if (b[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (b.size() < 4) return more ? need_more() : skip(b.size());
    if (b[3] >= 'A' && b[3] <= 'E') return key_of(key::function(b[3] - 'A' + 1), 4);
    return skip(4);
  }
  size_t i = 2;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;  // parameters
  const Params params = parse_params(b.substr(2, i - 2));
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i == b.size()) return more ? need_more() : skip(b.size());
  const char final_byte = b[i];
  const size_t used = i + 1;
  if (final_byte < 0x40 || final_byte > 0x7E) return skip(i);
  if (params.count < 0) return skip(used);  // private forms (CSI ? ...) name no key
  if (final_byte == '~') return with_modifiers(tilde_key(params.first), params.second, used);
  if (final_byte == 'Z') return key_of(key::kShiftTab, used);
  // "CSI 1;m A": the first parameter is 1 (or absent) for these keys.
  if (params.count == 2 && params.first != 1) return skip(used);
  return with_modifiers(letter_key(final_byte), params.second, used);
}

Decoded decode_ss3(std::string_view b, bool more) {
  // b starts with ESC 'O'.
  if (b.size() < 3) return more ? need_more() : key_of(*modified_key(word(0x18, 'O'), kAlt), 2);
  size_t i = 2;
  // Modifiers as "ESC O m P" (older xterm) or "ESC O 1;m P".
  while (i < b.size() && (std::isdigit(static_cast<unsigned char>(b[i])) || b[i] == ';')) ++i;
  if (i == b.size()) return more ? need_more() : skip(b.size());
  const Params params = parse_params(b.substr(2, i - 2));
  const int mods = params.count == 2 ? params.second : params.first;
  if (b[i] == 'M') return with_modifiers(key::kEnter, mods, i + 1);  // keypad Enter
  return with_modifiers(letter_key(b[i]), mods, i + 1);
}

// "ESC c": the terminal's Alt with the key of c. An Esc before a sequence is
// Alt with that sequence's key; two Escs are two presses of Esc.
Decoded decode_alt(std::string_view b, bool more) {
  // b starts with ESC, then at least one byte that is not '[' or 'O'.
  const auto c = static_cast<unsigned char>(b[1]);
  if (c == 0x1B) {
    if (b.size() < 3) return more ? need_more() : key_of(key::kEsc, 1);
    if (b[2] != '[' && b[2] != 'O') return key_of(key::kEsc, 1);
    const Decoded inner = decode_terminal(b.substr(1), more);
    if (inner.kind != Decoded::Kind::Key) return {inner.kind, 0, inner.used ? inner.used + 1 : 0};
    if (auto k = split_modified(inner.key)) {
      if (auto alt = modified_key(k->plain, k->mods | kAlt)) return key_of(*alt, inner.used + 1);
    } else if (auto alt = modified_key(inner.key, kAlt)) {
      return key_of(*alt, inner.used + 1);
    }
    return skip(inner.used + 1);
  }
  if (c >= 0x80) {  // Alt with a character no key of the PC types: no key
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (b.size() < 1 + len) return more ? need_more() : skip(b.size());
    return skip(1 + len);
  }
  const auto plain = key_for_char(c);
  if (!plain) return skip(2);  // ESC NUL
  if (auto k = modified_key(*plain, kAlt)) return key_of(*k, 2);
  return skip(2);
}

// The key of a script name: a key name or, after modifiers ("C-", "A-",
// "S-" in any order), also a character.
struct NamedResult {
  KeyWord key = 0;
  std::string error;
};

// A message about key `name`: `before`, "<name>", `after`. Appended piece by
// piece: GCC 12 warns falsely (-Wrestrict) on a literal added to a temporary
// string.
std::string key_message(std::string_view before, std::string_view name, std::string_view after) {
  std::string s(before);
  s += '<';
  s += name;
  s += '>';
  s += after;
  return s;
}

NamedResult named_key(std::string_view name) {
  const std::string low = lower(name);
  unsigned mods = 0;
  size_t at = 0;
  while (low.size() - at > 2 && low[at + 1] == '-') {
    const char m = low[at];
    if (m == 'c')
      mods |= kCtrl;
    else if (m == 'a')
      mods |= kAlt;
    else if (m == 's')
      mods |= kShift;
    else
      break;
    at += 2;
  }
  const std::string_view rest = std::string_view(low).substr(at);
  std::optional<KeyWord> plain;
  for (const auto& nk : kNamedKeys)
    if (nk.name == rest) plain = nk.key;
  if (!plain && mods != 0 && rest.size() == 1) {
    const auto c = static_cast<unsigned char>(rest[0]);
    if (c > 32 && c < 127) {
      if (mods == kShift) return {0, key_message("", name, ": write the shifted character itself")};
      plain = key_for_char(c);
    }
  }
  if (!plain) return {0, key_message("unknown key ", name, "")};
  auto k = modified_key(*plain, mods);
  if (!k) return {0, key_message("", name, " is no key of the PC keyboard")};
  return {*k, {}};
}

}  // namespace

std::optional<KeyWord> modified_key(KeyWord plain, unsigned mods) {
  const uint8_t scan = plain >> 8, ch = plain & 0xFF;
  for (const auto& row : kModifiedRows) {
    if (row.plain != plain) continue;
    if (mods & kAlt) return word(row.alt, 0);
    if (mods & kCtrl) return word(row.ctrl, 0);
    if (mods & kShift) return word(row.shift, 0);
    return plain;
  }
  if (ch == 0) return mods == 0 ? std::optional<KeyWord>(plain) : std::nullopt;
  if (mods & kAlt) {
    // The extended code of the key's scan code; the digit row has codes of
    // its own (Alt+1 is 120), Esc, Enter and Backspace keep their scan code.
    if (scan >= 0x02 && scan <= 0x0D) return word(scan + 0x76, 0);
    if (scan == 0x39) return key::kSpace;
    return word(scan, 0);
  }
  if (mods & kCtrl) {
    if (ch >= 1 && ch < 0x20 && plain != key::kEnter && plain != key::kEsc &&
        plain != key::kBackspace)
      return plain;  // already a control character
    if (std::isalpha(ch)) return word(scan, static_cast<uint8_t>(std::tolower(ch) - 'a' + 1));
    for (const auto& c : kCtrlChars)
      if (c.scan == scan) return c.word;
    return std::nullopt;
  }
  return plain;
}

std::optional<KeyParts> split_modified(KeyWord k) {
  for (const auto& row : kModifiedRows) {
    if (row.plain == k) return std::nullopt;
    for (unsigned m : {kShift, kCtrl, kAlt})
      if (modified_key(row.plain, m) == k) return KeyParts{row.plain, m};
  }
  if (k & 0xFF) return std::nullopt;  // Ctrl+letter and the like are characters
  for (KeyWord plain : {key::kEnter, key::kEsc, key::kBackspace})
    if (modified_key(plain, kAlt) == k) return KeyParts{plain, kAlt};
  for (const char c : kPlainChars)
    if (modified_key(*key_for_char(static_cast<unsigned char>(c)), kAlt) == k)
      return KeyParts{*key_for_char(static_cast<unsigned char>(c)), kAlt};
  return std::nullopt;
}

std::optional<KeyWord> key_for_char(unsigned char c) {
  switch (c) {
    case 8:
      return key::kBackspace;
    case 9:
      return key::kTab;
    case 10:
      return word(0x1C, 10);  // Ctrl+Enter
    case 13:
      return key::kEnter;
    case 27:
      return key::kEsc;
    case 28:
      return word(0x2B, 28);
    case 29:
      return word(0x1B, 29);
    case 30:
      return word(0x07, 30);
    case 31:
      return word(0x0C, 31);
    case 127:
      return word(0x0E, 127);  // Ctrl+Backspace
    default:
      break;
  }
  if (c >= 1 && c <= 26) return word(kPrintableScan['a' + c - 1 - 32], c);
  if (c >= 32 && c <= 126) return word(kPrintableScan[c - 32], c);
  return std::nullopt;
}

ParsedScript parse_script(std::string_view text) {
  ParsedScript out;
  auto fail = [&](size_t pos, const std::string& what) {
    out.items.clear();
    out.error = "at position " + std::to_string(pos + 1) + ": " + what;
    return out;
  };
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '<') {
      const size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos)
        return fail(i, "'<' without a closing '>' (write <lt> for '<')");
      const std::string_view name = text.substr(i + 1, close - i - 1);
      const std::string low = lower(name);
      if (low.starts_with("wait:")) {
        auto ms = parse_seconds(name.substr(5));
        if (!ms)
          return fail(i, "bad wait <" + std::string(name) + "> (seconds expected, e.g. <wait:5>)");
        out.items.push_back({true, 0, *ms});
      } else if (auto m = mouse_step(name, low); m.is_mouse) {
        if (!m.error.empty()) return fail(i, m.error);
        out.items.push_back({false, 0, 0, m.event});
      } else {
        auto k = named_key(name);
        if (!k.error.empty()) return fail(i, k.error);
        out.items.push_back({false, k.key, 0});
      }
      i = close + 1;
      continue;
    }
    if (c < 32 || c > 126)
      return fail(i, "character " + std::to_string(c) + " is not a printable ASCII character");
    out.items.push_back({false, *key_for_char(c), 0});
    ++i;
  }
  return out;
}

Decoded decode_terminal(std::string_view b, bool more_may_come) {
  const auto c = static_cast<unsigned char>(b[0]);
  if (c == 0x1B) {
    if (b.size() == 1) return more_may_come ? need_more() : key_of(key::kEsc, 1);
    if (b[1] == '[') return decode_csi(b, more_may_come);
    if (b[1] == 'O') return decode_ss3(b, more_may_come);
    return decode_alt(b, more_may_come);
  }
  if (c == 0x7F || c == 0x08) return key_of(key::kBackspace, 1);
  if (c == '\n' || c == '\r') return key_of(key::kEnter, 1);
  if (c >= 0x80) {  // a UTF-8 character: no key of the PC keyboard types it
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (b.size() < len) return more_may_come ? need_more() : skip(b.size());
    return skip(len);
  }
  if (auto k = key_for_char(c)) return key_of(*k, 1);
  return skip(1);
}

}  // namespace console
