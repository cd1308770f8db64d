// The real-terminal view of the text screen, as seen by the rest of the kit.
// Internal to platform/textwin; only term.cpp includes curses.
#pragma once

#include <mutex>

namespace textwin::term {

// Held by every kit operation while it changes the cells, and by the terminal
// view while it copies them, so that the view never sends half an operation.
std::mutex& cells_mutex();

// True when the screen should be shown in a terminal: standard output is a
// terminal and the console is not headless.
bool wanted();
// True when the terminal has at least 80 columns and 25 rows.
bool fits();
// Takes over the terminal (alternate screen, colours, no echo) and starts the
// view. False when the terminal cannot be used. Idempotent.
bool start();
bool running();
// The cells changed: the view sends the changes shortly.
void touch();
// Sends the changes now and returns once they are written.
void flush();
// Sends the last changes and gives the terminal back as it was. Idempotent.
void stop();
// Gives the terminal back at once without a last update.
void release();

}  // namespace textwin::term
