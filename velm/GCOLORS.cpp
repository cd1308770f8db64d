// GCOLORS: turns the colour and size settings of the menu and help files into
// values: the "@" line's four colours and title size, colour names, and the
// status line's background with a readable text colour.
#include "velm/GCOLORS.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "velm/GFONTS.h"
#include "velm/GPAGE.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace velm {

int16_t TWin_Color = 1;
int16_t TFill = 1;
int16_t TTxt_Color = 15;
int16_t MainWin_Color = 1;
int16_t MFill = 1;
int16_t MainTxt_Color = 15;
int16_t StatWin_Color = 0;
int16_t SFill = 1;
int16_t StatTxt_Color = 7;
int16_t UT1 = 6, UT2 = 5, UT3 = 1, UT4 = 1;
int16_t UM1 = 4, UM2 = 3, UM3 = 2, UM4 = 1;
int16_t Colr = 0;
int16_t F = 0;
char ColorName[kColorNameSize] = {};
char ColorInfo[kColorInfoSize] = {};

namespace {

// Colour names by number.
constexpr const char* kColorNames[16] = {"BLACK",     "BLUE",          "GREEN",       "CYAN",
                                         "RED",       "MAGENTA",       "BROWN",       "LIGHT GRAY",
                                         "DARK GRAY", "LIGHT BLUE",    "LIGHT GREEN", "LIGHT CYAN",
                                         "LIGHT RED", "LIGHT MAGENTA", "YELLOW",      "WHITE"};

// The colour variable of "@" field 1..4.
int16_t* Field_Color(int field) {
  switch (field) {
    case 1:
      return &TWin_Color;
    case 2:
      return &TTxt_Color;
    case 3:
      return &MainWin_Color;
    default:
      return &MainTxt_Color;
  }
}

void Copy_Row(const int16_t* row, int16_t& a, int16_t& b, int16_t& c, int16_t& d) {
  a = row[0];
  b = row[1];
  c = row[2];
  d = row[3];
}

}  // namespace

int16_t Parse_Color(char* Color) {
  for (char* p = Color; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  for (int16_t n = 0; n < 16; ++n) {
    if (std::strcmp(Color, kColorNames[n]) == 0) {
      Colr = n;
      return Colr;
    }
  }
  Colr = 0;
  Tell(Seen::Color_Unknown, Colr, Color);
  return Colr;
}

int16_t Stat_Text_Color(int bg) {
  switch (bg) {
    case 0:
      return 7;
    case 10:
    case 14:
    case 15:
      return 0;
    case 13:
      return 1;
    default:
      return 15;
  }
}

int16_t Line_Color(const char* line, std::size_t maxlen) {
  char name[kColorInfoSize] = {};
  // Drop the marker; take at most maxlen characters of the line.
  std::size_t n = 0;
  if (line[0] != '\0') {
    for (std::size_t k = 1; k < maxlen && line[k] != '\0' && n + 1 < sizeof name; ++k)
      name[n++] = line[k];
  }
  while (n > 0 && static_cast<unsigned char>(name[n - 1]) <= ' ') name[--n] = '\0';
  return Parse_Color(name);
}

void Set_PageSize(int size) {
  F = static_cast<int16_t>(size);
  Copy_Row(Page_Font_Row(size), UM1, UM2, UM3, UM4);
}

void Set_TitleSize(int size) {
  F = static_cast<int16_t>(size);
  Copy_Row(Title_Font_Row(size), UT1, UT2, UT3, UT4);
}

int16_t Get_Color_Info() {
  std::memset(ColorName, 0, sizeof ColorName);
  int field = 1;
  std::size_t pos = 1;
  for (;;) {
    const int got = c_get(ColorInfo, kColorInfoSize);
    if (FilePos == EofPtr) return -1;  // the end-of-file view
    if (got == -1) return -1;          // no "@" line before the end
    if (ColorInfo[0] == '!') {
      Get_Title();
      return 0;
    }
    if (ColorInfo[0] == '@') break;
  }
  const std::size_t len = std::strlen(ColorInfo);
  std::size_t used = 0;  // characters in ColorName
  while (pos < len && field <= 4) {
    if (ColorInfo[pos] == ',') {
      *Field_Color(field) = Parse_Color(ColorName);
      ++field;
      std::memset(ColorName, 0, sizeof ColorName);
      used = 0;
      ++pos;
    }
    // After a comma the next character always starts the next name. Names
    // longer than the buffer are cut; no colour name comes near its size.
    if (pos < len && used + 1 < sizeof ColorName) ColorName[used++] = ColorInfo[pos];
    ++pos;
  }
  --pos;
  if (pos < len && std::strncmp(ColorInfo + pos, "TSize=", 6) == 0) {
    char digits[3] = {};
    std::strncpy(digits, ColorInfo + pos + 6, 2);
    Set_TitleSize(std::atoi(digits));
  }
  return 0;
}

int16_t Get_StatColr() {
  StatWin_Color = Line_Color(TextLine01, 99);
  StatTxt_Color = Stat_Text_Color(StatWin_Color);
  return 0;
}

void Reset_GCOLORS() {
  TWin_Color = 1;
  TFill = 1;
  TTxt_Color = 15;
  MainWin_Color = 1;
  MFill = 1;
  MainTxt_Color = 15;
  StatWin_Color = 0;
  SFill = 1;
  StatTxt_Color = 7;
  UT1 = 6, UT2 = 5, UT3 = 1, UT4 = 1;
  UM1 = 4, UM2 = 3, UM3 = 2, UM4 = 1;
  Colr = 0;
  F = 0;
  std::memset(ColorName, 0, sizeof ColorName);
  std::memset(ColorInfo, 0, sizeof ColorInfo);
}

}  // namespace velm
