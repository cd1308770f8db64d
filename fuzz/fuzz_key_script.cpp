// The PC_KEYS script parser: any text gives items or an error at a position
// inside the text; a good script's keys come from the known key words, its
// mouse steps name points on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = console::parse_script(text);
  if (parsed.ok()) {
    if (parsed.items.size() > size) std::abort();  // every item takes a byte or more
    for (const auto& item : parsed.items) {
      const bool mouse = item.mouse.kind != console::MouseKind::None;
      if (item.is_wait ? item.wait_ms > 1000000000u : (item.key == 0) == !mouse) std::abort();
      // A mouse step's point lies on the screen; a wheel turn names none.
      if (mouse && item.mouse.kind != console::MouseKind::WheelUp &&
          item.mouse.kind != console::MouseKind::WheelDown &&
          (item.mouse.at.x < 0 || item.mouse.at.x > 639 || item.mouse.at.y < 0 ||
           item.mouse.at.y > 479))
        std::abort();
    }
  }
  return 0;
}
