// The hosts that present the shared console, as seen by the console core.
// Internal to platform/console.
#pragma once

#include <cstdint>
#include <span>

namespace console::detail {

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

// The page as 0xAARRGGBB pixels in the standard palette (what the window
// presents); `out` holds kPageBytes pixels.
void page_to_rgba(std::span<const uint8_t> page, std::span<uint32_t> out);

// Drops this process's attachment to the console (and PC_CONSOLE), so that
// the next access attaches or creates afresh. For tests.
void reset();

}  // namespace console::detail
