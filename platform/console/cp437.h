// Code page 437, the character set of the PC's text screen and fonts, mapped
// to Unicode.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The Unicode character a code page 437 byte shows (0 shows as a blank,
// 1..31 and 127 as the PC's glyphs for them).
char32_t cp437_to_unicode(uint8_t ch);
// The same character as UTF-8.
std::string_view cp437_utf8(uint8_t ch);

}  // namespace console
