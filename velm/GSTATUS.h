// GSTATUS: the status line at the foot of the screen and the framed panels
// that pop-ups and page boxes stand on.
#pragma once

#include <cstdint>

namespace velm {

inline constexpr int kStatusLnSize = 100;

extern char StatusLn[kStatusLnSize];  // the one message buffer of the status line and pop-ups

// Draws StatusLn on the status line (at x, centred on x when Just is 1), then empties it.
int16_t Set_StatusLine(int x, int Just, int WinColor, int TxtColor);
// A framed, bevelled panel on the screen rectangle (L, T)-(R, B); the viewport stays on it.
int16_t Set_Line(int L, int T, int R, int B, int BColor);

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_GSTATUS();

}  // namespace velm
