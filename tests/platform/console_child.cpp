// A program the console tests start beneath them. Its first argument says what
// to do:
//   read  - read one character and end with its code (200 when this program
//           created a console of its own instead of attaching)
//   poll  - poll until a key is waiting, leave it and end with 0, as the
//           screen saver does
//   print - print its second argument through the console and end with 0
//   scan  - (on a console of its own) read one key word and end with its
//           scan code
#include <cstring>

#include "platform/console/console.h"
#include "platform/dos/dos.h"

int main(int argc, char** argv) {
  console::init();
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "scan") == 0) dos::exit(dos::bioskey(0) >> 8);
  if (console::is_creator()) dos::exit(200);
  if (std::strcmp(what, "read") == 0) dos::exit(dos::getch());
  if (std::strcmp(what, "poll") == 0) {
    while (!dos::kbhit()) dos::delay(50);
    dos::exit(0);
  }
  if (std::strcmp(what, "print") == 0 && argc > 2) {
    dos::printf("%s", argv[2]);
    dos::exit(0);
  }
  dos::exit(1);
}
