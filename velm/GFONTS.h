// GFONTS: the font size table: scale factors (width multiplier, width divisor,
// height multiplier, height divisor) by size number.
#pragma once

#include <cstdint>

namespace velm {

using FontRow = int16_t[4];

extern const FontRow FontSz08, FontSz10, FontSz12, FontSz14, FontSz16, FontSz18, FontSz20, FontSz24,
    FontSz36;
extern const FontRow FontSz07, FontSz09, FontSz11, FontSz13, FontSz15, FontSz17, FontSz19, FontSz21,
    FontSz23, FontSz35;

// The row of page text size `size` (8, 10, ... 36), or FontSz10.
const int16_t* Page_Font_Row(int size);
// The row of title size `size` (7, 9, ... 23, 35), or FontSz11.
const int16_t* Title_Font_Row(int size);

}  // namespace velm
