// DWAIT: the viewer's key wait.
#pragma once

namespace viewr {

// The key codes Wait4_User returns: an extended key's scan code (Left gives
// Up's, Right Down's), 28 for Enter, 27 for Esc.
namespace keycode {
inline constexpr int kEsc = 27;
inline constexpr int kEnter = 28;
inline constexpr int kF1 = 59;
inline constexpr int kF2 = 60;
inline constexpr int kF3 = 61;
inline constexpr int kF4 = 62;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
}  // namespace keycode

// Waits for a key and returns its code (keycode above). Any other key is
// ignored and the wait goes on.
int Wait4_User();

}  // namespace viewr
