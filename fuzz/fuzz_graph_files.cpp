// The driver and stroked-font file parsers: any bytes give a file or nothing,
// and a file they give is whole (every glyph's strokes can be walked).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/graph/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto driver = graph::files::parse_driver(bytes)) {
    if (driver->width <= 0 || driver->height <= 0 || driver->colours <= 0) std::abort();
  }
  if (auto font = graph::files::parse_font(bytes)) {
    if (font->ascent + font->descent <= 0 || font->height_px <= 0) std::abort();
    long sum = 0;
    for (int c = 0; c < 256; ++c) {
      const auto* g = font->glyph(static_cast<unsigned char>(c));
      if (!g) continue;
      sum += g->advance;
      for (const auto& s : g->strokes) sum += s.op + s.x + s.y;
    }
    volatile long keep = sum;
    (void)keep;
  }
  return 0;
}
