// The terminal escape-sequence decoder: fed a byte stream the way the terminal
// source feeds it, it always moves on or asks for more, and never claims more
// bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console/keys.h"

namespace {

void drain(std::string_view bytes, bool more_may_come) {
  while (!bytes.empty()) {
    auto d = console::decode_terminal(bytes, more_may_come);
    if (d.used > bytes.size()) std::abort();
    if (d.kind == console::Decoded::Kind::NeedMore) {
      if (!more_may_come) std::abort();  // a final call must settle the bytes
      // The rest comes no more: decode it as final.
      more_may_come = false;
      continue;
    }
    if (d.used == 0) std::abort();  // no progress
    bytes.remove_prefix(d.used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  drain(bytes, true);
  drain(bytes, false);
  return 0;
}
