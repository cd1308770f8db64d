// DO_POPUP: message boxes laid over the screen. Each puts back exactly what
// was under it.
#include "velm/DO_POPUP.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "grafic/grafic.h"
#include "platform/dos/dos.h"
#include "velm/GSTATUS.h"

namespace velm {

namespace {

constexpr int kCharW = 8;    // the bitmap font's character width
constexpr int kMargin = 16;  // 8 pixels of panel on each side of the text
constexpr int kBoxH = 32;    // the box's height

grafic::ScreenBuf popptr;  // the screen under the one open Do_PopUp2 panel
bool popup_open = false;

void Whole_Screen() {
  grafic::Set_ViewPort(0, 0, grafic::GetMax_X(), grafic::GetMax_Y(), 1);
}

}  // namespace

int16_t Do_PopUp(unsigned Delay, int SX, int SY, const char* User_Txt) {
  using namespace grafic;
  Whole_Screen();
  ScreenBuf buf;
  save_screen(buf);
  // A box that would pass the screen's right or bottom edge is kept inside
  // the screen, its text cut to what fits; a box that fits is left as placed.
  const int maxx = GetMax_X();
  const int maxy = GetMax_Y();
  std::string text = User_Txt ? User_Txt : "";
  SX = std::clamp(SX, 0, maxx - kMargin);
  SY = std::clamp(SY, 0, maxy - kBoxH);
  const int fits = (maxx - SX - kMargin) / kCharW;
  if (static_cast<int>(text.size()) > fits) text.resize(std::max(fits, 0));
  Set_Line(SX, SY, SX + kCharW * static_cast<int>(text.size()) + kMargin, SY + kBoxH, 1);
  TextStyle132(0, 0, 2, 1, 1, 1, 1);
  Do_A_Line(8, 12, 15, 0, text.c_str());
  Whole_Screen();
  dos::delay(Delay);
  restore_screen(buf);
  return 0;
}

int16_t Do_PopUp2(int func, int SX, int SY, int EX, int EY) {
  using namespace grafic;
  Whole_Screen();
  if (func != 0) {
    // One panel at a time: a second open first puts back the first one's screen.
    if (popup_open) restore_screen(popptr);
    save_screen(popptr);
    popup_open = true;
    Set_Line(SX, SY, EX, EY, 1);
    TextStyle132(0, 0, 2, 1, 1, 1, 1);
  } else if (popup_open) {
    restore_screen(popptr);
    popup_open = false;
  }
  return 0;
}

}  // namespace velm
