// The hosts that present the shared console, as seen by the console core.
// Internal to platform/console.
#pragma once

namespace console::detail {

// Starts the SDL2 window host on a thread of this process; false when no
// display can be opened. Called once, by the process that created the console.
bool start_window_host();
// Stops the window host (closes the window). Safe when none runs.
void stop_window_host();

// Drops this process's attachment to the console (and PC_CONSOLE), so that
// the next access attaches or creates afresh. For tests.
void reset();

}  // namespace console::detail
