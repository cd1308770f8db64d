// PNG files of palette images: the graphics screen as 640x480 colour numbers
// 0..15 in the standard palette (console::kPalette).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace console {

// Writes `pixels` (width*height colour numbers, row by row) as a 4-bit
// palette PNG with the 16 colours of kPalette, as a new file: an old regular
// file of ours there is replaced, a link or anything else is never written
// through. False on failure, and no partial file is left.
bool write_png(const std::string& path, std::span<const uint8_t> pixels, int width, int height);

// A palette image read back: colour numbers row by row.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};
// Reads a PNG and maps each pixel to its kPalette colour number; nothing when
// the file cannot be read or holds a colour outside the palette.
std::optional<PngImage> read_png(const std::string& path);

}  // namespace console
