// GSTATUS: the status line at the foot of the screen and the framed panels
// that pop-ups and page boxes stand on.
#include "velm/GSTATUS.h"

#include <cstring>

#include "grafic/grafic.h"
#include "velm/GCOLORS.h"

namespace velm {

char StatusLn[kStatusLnSize] = {};

int16_t Set_StatusLine(int x, int Just, int WinColor, int TxtColor) {
  using namespace grafic;
  Set_ViewPort(0, MAXY - 25, MAXX, MAXY - 2, 1);
  TextStyle132(2, 0, 2, 6, 5, 3, 2);
  Set_Draw_Color(TxtColor);
  Window(SFill, WinColor);
  Do_Bdr(7, 0, 3);
  Do_Bdr(1, 0, 2);
  StatusLn[kStatusLnSize - 1] = '\0';
  Do_A_Line(x, 2, TxtColor, Just, StatusLn);
  std::memset(StatusLn, 0, sizeof StatusLn);
  return 0;
}

int16_t Set_Line(int L, int T, int R, int B, int BColor) {
  using namespace grafic;
  Set_ViewPort(L, T, R, B, 1);
  Window(1, BColor);
  Do_Bdr(9, 0, 3);
  Do_3D(2);
  return 0;
}

void Reset_GSTATUS() {
  std::memset(StatusLn, 0, sizeof StatusLn);
}

}  // namespace velm
