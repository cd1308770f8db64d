// GMRESET: makes the page area ready for page text.
#include "velm/GMRESET.h"

#include "grafic/grafic.h"
#include "velm/GCOLORS.h"

namespace velm {

int16_t Reset_Win(int win) {
  using namespace grafic;
  Set_ViewPort(0, 43, MAXX, MAXY - 25, 1);
  Set_Draw_Color(MainWin_Color);
  if (win != 0) Window(MFill, MainWin_Color);
  TextStyle132(2, 0, 2, UM1, UM2, UM3, UM4);
  return 0;
}

}  // namespace velm
