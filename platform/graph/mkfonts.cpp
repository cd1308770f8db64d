// Build-time generator of the device's driver and font files.
//
//   mkfonts HERSHEY_DIR VGA_FONT.psf.gz OUT_DIR OUT.cpp
//
// Reads the 8x8 glyphs of a PSF console font (with its Unicode table, mapped
// to code page 437) and the stroked Hershey fonts rowmant (triplex) and
// rowmans (small), and writes EGAVGA.BGI, TRIP.CHR and LITT.CHR into OUT_DIR
// and the same bytes as arrays into OUT.cpp.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/psf.h"
#include "platform/graph/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "mkfonts: %s\n", msg.c_str());
  std::exit(1);
}

// The 8x8 glyphs of a PSF1 font with a Unicode table, in code page 437 order.
Bytes vga_glyphs(const std::string& file) {
  std::string error;
  const auto font = console::read_psf(file, 8, error);
  if (!font) die(error);
  const auto& kCp437 = console::kCp437Unicode;
  // Shapes some fonts list under a neighbouring code point.
  static const std::map<char32_t, char32_t> kAlternate = {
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
    auto it = font->glyphs.find(kCp437[c]);
    if (it == font->glyphs.end() && kAlternate.count(kCp437[c]))
      it = font->glyphs.find(kAlternate.at(kCp437[c]));
    if (it == font->glyphs.end() && kDrawn.count(c)) {
      std::copy_n(kDrawn.at(c).begin(), 8, out.begin() + c * 8);
      continue;
    }
    if (it == font->glyphs.end()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", unsigned(kCp437[c]));
      die(file + " lacks U+" + hex + " (code page 437 character " + std::to_string(c) + ")");
    }
    std::copy_n(it->second.begin(), 8, out.begin() + c * 8);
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

// Puts right the few Hershey glyphs that do not stand for their ASCII
// character or carry a broken width: the up arrow at "^" becomes a caret, the
// turned comma at "`" a grave accent; a glyph whose width leaves no room for
// its own ink gets its left side bearing on the right as well.
void mend(std::vector<HersheyGlyph>& hg, bool heavy) {
  auto stroke = [](std::initializer_list<std::pair<int, int>> pts, HersheyGlyph& g) {
    bool pen = false;
    for (auto p : pts) {
      g.points.push_back({pen, p});
      pen = true;
    }
  };
  HersheyGlyph& caret = hg[size_t('^' - 32)];
  caret.points.clear();
  stroke({{-5, -6}, {0, -12}, {5, -6}}, caret);
  if (heavy) stroke({{-4, -6}, {0, -11}, {4, -6}}, caret);
  HersheyGlyph& grave = hg[size_t('`' - 32)];
  grave.points.clear();
  stroke({{-2, -12}, {2, -8}}, grave);
  if (heavy) stroke({{-1, -12}, {2, -9}}, grave);
  for (auto& g : hg) {
    if (g.points.empty()) continue;
    int lo = 1000, hi = -1000;
    for (auto& [pen, pt] : g.points) {
      lo = std::min(lo, pt.first);
      hi = std::max(hi, pt.first);
    }
    if (g.right < hi) g.right = hi + std::max(0, lo - g.left);
    // Room on the left of every letter, so that a frame or border drawn at the
    // text's x never meets the first letter's ink.
    constexpr int kBearing = 2;
    g.left = std::min(g.left, lo - kBearing);
  }
}

// Widens every glyph by num/den (positions rounded to whole units): the
// small font is used at sizes where its letters would otherwise be narrow
// beside the room the cell keeps above them.
void widen(std::vector<HersheyGlyph>& hg, int num, int den) {
  auto scaled = [&](int v) { return int(std::lround(double(v) * num / den)); };
  for (auto& g : hg) {
    g.left = scaled(g.left);
    g.right = scaled(g.right);
    for (auto& [pen, pt] : g.points) pt.first = scaled(pt.first);
  }
}

// `room`: font units of the cell above the tallest stroke, so that text
// placed by the top of its box leaves that row, and the border or frame
// drawn along it, untouched.
Bytes make_font(const std::vector<HersheyGlyph>& hg, unsigned id, const std::string& name,
                unsigned height_px, int room) {
  // Baseline and cap height from 'H', descender depth from the letters below it.
  auto extent = [&](char c, bool top) {
    int v = top ? 1000 : -1000;
    for (auto& [pen, pt] : hg[size_t(c - 32)].points)
      v = top ? std::min(v, pt.second) : std::max(v, pt.second);
    return v;
  };
  int baseline = extent('H', false);
  int tallest = 1000;
  for (char c = '!'; c <= '~'; ++c) tallest = std::min(tallest, extent(c, true));
  int ascent = baseline - tallest + room;
  int deepest = baseline;
  for (char c : std::string("gjpqy")) deepest = std::max(deepest, extent(c, false));
  // Two units under the deepest stroke, so that it ends inside the cell and
  // not on the row under it, at every scale.
  int descent = deepest - baseline + 2;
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
  // The room above the tallest stroke: at the smallest title size the triplex
  // text clears the three rows of the title bar's border; the small font
  // clears a frame's side and the bevel of the free-memory box.
  auto triplex = read_hershey(hershey + "/rowmant.jhf");
  auto small = read_hershey(hershey + "/rowmans.jhf");
  mend(triplex, true);
  widen(small, 5, 4);
  mend(small, false);
  Bytes trip = make_font(triplex, 1, "TRIP", 30, 8);
  Bytes litt = make_font(small, 2, "LITT", 10, 5);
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
