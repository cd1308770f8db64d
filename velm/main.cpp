/*
 * Forwards the command line to velm::main, whose result becomes the exit code.
 */
#include "velm/VELM.h"

int main(int argc, char** argv) {
  return velm::main(argc, argv);
}
