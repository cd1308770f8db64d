// TARN: disk free space.
#include "tarn/TARN.h"

int main(int argc, char** argv) {
  return tarn::main(argc, argv);
}
