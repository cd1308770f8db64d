// A program of the window tests: shows the console's graphics screen in a
// window and writes the key word of every key typed there, as four hex
// digits on a line of its own, to the file its argument names, until Esc.
#include <cstdio>

#include "platform/console/console.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!console::open_display()) return 3;
  console::set_mode(console::Mode::Graphics);
  for (;;) {
    const console::KeyWord k = console::read_key();
    if (FILE* f = std::fopen(argv[1], "a")) {
      std::fprintf(f, "%04x\n", k);
      std::fclose(f);
    }
    if (k == 0x011B) return 0;
  }
}
