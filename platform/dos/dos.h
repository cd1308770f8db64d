// DOS and BIOS services as the programs of the suite relied on them, rebuilt
// for Linux: environment, path search, DOS text files and raw file handles,
// the command interpreter, the keyboard, delays, the time of day, the DOS
// version, free memory and the run-time library's random numbers.
//
// Disk drives (getdisk, getdfree, biosdisk ...) are in drives.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/mouse.h"

namespace dos {

// --- environment --------------------------------------------------------------
// The value of an environment variable, or nullptr.
const char* getenv(const char* name);
// Adds "NAME=VALUE" to this program's environment, inherited by every program
// it starts. Returns 0, or -1 when the text has no "=".
int putenv(std::string_view assignment);

// --- file names ---------------------------------------------------------------
// Joins a directory and a name as DOS's "%s\NAME" did, with '/'.
std::string join(std::string_view dir, std::string_view name);
// DOS names have no case: where `path` does not exist as written, the first
// entry of its directory that matches case-insensitively is used (component by
// component). Returns `path` unchanged when nothing matches.
std::string dos_name(std::string_view path);
// The run time's searchpath: `name` as given (relative to the current
// directory), then its bare file name in each directory of PATH in order. The
// first existing file wins; its full path is returned.
std::optional<std::string> searchpath(std::string_view name);
// The same search over an explicit PATH value (pure apart from the file checks).
std::optional<std::string> searchpath_in(std::string_view name, std::string_view path_value);
// The program a command names, as the shell finds it: a name holding a '/'
// as written, else the first executable file of that name in the directories
// of PATH (an empty entry is the current directory). Its path, or nothing.
std::optional<std::string> find_program(std::string_view name);

// --- DOS text streams ("rt", "r+t") --------------------------------------------
// A buffered text stream read the DOS way: CR LF reads as LF, a Ctrl-Z byte
// ends the file, tell and seek are byte offsets in the file.
class TextStream {
 public:
  virtual ~TextStream() = default;
  // fgets: at most n-1 characters, stopping after a LF. nullptr at end of file
  // (the buffer is then left as it was).
  virtual char* gets(char* buf, int n) = 0;
  // fgetc: the next character or EOF.
  virtual int getc() = 0;
  virtual int32_t tell() = 0;
  // fseek from the start of the file; -1 when the position is negative.
  virtual int seek(int32_t pos) = 0;
  virtual void rewind() = 0;
  virtual bool eof() const = 0;
};
// Opens `path` (DOS name rules apply) in mode "rt" or "r+t". "r+t" fails on a
// file the user may not write. nullptr on failure.
std::unique_ptr<TextStream> fopen(std::string_view path, std::string_view mode);
// A stream over bytes held in memory, for tests and fuzzing.
std::unique_ptr<TextStream> memopen(std::string bytes);

// --- raw file handles -----------------------------------------------------------
// An open DOS file handle for reading, closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(int fd) : fd_(fd) {}
  Handle(Handle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};
// Opens a file for reading only (DOS name rules apply).
Handle open_read(std::string_view path);
// filelength: the file's length in bytes, -1 on failure.
int64_t filelength(const Handle& h);
// read: up to buf.size() bytes; the count read, -1 on failure.
int64_t read(const Handle& h, std::span<uint8_t> buf);

// --- programs -------------------------------------------------------------------
// Runs a command line through /bin/sh and waits; the shell's exit status (or
// 128 + signal). The child inherits the console and the environment.
int system(const char* command);
// spawnlp in wait mode: `program` found along PATH, `args` passed without a
// shell (args[0] is the program name as the child sees it). The exit status,
// or -1 when the program could not be started.
int spawnlp(const std::string& program, const std::vector<std::string>& args);
// Ends the program with `code` (see console::quit).
[[noreturn]] void exit(int code);

// --- console output ----------------------------------------------------------------
// printf to the text screen (and standard output).
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* fmt, va_list ap);
// Clears the text screen (and the terminal, when there is one).
void clrscr();
// The run time's textmode(LASTMODE): back to the text mode in use before
// graphics.
void textmode_last();
// The screen is in the graphics mode (the BIOS video mode is not text).
bool in_graphics();

// --- keyboard ------------------------------------------------------------------------
// kbhit: a key is waiting (a pushed-back key counts).
int kbhit();
// getch: the next character without echo; an extended key arrives as 0 and
// then its scan code.
int getch();
// ungetch: pushes one character back; the next getch returns it.
int ungetch(int ch);
// Waits until a key is waiting (a pushed-back key counts) or `ms`
// milliseconds of the console clock have passed; 1 when a key is waiting.
// Sleeps, never spins: for a wait that checks something else now and then.
int kbwait(unsigned ms);
// bioskey: cmd 0 waits for and takes a key word, cmd 1 returns the waiting key
// word without taking it (0 when none), cmd 2 the shift flags (always 0).
int bioskey(int cmd);

// --- mouse ---------------------------------------------------------------------------
// The mouse driver's services, over the console's mouse queue: what the
// mouse did in the window (or the key script), in pixels of the 640x480
// screen. Programs that read the mouse use these in place of kbhit and getch.
using console::MouseEvent;
using console::MouseKind;
using console::MousePoint;
// inputhit: what is waiting, the key first: 0 nothing, 1 a key (a pushed-back
// key counts), 2 a mouse event. One keyboard test, as kbhit is.
int inputhit();
// mouse_read: takes the mouse event waiting; nothing when none is.
std::optional<MouseEvent> mouse_read();
// mouse_peek: the mouse event waiting, left in the queue.
std::optional<MouseEvent> mouse_peek();
// mouse_flush: forgets the mouse events waiting, so that what comes next
// answers what the screen shows now.
void mouse_flush();
// mouse_pointer: where the pointer stood at the last mouse event taken or
// forgotten, where the events waiting start from; nothing before it was seen.
std::optional<MousePoint> mouse_pointer();
// input_wait: waits until a key or a mouse event is waiting; `ms` is the
// longest wait in milliseconds of the console clock, negative for ever.
// True when something is waiting.
bool input_wait(int ms);
// getch_or_click: waits for a key or a click and takes it whole (both bytes
// of a cursor or function key); moves and wheel turns meanwhile are taken
// and do nothing. 1 for a key, 2 for a click.
int getch_or_click();

// --- time -----------------------------------------------------------------------
// delay: waits `ms` milliseconds of the console clock.
void delay(unsigned ms);
std::time_t time();
std::tm localtime(std::time_t t);
// Milliseconds until time() next moves on (1 to 1000): a wait that follows
// the time of day to the second sleeps this long.
int next_second_ms();
// The standard 25-character date-and-time text: "Sun Sep 16 01:03:52 1973\n".
std::string asctime(const std::tm& t);

// --- machine ------------------------------------------------------------------------
inline constexpr int kDosMajor = 6;  // the DOS version we claim
inline constexpr int kDosMinor = 22;
// farcoreleft: free memory in bytes (what the kernel reports available; a
// headless console takes PC_FREEMEM instead when it is set).
uint64_t farcoreleft();

// --- random numbers -----------------------------------------------------------------
// The run-time library's rand: state starts at 1, state = state * 22695477 + 1
// (mod 2^32), result bits 16..30 of the new state. Never seeded.
int rand();
// Restarts the generator from state 1 (for tests).
void srand_reset();
// Forgets what a program left in these services: a pushed-back character, an
// announced scan code, the generator's state. For a process that runs
// program after program in itself.
void reset_program_state();
// R(k) = rand() * k / 32768, product in 32 bits, truncated toward zero.
int32_t R(int32_t k);

}  // namespace dos
