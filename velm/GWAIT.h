// GWAIT: the key wait of the main loop. Turns a key into one of the shell's
// key codes, runs the idle check while waiting and shows the about box.
#pragma once

#include <cstdint>

namespace velm {

extern const char huh[56];  // the invalid-key message

// The key codes Wait4_User returns and Keys acts on: an extended key's scan
// code (Left gives Up's, Right Down's), 28 for Enter, -1 for Esc.
namespace keycode {
inline constexpr int16_t kEsc = -1;
inline constexpr int16_t kEnter = 28;
inline constexpr int16_t kF1 = 59;
inline constexpr int16_t kF2 = 60;
inline constexpr int16_t kF3 = 61;  // the key wait has shown the about box
inline constexpr int16_t kF4 = 62;
inline constexpr int16_t kHome = 71;
inline constexpr int16_t kUp = 72;
inline constexpr int16_t kPgUp = 73;
inline constexpr int16_t kEnd = 79;
inline constexpr int16_t kDown = 80;
inline constexpr int16_t kPgDn = 81;
}  // namespace keycode

// The codes of the mouse, beside the keys': a click frames entry `Clicked`
// as Up and Down frame theirs; a double click frames it and runs it as Enter.
inline constexpr int16_t Click_Code = 1001;
inline constexpr int16_t DClick_Code = 1002;
extern int16_t Clicked;  // Itms index of the entry clicked last

// Waits for a supported key and returns its code (keycode above). The mouse:
// a click on the framed entry gives kEnter, on another entry Click_Code, a
// double click on another entry DClick_Code; the wheel gives kUp and kDown.
// Movement and clicks beside the entries only restart the idle count.
int16_t Wait4_User();

// Waits for a key or a click and takes all of it: both bytes of a cursor or
// function key, so that its scan code does not reach the next key wait as a
// key. Clicks made before it waits are not taken for an answer.
void Take_Key();

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_GWAIT();

}  // namespace velm
