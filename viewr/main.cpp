// The text viewer's program entry.
#include "viewr/VIEWR.h"

int main(int argc, char** argv) {
  return viewr::main(argc, argv);
}
