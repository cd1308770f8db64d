// The font size table: per size number, the four factors of setusercharsize in
// its argument order (width multiplier, width divisor, height multiplier,
// height divisor). Even sizes serve page text in the small font, odd sizes
// titles in the triplex font.
#pragma once

#include <cstdint>

namespace grafic {

inline constexpr int16_t FontSz08[4] = {8, 7, 4, 3};
inline constexpr int16_t FontSz10[4] = {6, 5, 3, 2};
inline constexpr int16_t FontSz12[4] = {5, 4, 2, 1};
inline constexpr int16_t FontSz14[4] = {4, 3, 2, 1};
inline constexpr int16_t FontSz16[4] = {13, 7, 4, 2};
inline constexpr int16_t FontSz18[4] = {14, 7, 5, 2};
inline constexpr int16_t FontSz20[4] = {15, 7, 6, 2};
inline constexpr int16_t FontSz24[4] = {16, 7, 7, 2};
inline constexpr int16_t FontSz36[4] = {18, 7, 9, 2};

inline constexpr int16_t FontSz07[4] = {6, 16, 1, 2};
inline constexpr int16_t FontSz09[4] = {6, 14, 1, 2};
inline constexpr int16_t FontSz11[4] = {6, 13, 1, 2};
inline constexpr int16_t FontSz13[4] = {6, 11, 1, 2};
inline constexpr int16_t FontSz15[4] = {6, 9, 1, 2};
inline constexpr int16_t FontSz17[4] = {6, 8, 1, 2};
inline constexpr int16_t FontSz19[4] = {6, 8, 1, 1};
inline constexpr int16_t FontSz21[4] = {6, 7, 1, 1};
inline constexpr int16_t FontSz23[4] = {6, 6, 1, 1};
inline constexpr int16_t FontSz35[4] = {6, 5, 1, 1};

}  // namespace grafic
