// GCOLORS: the colour and size settings of the menu and help files: the page
// marker line's four colours and title size, colour names, the status colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velm {

inline constexpr int kColorNameSize = 25;   // field buffer, terminator included
inline constexpr int kColorInfoSize = 102;  // one line of at most 101 characters

extern int16_t TWin_Color;              // title bar background
extern int16_t TFill;                   // title bar fill pattern
extern int16_t TTxt_Color;              // title text
extern int16_t MainWin_Color;           // page area background
extern int16_t MFill;                   // page area fill pattern
extern int16_t MainTxt_Color;           // entries, free text, frames after a move
extern int16_t StatWin_Color;           // status line background
extern int16_t SFill;                   // status line fill pattern
extern int16_t StatTxt_Color;           // status line text
extern int16_t UT1, UT2, UT3, UT4;      // title text scale (triplex)
extern int16_t UM1, UM2, UM3, UM4;      // page text scale (small font)
extern int16_t Colr;                    // the colour parsed last
extern int16_t F;                       // the size number chosen last
extern char ColorName[kColorNameSize];  // the colour field being collected
extern char ColorInfo[kColorInfoSize];  // the line read last by indexing or by Get_Color_Info

// Reads through the page's "@" line and applies its colours and title size.
// -1 on the end-of-file view (and when no "@" line comes before the end).
int16_t Get_Color_Info();
// Upper-cases `Color` in place and returns its colour number (0 when unknown).
int16_t Parse_Color(char* Color);
// Sets the status line colours from the "^" line in TextLine01.
int16_t Get_StatColr();

// The status text colour that reads well on background `bg`.
int16_t Stat_Text_Color(int bg);
// The colour named by a "^" or "#" line: at most its first `maxlen` characters,
// without the marker, the line end and trailing blanks.
int16_t Line_Color(const char* line, std::size_t maxlen);
// Copies the size row of page text size `size` ("%" line) to UM1..UM4 (row 10
// when not accepted).
void Set_PageSize(int size);
// Copies the size row of title size `size` ("TSize=") to UT1..UT4 (row 11 when
// not accepted).
void Set_TitleSize(int size);

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_GCOLORS();

}  // namespace velm
