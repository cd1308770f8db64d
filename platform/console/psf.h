// Reading the Linux console's PSF1 fonts (gzip'd, with a Unicode table), for
// the build-time generators of the 8x8 and 8x16 glyph tables.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace console {

// A console font: the rows of each glyph by the Unicode character it shows.
struct PsfFont {
  unsigned height = 0;
  std::map<char32_t, std::vector<uint8_t>> glyphs;
};

// Reads a PSF1 font of `height` pixel rows. On failure returns nothing and
// says why in `error`.
inline std::optional<PsfFont> read_psf(const std::string& file, unsigned height,
                                       std::string& error) {
  std::vector<uint8_t> psf;
  gzFile f = gzopen(file.c_str(), "rb");
  if (!f) {
    error = "cannot read the VGA console font " + file + " (package console-setup-linux)";
    return std::nullopt;
  }
  uint8_t buf[4096];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) psf.insert(psf.end(), buf, buf + n);
  gzclose(f);
  if (n < 0) {
    error = "damaged VGA console font " + file;
    return std::nullopt;
  }
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) {
    error = file + " is not a PSF1 console font";
    return std::nullopt;
  }
  const unsigned mode = psf[2], count = (mode & 1) ? 512 : 256;
  if (psf[3] != height) {
    error = file + " is not a " + std::to_string(height) + "-pixel font";
    return std::nullopt;
  }
  if (!(mode & 2)) {
    error = file + " has no Unicode table";
    return std::nullopt;
  }
  const size_t table = 4 + size_t(count) * height;
  if (psf.size() < table) {
    error = file + " is cut short";
    return std::nullopt;
  }
  // Each glyph's entry lists the characters it shows, then sequences after
  // 0xFFFE, and ends with 0xFFFF; the first glyph listed for a character wins.
  PsfFont font;
  font.height = height;
  size_t p = table;
  for (unsigned g = 0; g < count && p + 1 < psf.size(); ++g) {
    bool sequence = false;
    for (; p + 1 < psf.size(); p += 2) {
      const unsigned u = psf[p] | psf[p + 1] << 8;
      if (u == 0xFFFF) {
        p += 2;
        break;
      }
      if (u == 0xFFFE) sequence = true;
      if (!sequence && !font.glyphs.count(u)) {
        auto rows = psf.begin() + 4 + long(g) * height;
        font.glyphs.emplace(u, std::vector<uint8_t>(rows, rows + height));
      }
    }
  }
  return font;
}

}  // namespace console
