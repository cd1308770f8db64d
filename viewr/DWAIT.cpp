// DWAIT: the viewer's key wait. Reads a key through the run time's keyboard
// calls and turns it into one of the few codes the viewer acts on.
#include "viewr/DWAIT.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"

namespace viewr {

namespace {

constexpr int kKeySz = 12;  // size of the key texts

// Scan codes of the extended keys the viewer knows, as text, in the order they
// are tried, with the code returned for each.
struct KeyCode {
  const char* text;
  int code;
};
constexpr KeyCode kKeys[] = {
    {"72", keycode::kUp},    // Up
    {"73", keycode::kPgUp},  // PgUp
    {"75", keycode::kUp},    // Left
    {"77", keycode::kDown},  // Right
    {"80", keycode::kDown},  // Down
    {"81", keycode::kPgDn},  // PgDn
    {"71", keycode::kHome},  // Home
    {"79", keycode::kEnd},   // End
    {"59", keycode::kF1},    // F1
    {"60", keycode::kF2},    // F2
    {"61", keycode::kF3},    // F3
    {"62", keycode::kF4},    // F4
};

}  // namespace

int Wait4_User() {
  char ch;                   // the key first read
  char Buffer[kKeySz] = {};  // the key read for the decision, then a scan code
  char Key[kKeySz] = {};     // the last extended key's scan code as text
  for (;;) {
    ch = static_cast<char>(dos::getch());
    dos::ungetch(static_cast<unsigned char>(ch));
    Buffer[0] = static_cast<char>(dos::getch());
    if (Buffer[0] == 27) return keycode::kEsc;
    if (Buffer[0] == 13) return keycode::kEnter;
    if (Buffer[0] == 0 && dos::kbhit()) {
      Buffer[0] = static_cast<char>(dos::getch());
      std::snprintf(Key, sizeof Key, "%u",
                    static_cast<unsigned>(static_cast<unsigned char>(Buffer[0])));
    }
    for (const KeyCode& k : kKeys) {
      const int a = std::strcmp(Key, k.text);
      if (a == 0) return k.code;
    }
  }
}

}  // namespace viewr
