// VELM: the menu shell's start-up, main loop and key commands, and the small
// page operations (title bar, selection frame, line reads, status prompt).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console/unicode.h"
#include "platform/dos/dos.h"

namespace velm {

// --- program identity and start-up state ----------------------------------------
extern const char progname[6];      // " VELM"
extern const char Version[8];       // "Version"
extern const char Ver[5];           // "1.00"
extern const char Author[19];       // credit text, at most 18 characters
extern uint64_t Mem;                // free memory in bytes, measured at start-up
extern const char* Already_Loaded;  // value of VELM, or nullptr
extern const char* VelmEnv;         // value of VELMDIR, or nullptr
extern const char IMLoaded[7];      // "VELM=1"
extern char Fil2Use[80];            // "%s\VELM.MNU" from VELMDIR
extern std::string path;            // full path of the menu file, later of the help file
extern std::unique_ptr<dos::TextStream> TextFil;  // the menu file, open for the whole run
extern int16_t useini;         // 0: the menu file is indexed and shown; 1: the help file
extern int16_t g;              // the key code the input wait returned last
extern const char velmini[9];  // "VELM.INI"

// --- key commands --------------------------------------------------------------
extern std::unique_ptr<dos::TextStream> INI;  // the help file while it is open
extern const char Txt[5];                     // "TEXT"
extern char Program[82];                      // the command being run, at most 81 characters
extern char String2Find[81];                  // the help title sought, upper case
extern char Fstring[81];                      // start of a help title line being compared
extern char Wka[102];                         // the help line being examined
extern char LastPg[102];                      // the title line of the help file's last page

// VELM's entry: start-up checks, menu index, graphics, first page, key loop.
int main(int argc, char** argv);
// Puts the state of every module of VELM and of its graphics toolkit back as
// main finds it, releasing what a run left open: for a process that runs
// VELM run after run in itself (the fuzzer). The listener stays.
void Reset_State();

// Whether the menu or help file at `p` is a regular file; anything else (a
// device, a pipe, a directory) counts as missing.
bool regular_file(const std::string& p);

// Acts on one key code of the input wait. Returns 0.
int Keys(int g);
// Runs the selected entry's command in text mode and comes back. Returns 0.
int Load_Prog();
// The PATH for the menu's commands: `path` (nullptr when PATH is unset: the
// system's default) with `own_dir`, VELM's own directory, added at the end.
// Empty when `path` names that directory already.
std::string Commands_Path(const char* path, const std::string& own_dir);
// "<": back to the menu file; other text: help title to look up; nullptr or
// empty text: ask the user for one. Returns 0.
int FindData(const char* subject);
// With the help file indexed: remembers its last page's title line. Returns 0.
int Sav_EndFil();
// Leaves VELM with exit code 0.
[[noreturn]] void User_Xit();

// --- what the page reader meets ----------------------------------------------------
// The menu checker reads a menu through the same procedures as the shell and
// listens here for what they met; the shell itself sets no listener.
enum class Seen {
  Line,                // c_get read a line: value its file position, text the line
  Title,               // the title bar was drawn: text the title
  Entry,               // an entry was drawn and stored: value its Itms index, text its text
  Entry_Dropped,       // an entry line past the entry table: text the line
  Free_Text,           // a "$" line was drawn: text its text
  Command,             // a command was stored: value its length, text the command
  Command_Dropped,     // a command did not fit the command store: text the command
  Color_Unknown,       // a colour name matched no colour: value the fallback, text the name
  Size_Unknown,        // a page text size outside the table: value the size asked for
  Title_Size_Unknown,  // a title size outside the table: value the size asked for
  Timeout,             // a "timeout=" line was taken: text the setting
  Too_Many_Pages,      // the menu file has more pages than the index holds
  No_Title,            // no title line is left in the file
};
extern void (*Listener)(Seen what, int32_t value, const char* text);
inline void Tell(Seen what, int32_t value = 0, const char* text = "") {
  if (Listener) Listener(what, value, text);
}

inline constexpr int kProgramMax = 81;  // characters of a command that can be run

// --- text encodings ---------------------------------------------------------------
// Makes the graphics device read the text drawn next as `code` (a menu or
// help file's encoding, decided when the file is indexed).
void Use_Code(console::TextCode code);
// The characters a text in `code` shows: its bytes, or its UTF-8 letters.
std::size_t Text_Length(const char* text, console::TextCode code);

// --- small page operations -----------------------------------------------------------
// Redraws the page at the current file position. Returns 0.
int Viewr_Page();
// Takes the title line and draws the title bar; -1 when no title exists.
int Get_Title();
// Title bar with TopLine, page font, cleared page area. Returns 0.
int DO_Win();
// The empty title bar with its borders. Returns 0.
int Set_TopLine();
// Frames entry `Itm` (an Itms index) in `Color`; makes I = Itm. Returns 0.
int Do_Hilite(int Itm, int Color);
// True while entry I's frame is on the page: from the frame a completed page
// draws, or a move draws, until the next page is read.
extern bool Frame_Shown;
// The entry whose frame, as Do_Hilite draws it in the page area, holds the
// screen point (x, y): its Itms index, or -1. The framed entry comes first
// where frames overlap, then the entries in their order. Selects the entry
// font.
int Entry_At(int x, int y);
// The frame of entry `Itm` in the page area, without drawing it: sets I,
// LineX, LineY, LineL, Width, Height and EndX; the frame runs from (LineX,
// LineY) to (EndX, LineY + Height + 4).
void Frame_Of(int Itm);
// Fills the page-area rectangle (SX,SY)-(EX,EY), grown one pixel upward and
// clipped to the page area, with pattern `Style` in `Color`. Returns 0.
int Clr_A_Spot(int SX, int SY, int EX, int EY, int Style, int Color);
// Reads one line of at most Sz-1 characters from the page source; -1 at end of
// file, else the line's length.
int c_get(char* Wk, int Sz);
// The page's normal status line. Returns 0.
int Viewr_More();

}  // namespace velm
