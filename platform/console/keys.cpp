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
};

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

Decoded decode_csi(std::string_view b, bool more) {
  // b starts with ESC '['.
  if (b.size() < 3) return more ? need_more() : key_of(key::kEsc, 1);
  if (b[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (b.size() < 4) return more ? need_more() : skip(b.size());
    if (b[3] >= 'A' && b[3] <= 'E') return key_of(key::function(b[3] - 'A' + 1), 4);
    return skip(4);
  }
  size_t i = 2;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;  // parameters
  // Only the first parameter names the key; the others are modifiers.
  int first = 0;
  for (size_t j = 2; j < i && j < 6 && std::isdigit(static_cast<unsigned char>(b[j])); ++j)
    first = first * 10 + (b[j] - '0');
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i == b.size()) return more ? need_more() : skip(b.size());
  const char final_byte = b[i];
  const size_t used = i + 1;
  if (final_byte < 0x40 || final_byte > 0x7E) return skip(i);
  if (final_byte == '~') {
    if (auto k = tilde_key(first)) return key_of(*k, used);
    return skip(used);
  }
  if (final_byte == 'Z') return key_of(0x0F00, used);  // Shift+Tab
  if (auto k = letter_key(final_byte)) return key_of(*k, used);
  return skip(used);
}

Decoded decode_ss3(std::string_view b, bool more) {
  // b starts with ESC 'O'.
  if (b.size() < 3) return more ? need_more() : key_of(key::kEsc, 1);
  size_t i = 2;
  while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) ++i;  // modifiers
  if (i == b.size()) return more ? need_more() : skip(b.size());
  if (b[i] == 'M') return key_of(key::kEnter, i + 1);  // keypad Enter
  if (auto k = letter_key(b[i])) return key_of(*k, i + 1);
  return skip(i + 1);
}

}  // namespace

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
      } else {
        bool found = false;
        for (const auto& nk : kNamedKeys) {
          if (nk.name == low) {
            out.items.push_back({false, nk.key, 0});
            found = true;
            break;
          }
        }
        if (!found) return fail(i, "unknown key <" + std::string(name) + ">");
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
    return key_of(key::kEsc, 1);  // Alt+key arrives as Esc, then the key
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
