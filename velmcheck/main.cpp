/*
 * Hands the command line to velm_check::main, whose result becomes the exit code.
 */
#include "velmcheck/CHECK.h"

int main(int argc, char** argv) {
  return velm_check::main(argc, argv);
}
