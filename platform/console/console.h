// The shared console: the screen, the keyboard buffer and the clock of the
// machine, shared by every program of the suite that runs on it.
//
// On a PC the screen and the keyboard belonged to the machine, not to one
// program: the screen saver started by the menu shell drew over the shell's
// screen and left its key waiting for the shell. We rebuild that with one block
// of shared memory. The first program creates it; every program it starts
// through dos::system or dos::spawnlp finds it through the environment
// (PC_CONSOLE) and uses the same screen, keys and clock. Who may attach and
// what a block must hold is the business of block.cpp; a program that may not
// attach, or finds no sound block, creates a fresh console.
//
// Every accessor attaches lazily, so a program never has to call init() first.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console/mouse.h"

namespace console {

inline constexpr int kWidth = 640;    // graphics pixels across
inline constexpr int kHeight = 480;   // graphics pixels down
inline constexpr int kPages = 2;      // graphics pages
inline constexpr int kTextCols = 80;  // text screen columns
inline constexpr int kTextRows = 25;  // text screen rows
inline constexpr int kPageBytes = kWidth * kHeight;

// BIOS video mode numbers.
enum class Mode : uint32_t { Text = 3, Graphics = 0x12 };

// One text cell: a code page 437 character and its attribute (background in
// the high four bits, foreground in the low four).
struct Cell {
  uint8_t ch;
  uint8_t attr;
};

// The standard 16-colour EGA/VGA palette as 0xRRGGBB.
inline constexpr uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// How the console is presented.
enum class Host : uint32_t {
  None = 0,      // not decided yet
  Headless = 1,  // PC_DISPLAY=headless: memory only, snapshots and trace
  Window = 2,    // an SDL2 window, run by the creating process on its own thread
  Terminal = 3,  // sixel images in the terminal, run by the creating process on a thread
};

namespace detail {
// True from the moment this process has attached (or created) its console.
extern std::atomic<bool> g_ready;
// The attach itself, once; init() calls it while g_ready is false.
void attach();
}  // namespace detail

// Attaches to the inherited console or creates one. Idempotent. Every
// accessor runs it first, so the check is inline and the attach out of line.
inline void init() {
  if (!detail::g_ready.load(std::memory_order_acquire)) detail::attach();
}
// True when this process created the console (and so owns its host).
bool is_creator();

// --- presentation -----------------------------------------------------------
// The host presenting the console; decided at creation from PC_DISPLAY (and
// Terminal in place of Window when no window opens and the terminal shows
// sixel images).
Host host();
bool headless();
// Makes sure graphics can be shown: true for headless, or when a window or the
// terminal display is (or can be) opened. False means "Graphics hardware not
// detected".
bool open_display();

// --- screen -----------------------------------------------------------------
Mode mode();
// Switches the video mode. Entering graphics records the mode found before.
void set_mode(Mode m);
// The mode in force before graphics were entered (what closegraph returns to).
Mode mode_before_graphics();
// A graphics page: kHeight rows of kWidth colour numbers (0..15).
std::span<uint8_t> page(int n);
// Sets page n to colour 0, in every program of the console. Memory that
// holds nothing yet is left untouched: a program that never draws on a page
// costs no memory for it.
void clear_page(int n);
int visual_page();
void set_visual_page(int n);
// Tells the host that the screen changed so it presents a new frame.
void changed();
// A counter that changed() moves on: a host presents a frame when it differs
// from the one last presented.
uint64_t generation();
// The 80x25 text screen, row by row.
std::span<Cell> text();
void set_cursor(int col, int row);
int cursor_col();
int cursor_row();
// What the text cells stand for in Unicode, in this process. A cell holds a
// code page 437 byte, as the PC's screen did; text written as Unicode (a
// UTF-8 file in VIEWR) also keeps here the character each cell shows, so that
// a terminal and a text snapshot show it as it is while the PC's glyphs show
// its code page 437 form or a replacement glyph. A cell's entry counts only
// while the cell still holds the byte written with it.
inline constexpr int kCellMarks = 3;              // combining marks kept on one character
inline constexpr char32_t kRightHalf = 0x110000;  // the second cell of a wide character
struct CellText {
  char32_t ch[1 + kCellMarks];  // the character, then its marks (0 ends); ch[0] 0: no entry
  uint8_t glyph;                // the cell byte written with it
};
// The 80x25 entries, row by row, beside text().
std::span<CellText> text_chars();
// The entry of `cell` if it has one that still counts, else null.
const CellText* cell_text(int index, const Cell& cell);
// What cell `index` of `cells` (a whole screen) shows in Unicode: its entry
// when that counts (a wide character's only while both its cells still hold
// it), else the code page 437 character of its byte; empty for the second
// cell of a wide character.
std::u32string cell_chars(std::span<const Cell> cells, int index);
// Writes program output to the text screen as a teletype (CR, LF, BS, tab,
// scrolling) in light grey on black. dos:: console output calls this and also
// writes the bytes to the real standard output.
void text_write(std::string_view bytes);

// --- the console's own terminal ---------------------------------------------
// Without a terminal of its own (or with PC_TEXT=window) the creating program
// runs on a pseudo-terminal of 80x25 whose screen the console keeps and shows
// in text mode (see docs/text-mode.md). True when this program's standard
// input and output are that terminal: what it writes to standard output is
// then what the text screen shows.
bool own_terminal();
// In a child between fork and exec (async-signal-safe): when `own` (what
// own_terminal() said before the fork), gives the command a session of its
// own whose controlling terminal is the console's, so that /dev/tty, Ctrl+C
// and job control work for it.
void adopt_terminal(bool own);

// --- keyboard ---------------------------------------------------------------
// A key word as the BIOS keeps it: scan code in the high byte, character in
// the low byte (0 for an extended key).
using KeyWord = uint16_t;
// Puts a key into the shared buffer (hosts and key sources call this). A full
// buffer drops the key, as the BIOS did.
void push_key(KeyWord k);
// Is a key waiting? Polls the key sources (script, terminal, window). In a
// headless script this may move the virtual clock on (see README).
bool key_waiting();
// The waiting key without taking it.
std::optional<KeyWord> peek_key();
// Waits for a key and takes it (BIOS keyboard service 00h).
KeyWord read_key();
// Waits until a key is waiting or `ms` milliseconds of the console clock have
// passed; true when a key is waiting. Sleeps, never spins.
bool wait_key(int ms);
// A command this program started runs (`own_session`: it leads a session of
// its own, see adopt_terminal) / has ended. An ending signal that comes while
// it runs is passed on to it, and child_ended() then ends this program with
// 128 + N.
void child_started(pid_t pid, bool own_session);
void child_ended();
// Waits for that command to end and gives its wait status (-1 when it cannot
// be waited for). An ending signal that comes meanwhile reaches the command
// and every process it started that still runs.
int wait_child(pid_t pid);
// Gives the terminal back in the state it was found (cooked mode, echo) before
// another program runs on it; key reads take it again when needed.
void release_terminal();
// From inside a SIGTSTP handler: stops this process as Ctrl+Z's default
// action does and returns once it goes on (async-signal-safe).
void stop_process();

// --- mouse ------------------------------------------------------------------
// Beside the key buffer the console keeps a queue of what the mouse did in
// the window (hosts) or in the key script, and where the pointer was last
// seen. Only programs that read the mouse see it: the calls below are theirs.
// A key script's mouse step reaches a program only while it waits or tests
// through them; one that only reads keys lets the step pass unseen, as a
// program that ignores the mouse does in the window.
//
// Puts an event into the queue (hosts call this). A move right after a move
// waiting in the queue takes its place; a full queue drops the event.
void push_mouse(MouseEvent e);
// What is waiting, the key first: one keyboard test, as key_waiting, made
// by a program that reads the mouse too.
enum class Input { None, Key, Mouse };
Input input_waiting();
// The mouse event at the front of the queue, without taking it.
std::optional<MouseEvent> peek_mouse();
// Takes the mouse event at the front of the queue.
std::optional<MouseEvent> take_mouse();
// Forgets the mouse events waiting.
void drop_mouse();
// Where the pointer stood at the last mouse event taken (or forgotten): the
// events waiting start from there. Nothing before it was seen at all.
std::optional<MousePoint> pointer();
// Waits until a key or a mouse event is waiting, or `ms` milliseconds of
// the console clock have passed (negative: for ever); true when one waits.
bool wait_input(int ms);

// --- clock ------------------------------------------------------------------
// Milliseconds of the console clock: virtual when headless, monotonic real
// time otherwise.
int64_t now_ms();
// Milliseconds of the console clock until wall_time() next moves on (1 to
// 1000): a wait that follows the time of day to the second sleeps this long.
int next_second_ms();
// Waits `ms` milliseconds of the console clock (headless: moves it on at once).
void sleep_ms(int64_t ms);
// Calendar time of the console clock (headless: a fixed start, PC_CLOCK, plus
// the virtual clock).
std::time_t wall_time();

// --- trace and snapshots -------------------------------------------------------
// Appends one tab-separated line "kind\tfield\tfield..." to PC_TRACE, if set.
void trace(std::string_view kind, std::initializer_list<std::string_view> fields);
// True when PC_TRACE names a trace file: a caller whose fields cost work to
// build builds them only then.
bool tracing();
// Writes a snapshot of the screen as the user sees it to PC_SNAPSHOTS, if set.
void snapshot();
// Ends the program with `code`: writes the "exit" trace line, and in the
// creating process the last snapshot; restores what the program changed
// (terminal modes, the window).
[[noreturn]] void quit(int code);

}  // namespace console
