// INDXMODL: the page index of the menu or help file. One pass over the file
// records the byte offset of every "@" line (and an end mark), through which
// the shell moves to the first, next, previous, last or current page.
#pragma once

#include <cstdint>

#include "platform/console/unicode.h"
#include "platform/dos/dos.h"

namespace velm {

inline constexpr int kIndexSlots = 52;  // slots of IndxArea
inline constexpr int kMenuMaxNdx = 51;  // highest slot for the menu file
inline constexpr int kHelpMaxNdx = 50;  // highest slot for the help file
inline constexpr int kLineSize = 102;   // a line of at most 101 characters and its terminator

extern int32_t IndxArea[kIndexSlots];  // page start offsets, then the end mark; unused slots 0
extern int32_t IndxPtr;                // current slot; -1 before any
extern int16_t MaxNdx;                 // highest slot navigation may use (51 menu, 50 help)
extern int32_t FilePos;                // position recorded or sought last
extern int32_t EofPtr;                 // position recorded last by indexing: the end mark
extern dos::TextStream* Fil;           // the file indexed and navigated (not owned)
extern dos::TextStream* A_File;        // the file pages are read from (not owned)
extern console::TextCode A_Code;       // its encoding, decided when it is indexed

// Reads one line of the menu or help file into buf: at most size - 1 (and at
// most 101) of its characters, the line end among them when it fits. The rest
// of a longer line is skipped up to its line end, never read as a line of its
// own. -1 at the end of the file, and for a last line without its line end;
// buf is then left as it was. Else the length of the text read.
int Get_Line(dos::TextStream* f, char* buf, int size);
// Selects the file to index; func != 0 is the help file (MaxNdx 50), else the menu (51).
int16_t InitNdx(int func, dos::TextStream* active_file);
// Slots 0..MaxNdx to 0; IndxPtr to 0.
int16_t Clear_Indexes();
// IndxPtr to -1.
int16_t Reset_Ptr();
// Records one position `pos` (the start of the line just read) in the next slot.
// With func 0 (menu file) a slot past MaxNdx - 1 stops the program.
int16_t IndxGen(int func, int32_t pos);
// Back to the start of the current page.
int16_t Current_Page();
// Next page; wraps to slot 0 (result 0) past the end.
int16_t NxtPage();
// Previous page, not below the first.
int16_t PrevPage2();
// First page.
int16_t FstPage();
// Last page (the slot before the end mark).
int16_t LastPage2();
// Indexes the whole of `active_file` and makes it the page source A_File.
int16_t Do_Indexes(dos::TextStream* active_file);

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_INDXMODL();

}  // namespace velm
