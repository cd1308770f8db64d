// The text-window kit: framed windows over the 80x25 text screen that save
// and restore what lies beneath them, text output with attributes, rectangle
// scrolling as the BIOS video service did it, and the BIOS key read.
//
// The kit draws into the shared console's text cells. It shows them either in
// a real terminal (through terminfo; code page 437 as Unicode, the 16 colours
// with bright foregrounds, the screen at the top left of the terminal) or
// headless (the cells only; the console writes text snapshots). Headless when
// PC_DISPLAY=headless or when standard output is not a terminal.
//
// Coordinates: window rows and columns count from the window's interior (0, 0
// is the first cell inside the border); v_sapu and v_sapd take absolute
// screen rows and columns. An attribute is one byte: background in the high
// four bits, foreground in the low four.
#pragma once

#include <cstdint>
#include <span>

#include "platform/console/console.h"

namespace textwin {

inline constexpr int kRows = console::kTextRows;  // 25
inline constexpr int kCols = console::kTextCols;  // 80

// Page values of wn_open: the last two digits select the video page (only
// page 0 exists), the hundreds select the frame.
inline constexpr int kPageFramedExploding = 800;  // double-line border, frame grows from the centre
inline constexpr int kPageBorderless = 1000;      // no border, the interior is the whole rectangle

struct Window;
// A window handle as the kit hands it out; null when a window could not be
// opened. The kit owns the window until wn_close.
using WINDOWPTR = Window*;

// Readies the kit: text mode, and the whole screen and cursor saved for
// wn_exit. Call once, before the first window.
void wn_init();
// Opens a window whose top-left corner (of its border, when it has one) is at
// screen `row`, `col`, with an interior of `width` x `height` cells cleared to
// blanks in `atrib`; the border in `batrib`. What was beneath is saved. Null
// when the window would not fit the 25x80 screen, the page value is unknown,
// or the terminal it is shown in is smaller than 80x25.
WINDOWPTR wn_open(int page, int row, int col, int width, int height, int atrib, int batrib);
// Writes `title` centred on the window's top row (its top border when it has
// one) in `atrib`; a title longer than the window is not written. Returns 0,
// or -1 when nothing was written.
int wn_titla(WINDOWPTR wn, const char* title, int atrib);
// Writes `text` from interior `row`, `col` in the window's attribute, clipped
// at the window's right edge; a row outside the window is not written.
int wn_puts(WINDOWPTR wn, int row, int col, const char* text);
// As wn_puts, in `atrib`; the window's own attribute stays as it was.
int wn_putsa(WINDOWPTR wn, int row, int col, const char* text, int atrib);
// As wn_puts for UTF-8 text: each character in a cell (a wide one in two, a
// combining mark on the character before it), shown as its code page 437
// glyph or the replacement glyph on the PC's screen and as itself in a
// terminal and in text snapshots. Codes below blank show the PC's control
// glyphs; a malformed byte shows the replacement glyph.
int wn_putu(WINDOWPTR wn, int row, int col, const char* text);
// Gives every interior cell `atrib`, characters unchanged; `atrib` becomes
// the window's attribute for later writes.
int wn_natrib(WINDOWPTR wn, int atrib);
// 1: writes are timed to the display's vertical retrace; 0: normal writes.
// Returns the mode in force before.
int wn_dmode(int mode);
// Puts back what wn_open saved and releases the window. Returns 0, -1 for a
// null handle.
int wn_close(WINDOWPTR wn);
// Ends the kit: the screen and cursor as wn_init saved them; the terminal, if
// one was used, as it was before.
void wn_exit();

// BIOS video service 06h: scrolls the screen rectangle up by `lines` (0 clears
// it); freed lines at the bottom become blanks in `atrib`.
void v_sapu(int lines, int top, int left, int bottom, int right, int atrib);
// BIOS video service 07h: the same, scrolling down; freed lines at the top.
void v_sapd(int lines, int top, int left, int bottom, int right, int atrib);
// The attribute byte background * 16 | foreground | blink | intensity.
int v_setatr(int background, int foreground, int blink, int intensity);
// BIOS keyboard service 00h: waits for a key and takes it; the key word (scan
// code in the high byte, character in the low byte).
int v_getch();

// Gives a real terminal back to the shell at once (screen and modes as they
// were) so that a message printed before an error exit can be read. The cells
// are left as they are. Does nothing when headless.
void release_terminal();

// --- inspection (tests and benchmarks) ---------------------------------------
// True when the kit shows its cells in a real terminal.
bool in_terminal();
// Sends whatever changed to the terminal now and waits until it is written.
void flush();

}  // namespace textwin
