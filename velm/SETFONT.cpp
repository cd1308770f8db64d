// SETFONT: the page-text font, the small font at the page-text size.
#include "velm/SETFONT.h"

#include "grafic/grafic.h"
#include "velm/GCOLORS.h"

namespace velm {

int16_t Set_UserFont() {
  grafic::TextStyle132(2, 0, 2, UM1, UM2, UM3, UM4);
  return 0;
}

}  // namespace velm
