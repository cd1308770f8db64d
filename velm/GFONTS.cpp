// GFONTS: the font size table. Even sizes serve page text in the small font,
// odd sizes titles in the triplex font.
#include "velm/GFONTS.h"

#include "velm/VELM.h"

namespace velm {

// Each row holds two fractions, width then height: size 10 draws 6/5 as wide and 3/2 as high as
// the unscaled font.
const FontRow FontSz08 = {8, 7, 4, 3};
const FontRow FontSz10 = {6, 5, 3, 2};
const FontRow FontSz12 = {5, 4, 2, 1};
const FontRow FontSz14 = {4, 3, 2, 1};
const FontRow FontSz16 = {13, 7, 4, 2};
const FontRow FontSz18 = {14, 7, 5, 2};
const FontRow FontSz20 = {15, 7, 6, 2};
const FontRow FontSz24 = {16, 7, 7, 2};
const FontRow FontSz36 = {18, 7, 9, 2};
// Title rows keep the width multiplier at 6 and grow by a smaller divisor, from 6/16 here to 6/5
// at size 35; height steps once, from 1/2 to 1/1 at size 19.
const FontRow FontSz07 = {6, 16, 1, 2};
const FontRow FontSz09 = {6, 14, 1, 2};
const FontRow FontSz11 = {6, 13, 1, 2};
const FontRow FontSz13 = {6, 11, 1, 2};
const FontRow FontSz15 = {6, 9, 1, 2};
const FontRow FontSz17 = {6, 8, 1, 2};
const FontRow FontSz19 = {6, 8, 1, 1};
const FontRow FontSz21 = {6, 7, 1, 1};
const FontRow FontSz23 = {6, 6, 1, 1};
const FontRow FontSz35 = {6, 5, 1, 1};

// The array decays to a pointer into static storage, so the row outlives the call; Set_PageSize
// copies its four values.
const int16_t* Page_Font_Row(int size) {
  switch (size) {
    case 8:
      return FontSz08;
    case 10:
      return FontSz10;
    case 12:
      return FontSz12;
    case 14:
      return FontSz14;
    case 16:
      return FontSz16;
    case 18:
      return FontSz18;
    case 20:
      return FontSz20;
    case 24:
      return FontSz24;
    case 36:
      return FontSz36;
    default:
      // Odd or unlisted sizes land here, as does 0, which atoi gives for a "%" line without
      // digits.
      Tell(Seen::Size_Unknown, size);
      return FontSz10;
  }
}

const int16_t* Title_Font_Row(int size) {
  switch (size) {
    case 7:
      return FontSz07;
    case 9:
      return FontSz09;
    case 11:
      return FontSz11;
    case 13:
      return FontSz13;
    case 15:
      return FontSz15;
    case 17:
      return FontSz17;
    case 19:
      return FontSz19;
    case 21:
      return FontSz21;
    case 23:
      return FontSz23;
    case 35:
      return FontSz35;
    default:
      // An even size such as 12 gets the row of 11, though F still records 12.
      Tell(Seen::Title_Size_Unknown, size);
      return FontSz11;
  }
}

}  // namespace velm
