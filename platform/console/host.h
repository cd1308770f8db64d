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

// The page as 0xAARRGGBB pixels in the standard palette (what the window
// presents); `out` holds kPageBytes pixels.
void page_to_rgba(std::span<const uint8_t> page, std::span<uint32_t> out);

// Drops this process's attachment to the console (and PC_CONSOLE), so that
// the next access attaches or creates afresh. For tests.
void reset();

}  // namespace console::detail
