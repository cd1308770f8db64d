// GPAGE: draws one page of the menu or help file and builds its entry table
// and command store.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"
#include "velm/GCLOCK.h"    // TimeOut, TmFg, ScrSav: the idle setting a page sets
#include "velm/INDXMODL.h"  // A_File: the file pages are read from

namespace velm {

inline constexpr int MaxPath = 776;  // size of the command store
inline constexpr int MaxItms = 100;  // entries a page can hold

extern char TextLine01[102];                // the line being examined
extern char TopLine[102];                   // the title line, marker included
extern int16_t Itms[3 * MaxItms];           // x, y, text length of each entry; x 0 ends the list
extern int16_t NbrItms;                     // entries on the page
extern int16_t I;                           // Itms index of the selected entry
extern int16_t Sav_I;                       // Itms index of the page's last entry
extern char Programs[MaxPath];              // the page's commands, each ended by a line feed
extern int16_t P;                           // fill position in Programs
extern char LX[4], LY[4];                   // coordinate fields being converted
extern int16_t LineX, LineY;                // position of the entry drawn or framed last
extern int16_t LineL, EndX, Width, Height;  // of the entry framed last
extern int16_t EndPg, Eof;                  // the page ended at the next "@" line / at end of file

extern const char More[];     // " Make a selection -- or [Esc] to QUIT."
extern const char End[];      // " End of File - [Home] [PgUp], [Esc] will Exit."
extern const char TooMany[];  // " No [PATH] space. ..."

// Reads and draws the page from the current file position. Returns 0.
int Do_A_Page();

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_GPAGE();

}  // namespace velm
