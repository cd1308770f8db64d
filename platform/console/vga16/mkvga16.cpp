// Build-time generator of the 8x16 text-mode glyphs.
//
//   mkvga16 OUT.cpp VGA16_FONT.psf.gz [MORE_FONTS.psf.gz ...]
//
// Reads 16-pixel PSF1 console fonts with their Unicode tables and writes the
// glyphs of code page 437, in code page order, as an array into OUT.cpp. When
// the fonts together lack one of the 255 shapes (0 is blank) nothing is
// written, so the text screen never shows a missing glyph.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "mkvga16: %s\n", msg.c_str());
  std::exit(1);
}

// Code page 437 in Unicode; 0 is shown blank.
constexpr uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

Bytes read_gz(const std::string& file) {
  gzFile f = gzopen(file.c_str(), "rb");
  if (!f) die("cannot read the VGA console font " + file + " (package console-setup-linux)");
  Bytes out;
  uint8_t buf[4096];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  if (n < 0) die("damaged VGA console font " + file);
  return out;
}

// The glyphs of one PSF1 font by code point: each entry the 16 rows.
std::map<unsigned, std::vector<uint8_t>> read_font(const std::string& file) {
  const Bytes psf = read_gz(file);
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) die(file + " is not a PSF1 console font");
  const unsigned mode = psf[2], height = psf[3];
  const unsigned count = (mode & 1) ? 512 : 256;
  if (height != 16) die(file + " is not a 16-pixel font");
  if (!(mode & 2)) die(file + " has no Unicode table");
  const size_t table = 4 + size_t(count) * height;
  if (psf.size() < table) die(file + " is cut short");
  std::map<unsigned, std::vector<uint8_t>> glyphs;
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
      if (!sequence && !glyphs.count(u))
        glyphs.emplace(
            u, std::vector<uint8_t>(psf.begin() + 4 + g * 16, psf.begin() + 4 + g * 16 + 16));
    }
  }
  return glyphs;
}

}  // namespace

// mkvga16 OUT.cpp FONT.psf.gz [MORE_FONTS.psf.gz ...]: a character missing
// from the first font is taken from the next one that has it.
int main(int argc, char** argv) {
  if (argc < 3) die("usage: mkvga16 OUT.cpp VGA16_FONT.psf.gz [MORE_FONTS.psf.gz ...]");
  std::vector<std::map<unsigned, std::vector<uint8_t>>> fonts;
  std::string names;
  for (int i = 2; i < argc; ++i) {
    fonts.push_back(read_font(argv[i]));
    names += std::string(i > 2 ? ", " : "") + argv[i];
  }
  // The PC's pointers; some fonts list their shapes under the solid triangles.
  static const std::map<unsigned, unsigned> kAlternate = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};
  Bytes out(256 * 16, 0);
  std::string missing;
  for (int c = 1; c < 256; ++c) {
    const std::vector<uint8_t>* shape = nullptr;
    for (const auto& font : fonts) {
      auto it = font.find(kCp437[c]);
      if (it == font.end() && kAlternate.count(kCp437[c])) it = font.find(kAlternate.at(kCp437[c]));
      if (it != font.end()) {
        shape = &it->second;
        break;
      }
    }
    if (!shape) {
      char hex[16];
      std::snprintf(hex, sizeof hex, " %02X(U+%04X)", c, kCp437[c]);
      missing += hex;
      continue;
    }
    for (unsigned r = 0; r < 16; ++r) out[c * 16 + r] = (*shape)[r];
  }
  if (!missing.empty()) die(names + " lack code page 437 characters:" + missing);
  FILE* f = std::fopen(argv[1], "w");
  if (!f) die(std::string("cannot write ") + argv[1]);
  std::fprintf(f, "// Generated by mkvga16 from %s. Do not edit.\n", names.c_str());
  std::fprintf(f, "#include <cstdint>\n\nnamespace console::detail {\n");
  std::fprintf(f, "extern const uint8_t kVga16Glyphs[256 * 16];\n");
  std::fprintf(f, "const uint8_t kVga16Glyphs[256 * 16] = {");
  for (size_t i = 0; i < out.size(); ++i)
    std::fprintf(f, "%s0x%02X,", i % 16 == 0 ? "\n    " : " ", out[i]);
  std::fprintf(f, "\n};\n}  // namespace console::detail\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
