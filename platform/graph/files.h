// The driver file (EGAVGA.BGI) and stroked-font files (TRIP.CHR, LITT.CHR) of
// the graphics device: their layout, shared by the loader and the build-time
// generator, and the parsers that validate them.
//
// Every file is a 24-byte header and a payload, all numbers little-endian:
//   0  magic    4 bytes: "PCGD" (driver) or "PCGF" (font)
//   4  version  u16, kFileVersion
//   6  id       u16: the driver number (9, VGA) or the font number (1, 2)
//   8  name     8 bytes, NUL padded: "EGAVGA", "TRIP", "LITT"
//   16 length   u32, bytes of payload that follow the header
//   20 check    u32, FNV-1a of the payload
// Driver payload: u16 width, u16 height, u16 colours, u16 pages, 48 bytes of
// palette (R, G, B per colour), u16 glyph count (256), u8 glyph width (8),
// u8 glyph height (8), then count x height bytes of glyph rows (bit 7 left),
// in code page 437 order.
// Font payload: u8 first character, u8 character count, u16 pixel height at
// scale 1 (textheight), u8 ascent and u8 descent in font units (cap top to
// baseline, baseline to descender), then per character u16 stroke offset and
// u8 advance in units, then u16 stroke byte count and the strokes: triplets
// (op, x, y) with op 1 move, 2 draw, 0 end of glyph; x counts right from the
// glyph's origin, y down from the baseline (signed bytes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace graph::files {

inline constexpr uint16_t kFileVersion = 1;
inline constexpr int kHeaderSize = 24;
inline constexpr char kDriverMagic[4] = {'P', 'C', 'G', 'D'};
inline constexpr char kFontMagic[4] = {'P', 'C', 'G', 'F'};
inline constexpr uint16_t kDriverId = 9;

enum StrokeOp : uint8_t { kEnd = 0, kMove = 1, kDraw = 2 };

inline uint32_t checksum(std::span<const uint8_t> bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

struct Driver {
  int width = 0, height = 0, colours = 0, pages = 0;
  std::array<uint8_t, 256 * 8> glyphs{};  // 8 rows per character, bit 7 left
};

struct Stroke {
  uint8_t op;
  int8_t x, y;
};

struct Glyph {
  int advance = 0;
  std::vector<Stroke> strokes;
};

struct StrokeFont {
  int id = 0;
  std::string name;
  int first = 0;
  int height_px = 0;  // textheight at scale 1
  int ascent = 0;     // font units
  int descent = 0;    // font units
  std::vector<Glyph> glyphs;
  // Pixels per font unit at scale 1.
  double unit() const { return double(height_px) / double(ascent + descent); }
  const Glyph* glyph(unsigned char c) const {
    int i = int(c) - first;
    return i >= 0 && i < int(glyphs.size()) ? &glyphs[size_t(i)] : nullptr;
  }
};

// Validate and decode; nullopt when the bytes are not a whole, undamaged file.
std::optional<Driver> parse_driver(std::span<const uint8_t> bytes);
std::optional<StrokeFont> parse_font(std::span<const uint8_t> bytes);

// The whole of a driver or font file; nullopt when it cannot be opened or
// read, or is no regular file (a directory, a pipe or a device of that name
// is not the file).
std::optional<std::vector<uint8_t>> read_file(const std::string& path);

}  // namespace graph::files
