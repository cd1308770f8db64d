// DO_POPUP: message boxes laid over the screen; what was under them is put back.
#pragma once

#include <cstdint>

namespace velm {

// Shows User_Txt in a box with its top left corner at (SX, SY) for Delay ms,
// then restores the screen.
int16_t Do_PopUp(unsigned Delay, int SX, int SY, const char* User_Txt);
// func != 0: saves the screen and opens a panel (SX, SY)-(EX, EY) as the drawing
// area; func 0: closes it and restores the screen.
int16_t Do_PopUp2(int func, int SX = 0, int SY = 0, int EX = 0, int EY = 0);

}  // namespace velm
