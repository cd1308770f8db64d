// The disk-space display over any diskette image and any key sequence. Input:
// one byte of switches (bit 0: drive B instead of A, bits 1..2: the image is
// padded with zero bytes to 1.44 MB, 720 KB or 360 KB, or taken as it stands;
// bits 3..7: the number of keys), that many key bytes, then the image. The
// image is held in memory as the drive's diskette. The run must end with one
// of TARN's exit codes or the end of the key script, never a fault or a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/child.h"
#include "platform/dos/drives.h"
#include "tarn/TARN.h"

namespace {

// A key byte names entry `byte % size`; new entries go at the end, and the
// kept corpus is converted when the size changes (fuzz/README.md).
constexpr const char* kKeys[] = {"<Enter>",         "<Esc>",        "a",
                                 "<Space>",         "<wait:5>",     "<F1>",
                                 "<click:320,240>", "<dclick:4,4>", "<C-F1>"};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr size_t kPadTo[] = {1474560, 737280, 368640, 0};

// The largest diskette, all zero; filled in by the server before it forks.
std::vector<uint8_t> g_diskette;

// In the forked child: TARN over the image as the drive's diskette.
void run_tarn(const uint8_t* data, size_t size) {
  const int drive = data[0] & 1;
  const size_t pad = kPadTo[(data[0] >> 1) & 3];
  size_t nkeys = data[0] >> 3;
  if (1 + nkeys > size) nkeys = size - 1;
  std::string keys;
  for (size_t k = 0; k < nkeys; ++k) keys += kKeys[data[1 + k] % kKeyCount];
  // The image goes into the zeroed diskette the server holds: the child
  // then writes only the pages of the input, where padding a fresh copy to a
  // diskette's size cost a third of a run in zeroing and page faults.
  const size_t bytes = size - 1 - nkeys;
  std::vector<uint8_t> big;
  std::span<const uint8_t> image;
  if (bytes <= g_diskette.size()) {
    if (bytes) std::memcpy(g_diskette.data(), data + 1 + nkeys, bytes);
    image = std::span<const uint8_t>(g_diskette).first(std::max(bytes, pad));
  } else {
    big.assign(data + 1 + nkeys, data + size);
    image = big;
  }
  dos::set_drive_image(drive, image);
  fuzz::headless_env(keys);
  std::string name = "tarn", letter = drive ? "b:" : "A";
  char* argv[] = {name.data(), letter.data(), nullptr};
  tarn::main(2, argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_diskette.assign(kPadTo[0], 0);
  fuzz::start_server(run_tarn);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int code = fuzz::run_forked(data, size);
  switch (code) {
    case 0:
    case 1:
    case 9:
    case 124:
      return 0;
    default:
      std::fprintf(stderr, "tarn ended with exit code %d\n", code);
      std::abort();
  }
}
