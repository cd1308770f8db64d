// Build-time generator of the device's driver and font files.
//
//   mkfonts HERSHEY_DIR VGA_FONT.psf.gz OUT_DIR OUT.cpp
//
// Reads the 8x8 glyphs of a PSF console font (with its Unicode table, mapped
// to code page 437) and the stroked Hershey fonts rowmant (triplex) and
// rowmans (small), and writes EGAVGA.BGI, TRIP.CHR and LITT.CHR into OUT_DIR
// and the same bytes as arrays into OUT.cpp.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graph/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "mkfonts: %s\n", msg.c_str());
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

// The 8x8 glyphs of a PSF1 font with a Unicode table, in code page 437 order.
Bytes vga_glyphs(const std::string& file) {
  Bytes psf = read_gz(file);
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) die(file + " is not a PSF1 console font");
  unsigned mode = psf[2], height = psf[3];
  unsigned count = (mode & 1) ? 512 : 256;
  if (height != 8) die(file + " is not an 8-pixel font");
  if (!(mode & 2)) die(file + " has no Unicode table");
  size_t table = 4 + size_t(count) * height;
  if (psf.size() < table) die(file + " is cut short");
  std::map<unsigned, unsigned> glyph_of;  // code point -> glyph
  size_t p = table;
  for (unsigned g = 0; g < count && p + 1 < psf.size(); ++g) {
    bool sequence = false;
    for (; p + 1 < psf.size(); p += 2) {
      unsigned u = psf[p] | psf[p + 1] << 8;
      if (u == 0xFFFF) {
        p += 2;
        break;
      }
      if (u == 0xFFFE) sequence = true;
      if (!sequence) glyph_of.emplace(u, g);
    }
  }
  // Shapes some fonts list under a neighbouring code point.
  static const std::map<unsigned, unsigned> kAlternate = {
      {0x25BA, 0x25B6}, {0x25C4, 0x25C0}, {0x00A0, 0x0020}, {0x2219, 0x2022}};
  // Code page 437 shapes that the Linux console fonts do not carry, drawn here.
  static const std::map<int, std::array<uint8_t, 8>> kDrawn = {
      {158, {0xE0, 0x90, 0x94, 0xEE, 0x84, 0x85, 0x82, 0x00}},   // peseta sign
      {169, {0x00, 0x00, 0x00, 0x7E, 0x60, 0x60, 0x00, 0x00}},   // reversed not sign
      {236, {0x00, 0x00, 0x6C, 0x92, 0x92, 0x6C, 0x00, 0x00}},   // infinity
      {239, {0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00}},   // intersection
      {240, {0x00, 0x7E, 0x00, 0x7E, 0x00, 0x7E, 0x00, 0x00}}};  // identical to
  Bytes out(256 * 8, 0);
  for (int c = 1; c < 256; ++c) {
    auto it = glyph_of.find(kCp437[c]);
    if (it == glyph_of.end() && kAlternate.count(kCp437[c]))
      it = glyph_of.find(kAlternate.at(kCp437[c]));
    if (it == glyph_of.end() && kDrawn.count(c)) {
      std::copy_n(kDrawn.at(c).begin(), 8, out.begin() + c * 8);
      continue;
    }
    if (it == glyph_of.end()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", kCp437[c]);
      die(file + " lacks U+" + hex + " (code page 437 character " + std::to_string(c) + ")");
    }
    std::copy_n(psf.begin() + 4 + long(it->second) * 8, 8, out.begin() + c * 8);
  }
  return out;
}

struct HersheyGlyph {
  int left = 0, right = 0;
  std::vector<std::pair<bool, std::pair<int, int>>> points;  // (pen down?, (x, y))
};

// A Hershey .jhf file: one glyph per record, ASCII 32 onwards.
std::vector<HersheyGlyph> read_hershey(const std::string& file) {
  std::ifstream in(file);
  if (!in) die("cannot read the Hershey font " + file + " (package hershey-fonts-data)");
  std::string all, line;
  std::vector<HersheyGlyph> glyphs;
  // Records may continue over several lines: join, then read by vertex count.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    all += line;
    all += '\n';
  }
  size_t p = 0;
  while (p < all.size()) {
    while (p < all.size() && all[p] == '\n') ++p;
    if (p + 8 > all.size()) break;
    int count = std::atoi(all.substr(p + 5, 3).c_str());
    p += 8;
    std::string data;
    while (p < all.size() && int(data.size()) < 2 * count) {
      if (all[p] != '\n') data += all[p];
      ++p;
    }
    if (count < 1 || int(data.size()) < 2 * count) die("damaged Hershey font " + file);
    HersheyGlyph g;
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    bool pen = false;
    for (int i = 1; i < count; ++i) {
      char a = data[size_t(2 * i)], b = data[size_t(2 * i + 1)];
      if (a == ' ' && b == 'R') {
        pen = false;
        continue;
      }
      g.points.push_back({pen, {a - 'R', b - 'R'}});
      pen = true;
    }
    glyphs.push_back(std::move(g));
  }
  if (glyphs.size() < 95) die("Hershey font " + file + " has fewer than 95 glyphs");
  glyphs.resize(95);
  return glyphs;
}

void put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

Bytes with_header(const char (&magic)[4], unsigned id, const std::string& name,
                  const Bytes& payload) {
  Bytes b(magic, magic + 4);
  put16(b, graph::files::kFileVersion);
  put16(b, id);
  for (size_t i = 0; i < 8; ++i) b.push_back(i < name.size() ? uint8_t(name[i]) : 0);
  uint32_t len = uint32_t(payload.size()), check = graph::files::checksum(payload);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(len >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(check >> (8 * i)));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes make_driver(const Bytes& glyphs) {
  Bytes p;
  put16(p, 640);
  put16(p, 480);
  put16(p, 16);
  put16(p, 2);
  static constexpr uint32_t kPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint32_t c : kPalette) {
    p.push_back(uint8_t(c >> 16));
    p.push_back(uint8_t(c >> 8));
    p.push_back(uint8_t(c));
  }
  put16(p, 256);
  p.push_back(8);
  p.push_back(8);
  p.insert(p.end(), glyphs.begin(), glyphs.end());
  return with_header(graph::files::kDriverMagic, graph::files::kDriverId, "EGAVGA", p);
}

Bytes make_font(const std::vector<HersheyGlyph>& hg, unsigned id, const std::string& name,
                unsigned height_px) {
  // Baseline and cap height from 'H', descender depth from the letters below it.
  auto extent = [&](char c, bool top) {
    int v = top ? 1000 : -1000;
    for (auto& [pen, pt] : hg[size_t(c - 32)].points)
      v = top ? std::min(v, pt.second) : std::max(v, pt.second);
    return v;
  };
  int baseline = extent('H', false);
  int ascent = baseline - extent('H', true);
  int deepest = baseline;
  for (char c : std::string("gjpqy")) deepest = std::max(deepest, extent(c, false));
  int descent = deepest - baseline;
  Bytes index, strokes;
  for (const auto& g : hg) {
    put16(index, unsigned(strokes.size()));
    index.push_back(uint8_t(g.right - g.left));
    for (auto& [pen, pt] : g.points) {
      strokes.push_back(pen ? graph::files::kDraw : graph::files::kMove);
      strokes.push_back(uint8_t(int8_t(pt.first - g.left)));
      strokes.push_back(uint8_t(int8_t(pt.second - baseline)));
    }
    strokes.insert(strokes.end(), {graph::files::kEnd, 0, 0});
  }
  Bytes p;
  p.push_back(32);
  p.push_back(uint8_t(hg.size()));
  put16(p, height_px);
  p.push_back(uint8_t(ascent));
  p.push_back(uint8_t(descent));
  p.insert(p.end(), index.begin(), index.end());
  put16(p, unsigned(strokes.size()));
  p.insert(p.end(), strokes.begin(), strokes.end());
  Bytes file = with_header(graph::files::kFontMagic, id, name, p);
  if (!graph::files::parse_font(file)) die("generated font " + name + " does not validate");
  return file;
}

void write(const std::string& file, const Bytes& b) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  if (!out) die("cannot write " + file);
}

void array(std::ostringstream& o, const char* fn, const Bytes& b) {
  o << "namespace {\nconstexpr uint8_t k_" << fn << "[" << b.size() << "] = {";
  for (size_t i = 0; i < b.size(); ++i) o << (i % 20 ? "" : "\n") << unsigned(b[i]) << ",";
  o << "};\n}  // namespace\nstd::span<const uint8_t> " << fn << "() { return k_" << fn << "; }\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) die("usage: mkfonts HERSHEY_DIR VGA_FONT.psf.gz OUT_DIR OUT.cpp");
  std::string hershey = argv[1], vga = argv[2], dir = argv[3];
  Bytes driver = make_driver(vga_glyphs(vga));
  if (!graph::files::parse_driver(driver)) die("generated driver does not validate");
  Bytes trip = make_font(read_hershey(hershey + "/rowmant.jhf"), 1, "TRIP", 30);
  Bytes litt = make_font(read_hershey(hershey + "/rowmans.jhf"), 2, "LITT", 10);
  write(dir + "/EGAVGA.BGI", driver);
  write(dir + "/TRIP.CHR", trip);
  write(dir + "/LITT.CHR", litt);
  std::ostringstream o;
  o << "// Generated by mkfonts: the driver and fonts held in the program.\n"
    << "#include \"platform/graph/builtin.h\"\n\nnamespace graph {\n";
  array(o, "builtin_egavga", driver);
  array(o, "builtin_triplex", trip);
  array(o, "builtin_small", litt);
  o << "}  // namespace graph\n";
  std::string text = o.str();
  write(argv[4], Bytes(text.begin(), text.end()));
  return 0;
}
