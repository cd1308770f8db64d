// DO_POPUP: message boxes laid over the screen. Each puts back exactly what
// was under it.
#include "velm/DO_POPUP.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "grafic/grafic.h"
#include "platform/console/unicode.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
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

PopUpBox PopUp_Box(int SX, int SY, std::string_view User_Txt, int maxx, int maxy, bool utf8) {
  // A box that fits is left exactly as placed.
  SX = std::clamp(SX, 0, std::max(maxx - kMargin, 0));
  SY = std::clamp(SY, 0, std::max(maxy - kBoxH, 0));
  const int fits = std::max((maxx - SX - kMargin) / kCharW, 0);
  std::string text(User_Txt.substr(0, std::min<std::size_t>(User_Txt.size(), fits)));
  int chars = static_cast<int>(text.size());
  if (utf8) {
    // Whole characters, as many as fit; a mark stays with its letter.
    std::size_t end = 0;
    chars = 0;
    for (std::size_t i = 0; i < User_Txt.size();) {
      const std::size_t len = console::utf8_at(User_Txt, i).len;
      const int n = static_cast<int>(console::utf8_drawn_length(User_Txt.substr(0, i + len)));
      if (n > fits) break;
      i += len;
      end = i;
      chars = n;
    }
    text = std::string(User_Txt.substr(0, end));
  }
  const int width = kCharW * chars + kMargin;
  return {static_cast<int16_t>(SX), static_cast<int16_t>(SY), static_cast<int16_t>(SX + width),
          static_cast<int16_t>(SY + kBoxH), std::move(text)};
}

int16_t Do_PopUp(unsigned Delay, int SX, int SY, const char* User_Txt) {
  using namespace grafic;
  Whole_Screen();
  ScreenBuf buf;
  save_screen(buf);
  const PopUpBox box = PopUp_Box(SX, SY, User_Txt ? User_Txt : "", GetMax_X(), GetMax_Y(),
                                 graph::gettextencoding() == graph::UTF8_TEXT);
  Set_Line(box.L, box.T, box.R, box.B, 1);
  TextStyle132(0, 0, 2, 1, 1, 1, 1);
  Do_A_Line(8, 12, 15, 0, box.text.c_str());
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

void Reset_DO_POPUP() {
  for (auto& block : popptr) block.reset();
  popup_open = false;
}

}  // namespace velm
