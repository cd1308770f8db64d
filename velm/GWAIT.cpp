// GWAIT: every key the shell acts on passes through here. A key becomes one of
// the shell's key codes; while the first key of a call is awaited the idle
// timer runs; F3 shows the about box; any other key is answered with a message.
#include "velm/GWAIT.h"

#include <cstdio>
#include <cstring>

#include "grafic/grafic.h"
#include "platform/dos/dos.h"
#include "velm/DO_POPUP.h"
#include "velm/GCLOCK.h"
#include "velm/GCOLORS.h"
#include "velm/GMRESET.h"
#include "velm/GPAGE.h"
#include "velm/GSTATUS.h"
#include "velm/VELM.h"

namespace velm {

const char huh[56] = " Invalid KEY Pressed -- Use <F1> to see supported keys.";

namespace {

// What a key of the table does before its code is returned.
enum class Before { Nothing, ClearPage, About };

struct KeyRow {
  const char* scan;  // the scan code as decimal text
  int16_t code;      // the code returned
  Before before;
};

// Compared in this order; the first match wins.
constexpr KeyRow kKeys[] = {
    {"72", keycode::kUp, Before::Nothing},      // Up
    {"73", keycode::kPgUp, Before::ClearPage},  // PgUp
    {"75", keycode::kUp, Before::Nothing},      // Left
    {"77", keycode::kDown, Before::Nothing},    // Right
    {"80", keycode::kDown, Before::Nothing},    // Down
    {"81", keycode::kPgDn, Before::ClearPage},  // PgDn
    {"71", keycode::kHome, Before::ClearPage},  // Home
    {"79", keycode::kEnd, Before::ClearPage},   // End
    {"60", keycode::kF2, Before::Nothing},      // F2
    {"62", keycode::kF4, Before::Nothing},      // F4
    {"59", keycode::kF1, Before::Nothing},      // F1
    {"61", keycode::kF3, Before::About},        // F3
};

// The about box: name, version and credit, until a key is pressed.
void About_Box() {
  std::snprintf(StatusLn, sizeof StatusLn, "%s - %s %s %s", progname, Version, Ver, Author);
  Do_PopUp2(1, 140, 50, 520, 110);
  grafic::Do_A_Line(35, 12, 15, 0, StatusLn);
  grafic::Do_A_Line(62, 27, 15, 0, "Interactive Menu/Help Application");
  grafic::Do_A_Line(142, 44, 15, 0, "Press a Key");
  Set_StatusLine(grafic::MAXX / 2, 1, StatWin_Color, StatTxt_Color);
  // The key that closes the box does nothing else.
  Take_Key();
  Do_PopUp2(0);
}

// Movement at the front of the mouse queue is activity and nothing more:
// taken, it starts the idle count afresh. True when something else waits.
bool Past_Movement() {
  while (const auto e = dos::mouse_peek()) {
    if (e->kind != dos::MouseKind::Move) return true;
    dos::mouse_read();
    time_in = 0;
  }
  return dos::kbhit() != 0;
}

// Idle checks until a key, a click or a wheel turn is waiting. The check
// counts whole seconds of the time of day, so between checks the wait sleeps
// until something comes or the time of day moves on to the next second.
void Idle_Wait() {
  bool again = false;
  for (;;) {
    TimeOfDay(ScrSav);
    // After the saver the next idle period begins at the next check: at once
    // (once only: at midnight the second of the day is 0 too). So it does
    // after movement.
    again = time_in == 0 && !again;
    if (dos::input_wait(again ? 0 : dos::next_second_ms()) && Past_Movement()) return;
  }
}

// The code of what the mouse did, or 0 when it does nothing in the menu.
int16_t Mouse_Code(const dos::MouseEvent& e) {
  switch (e.kind) {
    case dos::MouseKind::WheelUp:
      return keycode::kUp;
    case dos::MouseKind::WheelDown:
      return keycode::kDown;
    case dos::MouseKind::Click:
    case dos::MouseKind::DoubleClick: {
      const int at = Entry_At(e.at.x, e.at.y);
      if (at < 0) return 0;
      if (at == I && Frame_Shown) return keycode::kEnter;  // the framed entry runs
      Clicked = static_cast<int16_t>(at);
      return e.kind == dos::MouseKind::Click ? Click_Code : DClick_Code;
    }
    default:
      return 0;
  }
}

}  // namespace

int16_t Clicked = 0;

void Take_Key() {
  dos::mouse_flush();
  dos::getch_or_click();
}

int16_t Wait4_User() {
  bool idle = TmFg == 1 && ScrSav > 0;
  char Buffer[12] = {};
  char Key[12] = {};  // the scan code of the last extended key of this call
  for (;;) {
    if (idle) Idle_Wait();
    dos::input_wait(-1);
    const int what = dos::inputhit();
    if (what == 0) continue;
    if (what == 2) {
      const auto e = dos::mouse_read();
      time_in = 0;  // activity, as a key is
      if (!e) continue;
      if (const int16_t code = Mouse_Code(*e)) return code;
      continue;  // nothing to do: the wait goes on, the idle check with it
    }
    const int ch = dos::getch();
    dos::ungetch(ch);
    Buffer[0] = static_cast<char>(dos::getch());
    time_in = 0;  // the next idle period begins at the next check
    if (Buffer[0] == 27) return keycode::kEsc;
    if (Buffer[0] == 13) return keycode::kEnter;
    if (Buffer[0] == 0 && dos::kbhit()) {
      const unsigned scan = static_cast<unsigned>(dos::getch()) & 0xFFu;
      std::snprintf(Key, sizeof Key, "%u", scan);
    }
    for (const KeyRow& row : kKeys) {
      if (std::strcmp(Key, row.scan) != 0) continue;
      if (row.before == Before::ClearPage) Reset_Win(1);
      if (row.before == Before::About) About_Box();
      return row.code;
    }
    std::snprintf(StatusLn, sizeof StatusLn, "%s", huh);
    Do_PopUp(2000, 95, 240, StatusLn);
    idle = false;  // until a key of the table has been returned
  }
}

void Reset_GWAIT() {
  Clicked = 0;
}

}  // namespace velm
