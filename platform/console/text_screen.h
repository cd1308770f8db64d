// The text screen of the console's own terminal: a pseudo-terminal of 80x25
// whose screen a terminal emulator (libvterm) keeps, copied into the console's
// text cells, so that the window (or a text snapshot) shows in text mode what
// the programs and the commands they start write, as the PC's screen did.
// Internal to platform/console; the creating process owns it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/console/console.h"

namespace console::detail {

inline constexpr int kTextPixelsX = kTextCols * 8;   // 640
inline constexpr int kTextPixelsY = kTextRows * 16;  // 400

// What PC_TEXT asks for: "window" the console's own terminal, "terminal" the
// terminal the program was started on; unset decides by itself (own terminal
// when standard input is no terminal and a window is shown). Any other value
// ends the program with a message (exit code 2).
enum class TextWish { Auto, Window, Terminal };
TextWish text_wish();

// At the creation of the console: opens the own terminal when PC_TEXT=window
// (for the window host, the window is opened too).
void text_screen_at_creation();
// The window host has just opened its window: opens the own terminal when
// nothing asked otherwise and standard input is no terminal.
void text_screen_window_opened();
// True when this process keeps the own terminal open.
bool text_screen_active();
// Waits (a bounded real time) until the programs' output has stopped coming
// and the text cells show all of it. Returns at once without an own terminal.
void text_screen_settle();
// Types a key word into the own terminal as a terminal's keyboard sends it
// (arrows and function keys as escape sequences). False, and nothing typed,
// unless the own terminal is open and the console is in text mode.
bool text_screen_type(KeyWord k);
// Stops the terminal's threads and gives the program its own standard input,
// output and error back. When `code` is not 0, the last text screen is
// written to that standard error so a failure message shown only in the window
// is not lost. Safe to call at any time, more than once.
void text_screen_close(int code);

// The text cells and cursor drawn in 8x16 glyphs: kTextPixelsX x kTextPixelsY
// pixels of 0xAARRGGBB. `cursor_phase` is the blink phase (true: drawn).
void text_screen_frame(std::span<uint32_t> out, bool cursor_phase);

// True when the own terminal is open and shows its cursor (which blinks).
bool text_screen_cursor_shown();

// The text screen as the user sees it: the own terminal's screen while it is
// open, the console's text cells otherwise.
std::vector<Cell> shown_text();

// The code page 437 byte that shows a Unicode character ('?' when none does).
uint8_t unicode_to_cp437(char32_t c);
// The 16 rows of a character's 8x16 glyph, top row first, bit 7 leftmost.
std::span<const uint8_t, 16> vga16_glyph(uint8_t ch);

// --- from the console core (console.cpp) ------------------------------------
// One step of the key script for the own terminal: a pause moves on (the
// headless clock jumps to its end), a key is handed to `type` and counts as
// typed. 1 when a step was taken, 0 when a pause is not over yet, -1 when
// there is no script or it is used up. Takes the console's lock.
int type_script_step(void (*type)(KeyWord));
// True when the script's keys go to the own terminal rather than the key
// buffer: in a program started by the creator, reading the own terminal, in
// text mode.
bool script_typed_into_terminal();
// How many such programs wait for a key on the own terminal right now.
int terminal_waiters();
// True when the run has a key script and it is used up.
bool script_finished();
// True when the run's keys come from a script (one that is empty or used up
// too).
bool script_set();
// How many times graphics mode was entered, by any program of the run.
uint32_t graphics_entries();

// --- from the terminal key source (terminal.cpp) ------------------------------
// Standard input was replaced: look again whether it is a terminal.
void terminal_changed();

}  // namespace console::detail
