// What the console's source files offer one another, grouped by the file
// that holds it. Internal to platform/console (the tests reach in too); the
// layout of the shared block is block.h's.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace console::detail {

// --- the console core (console.cpp) -------------------------------------------

// Drops this process's attachment to the console (and PC_CONSOLE), so that
// the next access attaches or creates afresh. For tests.
void reset();

// For a process that runs program after program in itself (the fuzzer).
// quit() hands its code to the handler once the console is let go, in place
// of ending the process; the handler must not return (it unwinds to the
// caller of the program). nullptr: quit() exits.
using QuitHandler = void (*)(int code);
void set_quit_handler(QuitHandler handler);
// While on, reset() keeps this process's own block and the next console it
// creates takes it, cleared: the pages a run drew on stay mapped.
void keep_blocks(bool keep);

// Catches SIGINT, SIGTERM and SIGHUP where they still have their default
// action: the program ends with 128 + N, after the command it runs and with
// the terminal and the window given back.
void catch_ending_signals();

// A process as /proc/PID/stat shows it.
struct ProcessStat {
  pid_t pid, ppid, pgrp;
  char state;         // R running, S sleeping, T stopped, Z zombie ...
  unsigned long tty;  // the controlling terminal's device number, 0 for none
};
// Every process /proc lists now (those it cannot read left out).
std::vector<ProcessStat> process_table();

// The window's display has gone (its X server ended or the connection
// broke), told on the window host's thread: the program ends as on a hang-up,
// 128 + SIGHUP, through the ending-signal path, which wakes the main thread
// or ends a command it runs first.
void display_hung_up();
// Whether that happened.
bool window_display_lost();

// The mode the terminal display host shows now, seen by every program.
Mode terminal_shown();
void set_terminal_shown(Mode m);

// Escapes a trace field: backslash, tab, newline and carriage return become
// \\, \t, \n and \r.
std::string trace_escape(std::string_view field);

// The clock start of PC_CLOCK ("YYYY-MM-DD HH:MM:SS", local time); nothing
// when malformed.
std::optional<std::time_t> parse_clock(std::string_view text);

// The real sleeps this process's key waits took (each ends with a key, the
// deadline or the next thing the wait must look at).
uint64_t key_wait_sleeps();

// For the window host: the descriptor that becomes readable when the screen
// changes after host_asleep() (-1: none; the host then looks by itself).
int host_change_fd();
// The host is about to sleep: the next change of the screen, by any program
// of the run, makes the descriptor readable.
void host_asleep();
// Makes the descriptor readable now (the host is asked to stop).
void host_wake();

// For the own terminal: one step of the key script. A pause moves on (the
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

// --- the terminal as a keyboard (terminal.cpp) ---------------------------------

// True when standard input is a terminal this process may read keys from.
bool terminal_available();
// True once the terminal has hung up; it is then no longer available.
bool terminal_hung_up();
// The next key the terminal typed, if any; puts the terminal in raw mode.
// `wait_ms` is how long to wait for the first byte (-1: no limit); the wait
// also ends when one of `wake` (-1 entries left out) becomes readable.
std::optional<KeyWord> terminal_key(int wait_ms, std::span<const int> wake = {});
// Puts the terminal back as it was found (async-signal-safe; at any time).
void terminal_restore();
// Puts the terminal in raw mode now, as the first key read would (so keys
// typed before it are not echoed onto a picture), with the handlers that
// restore it on a signal.
void terminal_take();
// Standard input was replaced: look again whether it is a terminal.
void terminal_changed();

// --- snapshots (snapshot.cpp) ---------------------------------------------------

// Writes the screen to DIR/NNNN.png or DIR/NNNN.txt (+ NNNN.attr.txt) and
// returns the main file's path; empty on failure, with what went wrong in
// `error` and no partial file left. DIR is created (mode 0700) when missing;
// the files are created afresh, never through a link.
std::string write_snapshot(const std::string& dir, unsigned number, std::string& error);

// --- the window host (window_host.cpp) ------------------------------------------

// Starts the SDL2 window host on a thread of this process; false when no
// display can be opened. Called once, by the process that created the console.
bool start_window_host();
// Stops the window host (closes the window). Safe when none runs.
void stop_window_host();

// What the window host has done since it started: the times it woke (for an
// event, a change of the screen, a frame's or the cursor's time) and the
// frames it presented. Zero when none runs.
struct HostCounts {
  uint64_t wakeups = 0;
  uint64_t frames = 0;
  uint64_t generation = 0;  // generation() as the last frame showed it
};
HostCounts window_host_counts();

// The page as 0xAARRGGBB pixels in the standard palette (what the window
// presents); `out` holds kPageBytes pixels.
void page_to_rgba(std::span<const uint8_t> page, std::span<uint32_t> out);

// --- the terminal display (sixel_host.cpp) ------------------------------------------

// Starts the terminal host (sixel images on standard output) on a thread of
// this process. `asked` (PC_DISPLAY=terminal): whatever the terminal says it
// shows; otherwise only when it announces sixel graphics, and a hint naming
// PC_DISPLAY when it does not. False, with a message, when it cannot start.
bool start_terminal_host(bool asked);
// Stops the terminal host and gives the terminal its normal screen back.
// Safe when none runs.
void stop_terminal_host();
// The console's mode changed: returns once the terminal shows it (in the
// creator at once; in another program after the creator's host followed,
// within a bounded time).
void terminal_host_follow_mode();
// Gives the terminal its normal screen and cursor back at once
// (async-signal-safe; for the signal handlers).
void terminal_host_restore_now();
// Job control (async-signal-safe): Ctrl+Z gives the shell the normal screen
// and nothing more is drawn; once continued the whole picture comes again.
void terminal_host_stop();
void terminal_host_continue();

// --- the console's own terminal (text_screen.cpp) -------------------------------
// A pseudo-terminal of 80x25 whose screen a terminal emulator (libvterm)
// keeps, copied into the console's text cells, so that the window (or a text
// snapshot) shows in text mode what the programs and the commands they start
// write, as the PC's screen did. The creating process owns it.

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

}  // namespace console::detail
