// The screen saver program.
#include "moxil/MOXIL.h"

int main(int argc, char** argv) {
  return moxil::main(argc, argv);
}
