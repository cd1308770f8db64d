// GPAGE: draws one page of the menu or help file. Reads the page line by line
// from the current position, acts on each line kind, draws titles, entries and
// free text as it goes, and completes the page with the first entry framed, the
// free-memory box and the status line.
#include "velm/GPAGE.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grafic/grafic.h"
#include "velm/GCOLORS.h"
#include "velm/GMRESET.h"
#include "velm/GSTATUS.h"
#include "velm/GWAIT.h"
#include "velm/SETFONT.h"
#include "velm/VELM.h"

namespace velm {

// --- page state -----------------------------------------------------------------------
char TextLine01[102];
char TopLine[102];
int16_t Itms[3 * MaxItms];
int16_t NbrItms = 0;
int16_t I = 0;
int16_t Sav_I = 0;
char Programs[MaxPath];
int16_t P = 0;
char LX[4], LY[4];
int16_t LineX = 0, LineY = 0;
int16_t LineL = 0, EndX = 0, Width = 0, Height = 0;
int16_t EndPg = 0, Eof = 0;

const char More[] = " Make a selection -- or [Esc] to QUIT.";
const char End[] = " End of File - [Home] [PgUp], [Esc] will Exit.";
const char TooMany[] = " No [PATH] space. Use shorter PATH/Less Menu Items for this screen.";

namespace {

constexpr int kLineMax = 101;  // characters a line buffer holds, line end included

// Entry text and frames: the small font at a fixed size.
void Entry_Font() {
  grafic::TextStyle132(2, 0, 2, 6, 5, 3, 2);
}

// Replaces each tab by four blanks. What would pass the line buffer is cut,
// keeping the line end so the line still reads as one complete line.
void Expand_Tabs(char* line) {
  if (!std::strchr(line, '\t')) return;
  const std::size_t len = std::strlen(line);
  const bool has_end = len > 0 && line[len - 1] == '\n';
  const std::size_t text_len = has_end ? len - 1 : len;
  const std::size_t room = has_end ? kLineMax - 1 : kLineMax;
  char out[kLineMax + 1];
  std::size_t n = 0;
  std::size_t k = 0;
  for (; k < text_len && n < room; ++k) {
    if (line[k] == '\t') {
      for (int b = 0; b < 4 && n < room; ++b) out[n++] = ' ';
    } else {
      out[n++] = line[k];
    }
  }
  // A UTF-8 line is cut before a character that no longer fits whole.
  if (k < text_len && A_Code == console::TextCode::Utf8) {
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0 && static_cast<unsigned char>(out[start - 1]) >= 0xC0 &&
        console::utf8_at(std::string_view(out + start - 1, n - start + 1), 0).len == 1)
      n = start - 1;
  }
  if (has_end) out[n++] = '\n';
  out[n] = '\0';
  std::memcpy(line, out, n + 1);
}

// Copies at most n characters of src and a terminator (dst holds n + 1).
void Copy_Up_To(char* dst, const char* src, std::size_t n) {
  std::size_t k = 0;
  for (; k < n && src[k]; ++k) dst[k] = src[k];
  dst[k] = '\0';
}

// The decimal value of the three-character coordinate field at column `at`
// (from 0) of the line, read as atoi does. A field past the line's end is
// empty: the bytes after the terminator are left over from a longer line.
int16_t Field(char* dst, const char* line, std::size_t at) {
  Copy_Up_To(dst, std::strlen(line) > at ? line + at : "", 3);
  return static_cast<int16_t>(std::atoi(dst));
}

// The text from `from` up to the line end, for drawing.
void Line_Text(char* dst, std::size_t size, const char* from) {
  std::size_t n = std::strcspn(from, "\r\n");
  if (n >= size) n = size - 1;
  std::memcpy(dst, from, n);
  dst[n] = '\0';
}

// The page text size of a "%" line: columns 7 and 8.
int Size_Field() {
  char size[3] = {0, 0, 0};
  if (std::strlen(TextLine01) > 6) Copy_Up_To(size, TextLine01 + 6, 2);
  return std::atoi(size);
}

bool Is_Blank(const char* line) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(line); *c; ++c)
    if (*c > ' ') return false;
  return true;
}

// Appends one "&" command, with its line feed, to the command store.
void Store_Command(const char* cmd) {
  std::size_t len = std::strlen(cmd);
  const bool has_end = len > 0 && cmd[len - 1] == '\n';
  const std::size_t need = len + (has_end ? 0 : 1);
  // The store is read up to P, never as a string: a command that fills it to
  // its last byte needs no terminator after it.
  if (P < MaxPath && static_cast<std::size_t>(MaxPath - P) >= need) {
    std::memcpy(Programs + P, cmd, len);
    if (!has_end) Programs[P + len] = '\n';
    P = static_cast<int16_t>(P + need);
    Tell(Seen::Command, static_cast<int32_t>(len - (has_end ? 1 : 0)), cmd);
    return;
  }
  Tell(Seen::Command_Dropped, 0, cmd);
  std::snprintf(StatusLn, kStatusLnSize, "%s", TooMany);
  Set_StatusLine(0, 0, StatWin_Color, StatTxt_Color);
  Take_Key();
  // The rest of the page is drawn in the page area again, not in the status line.
  Reset_Win(0);
}

// An entry line: drawn and added to the entry table.
void Entry_Line() {
  Entry_Font();
  // The table holds 100 entries; lines past them are neither drawn nor stored.
  if (NbrItms >= MaxItms) {
    Tell(Seen::Entry_Dropped, 0, TextLine01);
    return;
  }
  const int16_t x = Field(LX, TextLine01, 0);
  const int16_t y = Field(LY, TextLine01, 3);
  char text[kLineMax + 1];
  Line_Text(text, sizeof text, std::strlen(TextLine01) > 6 ? TextLine01 + 6 : "");
  grafic::Do_A_Line(x, y, MainTxt_Color, 0, text);
  Itms[I] = x;
  Itms[I + 1] = y;
  Itms[I + 2] = static_cast<int16_t>(Text_Length(text, A_Code));  // characters, for the frame
  Tell(Seen::Entry, I, text);
  I = static_cast<int16_t>(I + 3);
  ++NbrItms;
  LineX = x;
  LineY = y;
}

// A "$" line: free text in the page text size.
void Free_Text() {
  Entry_Font();
  const int16_t x = Field(LX, TextLine01, 1);
  const int16_t y = Field(LY, TextLine01, 4);
  Set_UserFont();
  char text[kLineMax + 1];
  Line_Text(text, sizeof text, std::strlen(TextLine01) > 7 ? TextLine01 + 7 : "");
  grafic::Do_A_Line(x, y, MainTxt_Color, 0, text);
  LineX = x;
  LineY = y;
  Tell(Seen::Free_Text, 0, text);
}

// The free-memory figure as the box can hold it: the bytes, or, when they
// are too many digits for it (the box was sized for a PC's memory), the
// first of kilobytes, megabytes and gigabytes that fits, rounded down, with
// its unit letter. Measured in the entry font, centred at 43 of the box.
void Mem_Text(char* text, std::size_t size) {
  constexpr int kRoom = 64;  // widest centred text inside the bevel
  std::snprintf(text, size, "%lu", static_cast<unsigned long>(Mem));
  static constexpr char kUnits[] = "KMG";
  uint64_t value = Mem;
  for (int u = 0; u < 3 && grafic::Get_Width(text) > kRoom; ++u) {
    value /= 1024;
    std::snprintf(text, size, "%lu%c", static_cast<unsigned long>(value), kUnits[u]);
  }
}

// The page ended at the next "@" line: frame, free-memory box, prompt.
void Complete_Page() {
  Sav_I = static_cast<int16_t>(I - 3);
  I = 0;
  Entry_Font();
  Do_Hilite(0, 15);
  Set_Line(grafic::MAXX - 90, 10, grafic::MAXX - 10, 32, 8);
  Entry_Font();
  char mem[32];
  Mem_Text(mem, sizeof mem);
  grafic::Do_A_Line(43, 1, 15, 1, mem);
  Viewr_More();
  I = 0;
  EndPg = 0;
}

// The page ended at the end of the file: the red end-of-file status line.
void End_Of_File() {
  std::snprintf(StatusLn, kStatusLnSize, "%s", End);
  Set_StatusLine(0, 0, 4, 15);
  EndPg = 1;
  // Its entries stay in the table; Up from the first one goes to the last.
  Sav_I = static_cast<int16_t>(I - 3);
  I = 0;
}

}  // namespace

// Reads and draws the page from the current file position.
int Do_A_Page() {
  Use_Code(A_Code);
  Eof = 0;
  NbrItms = 0;
  I = 0;
  Frame_Shown = false;
  P = 0;
  std::memset(Itms, 0, sizeof Itms);
  std::memset(Programs, 0, sizeof Programs);

  for (;;) {
    if (TextLine01[0] == '!') Get_Title();
    if (c_get(TextLine01, sizeof TextLine01) == -1) {
      Eof = 1;
      break;
    }
    if (Is_Blank(TextLine01)) continue;
    Expand_Tabs(TextLine01);
    switch (TextLine01[0]) {
      case ';':
        continue;
      case '@':
        EndPg = 1;
        break;
      case '!':
        continue;
      case '&':
        Store_Command(TextLine01 + 1);
        continue;
      case '%':
        Set_PageSize(Size_Field());
        continue;
      case '^':
        Get_StatColr();
        continue;
      case '#':
        MainTxt_Color = Line_Color(TextLine01, 49);
        continue;
      case '$':
        Free_Text();
        continue;
      default:
        if (std::strncmp(TextLine01, "timeout=", 8) == 0) {
          Set_TimeOut(TextLine01 + 8);
          Tell(Seen::Timeout, 0, TextLine01 + 8);
        } else {
          Entry_Line();
        }
        continue;
    }
    break;  // only the "@" case leaves the switch
  }

  if (EndPg && !Eof) Complete_Page();
  if (Eof) End_Of_File();
  return 0;
}

void Reset_GPAGE() {
  std::memset(TextLine01, 0, sizeof TextLine01);
  std::memset(TopLine, 0, sizeof TopLine);
  std::memset(Itms, 0, sizeof Itms);
  NbrItms = I = Sav_I = 0;
  std::memset(Programs, 0, sizeof Programs);
  P = 0;
  std::memset(LX, 0, sizeof LX);
  std::memset(LY, 0, sizeof LY);
  LineX = LineY = LineL = EndX = Width = Height = 0;
  EndPg = Eof = 0;
}

}  // namespace velm
