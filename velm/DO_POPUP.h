// DO_POPUP: message boxes laid over the screen; what was under them is put back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velm {

// Shows User_Txt in a box with its top left corner at (SX, SY) for Delay ms,
// then restores the screen.
int16_t Do_PopUp(unsigned Delay, int SX, int SY, const char* User_Txt);
// The box Do_PopUp draws for User_Txt at (SX, SY): 8 pixels of panel on each
// side of the text, 32 pixels high. A box that would pass the screen's right or
// bottom edge is moved inside it and its text cut to what fits.
struct PopUpBox {
  int16_t L, T, R, B;
  std::string text;
};
// UTF-8 text (`utf8`) counts and is cut by characters.
PopUpBox PopUp_Box(int SX, int SY, std::string_view User_Txt, int maxx, int maxy,
                   bool utf8 = false);

// func != 0: saves the screen and opens a panel (SX, SY)-(EX, EY) as the drawing
// area; func 0: closes it and restores the screen.
int16_t Do_PopUp2(int func, int SX = 0, int SY = 0, int EX = 0, int EY = 0);

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_DO_POPUP();

}  // namespace velm
