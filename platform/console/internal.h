// Pieces of the console core shared by its source files. Internal to
// platform/console.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace console::detail {

// --- terminal key source (terminal.cpp) -----------------------------------------
// True when standard input is a terminal this process may read keys from.
bool terminal_available();
// True once the terminal has hung up; it is then no longer available.
bool terminal_hung_up();
// The next key the terminal typed, if any; puts the terminal in raw mode.
// `wait_ms` is how long to wait for the first byte (-1: no limit); the wait
// also ends when one of `wake` (-1 entries left out) becomes readable.
std::optional<KeyWord> terminal_key(int wait_ms, std::span<const int> wake = {});
// Puts the terminal back as it was found (safe to call at any time).
void terminal_restore();
// Puts the terminal in raw mode now, as the first key read would (so keys
// typed before it are not echoed onto a picture), with the handlers that
// restore it on a signal.
void terminal_take();

// --- the terminal host's mode, seen by every program (console.cpp) -------------
// The mode the terminal display host shows now.
Mode terminal_shown();
void set_terminal_shown(Mode m);

// --- snapshots (snapshot.cpp) ---------------------------------------------------
// Writes the screen to DIR/NNNN.png or DIR/NNNN.txt (+ NNNN.attr.txt) and
// returns the main file's path; empty on failure, with what went wrong in
// `error` and no partial file left. DIR is created (mode 0700) when missing;
// the files are created afresh, never through a link.
std::string write_snapshot(const std::string& dir, unsigned number, std::string& error);

// --- ending signals (console.cpp) --------------------------------------------------
// Catches SIGINT, SIGTERM and SIGHUP where they still have their default
// action: the program ends with 128 + N, after the command it runs and with
// the terminal and the window given back.
void catch_ending_signals();

// --- trace (console.cpp) ---------------------------------------------------------
// Escapes a trace field: backslash, tab, newline and carriage return become
// \\, \t, \n and \r.
std::string trace_escape(std::string_view field);

// The clock start of PC_CLOCK ("YYYY-MM-DD HH:MM:SS", local time); nothing
// when malformed.
std::optional<std::time_t> parse_clock(std::string_view text);

}  // namespace console::detail
