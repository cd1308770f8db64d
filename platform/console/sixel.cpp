// Sixel images of the graphics screen through libsixel, and the reading of a
// terminal's replies about itself.
#include "platform/console/sixel.h"

#include <sixel.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/lazy_sixel.h"

namespace console::detail {

namespace {

constexpr int kMaxParams = 16;

int write_to_string(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}

}  // namespace

TerminalReply parse_terminal_replies(std::string_view b) {
  TerminalReply r;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] != '\x1b' || b[i + 1] != '[') continue;
    size_t j = i + 2;
    const bool private_mark = j < b.size() && b[j] == '?';
    if (private_mark) ++j;
    int params[kMaxParams] = {};
    int count = 0;
    bool digits = false;
    for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';'); ++j) {
      if (b[j] == ';') {
        if (count < kMaxParams) ++count;
        digits = false;
        continue;
      }
      digits = true;
      if (count < kMaxParams) params[count] = std::min(params[count] * 10 + (b[j] - '0'), 99999);
    }
    if (j >= b.size()) break;  // cut off: not a reply
    const int n = std::min(count + (digits || count > 0 ? 1 : 0), kMaxParams);
    if (private_mark && b[j] == 'c') {
      r.answered = true;
      // The first number is the terminal's class, the rest its features.
      for (int k = 1; k < n; ++k)
        if (params[k] == 4) r.sixel = true;
    } else if (!private_mark && b[j] == 't' && n >= 3 && params[0] == 4) {
      r.height_px = params[1];
      r.width_px = params[2];
    }
    i = j;
  }
  return r;
}

SixelLayout sixel_layout(int width_px, int height_px, int rows) {
  SixelLayout l;
  l.rows = kHeight;
  if (width_px <= 0 || height_px <= 0) return l;
  const int spare = rows > 0 ? (height_px + rows - 1) / rows : 0;  // one text row
  const int usable = std::max(height_px - spare, kSixelBand);
  l.scale = std::max(1, std::min(width_px / kWidth, usable / kHeight));
  l.rows = std::min(kHeight * l.scale, usable);
  return l;
}

bool changed_bands(std::span<const uint8_t> before, std::span<const uint8_t> now,
                   const SixelLayout& layout, std::vector<uint8_t>& changed) {
  changed.assign(layout.bands(), 0);
  if (now.size() < static_cast<size_t>(kPageBytes)) return false;
  const bool all = before.size() < static_cast<size_t>(kPageBytes);
  const int s = layout.scale;
  bool any = false;
  for (int y = 0; y < kHeight && y * s < layout.rows; ++y) {
    const size_t at = static_cast<size_t>(y) * kWidth;
    if (!all && std::memcmp(&now[at], &before[at], kWidth) == 0) continue;
    // Screen row y is terminal rows y*s to y*s+s-1.
    const int last = std::min(y * s + s, layout.rows) - 1;
    for (int b = y * s / kSixelBand; b <= last / kSixelBand; ++b) changed[b] = 1;
    any = true;
  }
  return any;
}

bool sixel_available() {
  return lazy::load_sixel();
}

struct SixelEncoder::Impl {
  sixel_dither_t* dither = nullptr;
  sixel_output_t* output = nullptr;
  std::string header;  // the colour registers
  std::string body;    // what the encoder wrote for one run of bands
  std::vector<uint8_t> pixels;
  ~Impl() {
    if (output) sixel_output_unref(output);
    if (dither) sixel_dither_unref(dither);
  }
};

// libsixel encodes each run of changed bands on its own, without envelope
// and registers (its transparent colour loses pixels); the bands between
// runs are graphics new lines, which paint nothing.
SixelEncoder::SixelEncoder() : impl_(std::make_unique<Impl>()) {
  unsigned char palette[16 * 3] = {};
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = kPalette[i];
    palette[i * 3] = static_cast<unsigned char>(c >> 16);
    palette[i * 3 + 1] = static_cast<unsigned char>(c >> 8);
    palette[i * 3 + 2] = static_cast<unsigned char>(c);
    // Registers are given in percent of full intensity.
    // Appended piece by piece: GCC 12 warns falsely (restrict) on a literal
    // added to a temporary string in optimised builds.
    impl_->header += '#';
    impl_->header += std::to_string(i);
    impl_->header += ";2";
    for (int k = 0; k < 3; ++k) {
      impl_->header += ';';
      impl_->header += std::to_string((palette[i * 3 + k] * 100 + 127) / 255);
    }
  }
  if (!sixel_available() || SIXEL_FAILED(sixel_dither_new(&impl_->dither, 16, nullptr))) return;
  sixel_dither_set_palette(impl_->dither, palette);
  sixel_dither_set_pixelformat(impl_->dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_body_only(impl_->dither, 1);
  if (SIXEL_FAILED(sixel_output_new(&impl_->output, write_to_string, &impl_->body, nullptr))) {
    impl_->output = nullptr;
    return;
  }
  sixel_output_set_skip_dcs_envelope(impl_->output, 1);
}

SixelEncoder::~SixelEncoder() = default;

std::string SixelEncoder::encode(std::span<const uint8_t> page, const SixelLayout& layout,
                                 std::span<const uint8_t> changed) {
  Impl& m = *impl_;
  if (!m.dither || !m.output || page.size() < static_cast<size_t>(kPageBytes)) return {};
  const int bands = std::min<int>(layout.bands(), static_cast<int>(changed.size()));
  int last = -1;
  for (int b = 0; b < bands; ++b)
    if (changed[b]) last = b;
  if (last < 0) return {};
  const int s = layout.scale;
  const int width = kWidth * s;
  const int height = std::min((last + 1) * kSixelBand, layout.rows);
  // Pixels no sixel paints keep what the terminal shows (the second
  // parameter 1): the bands left out.
  std::string out = "\x1bP0;1q\"1;1;";
  out += std::to_string(width);
  out += ';';
  out += std::to_string(height);
  out += m.header;
  int at = 0;  // the band the next sixel paints
  for (int b = 0; b <= last;) {
    if (!changed[b]) {
      ++b;
      continue;
    }
    int e = b;
    while (e + 1 <= last && changed[e + 1]) ++e;
    const int y0 = b * kSixelBand, y1 = std::min((e + 1) * kSixelBand, height);
    m.pixels.resize(static_cast<size_t>(width) * (y1 - y0));
    for (int y = y0; y < y1; ++y) {
      uint8_t* row = &m.pixels[static_cast<size_t>(y - y0) * width];
      if (y % s != 0 && y > y0) {  // a repeat of the row above
        std::memcpy(row, row - width, width);
        continue;
      }
      const uint8_t* src = &page[static_cast<size_t>(y / s) * kWidth];
      if (s == 1) {
        for (int x = 0; x < kWidth; ++x) row[x] = src[x] & 15;
      } else {
        for (int x = 0; x < kWidth; ++x) std::memset(row + x * s, src[x] & 15, s);
      }
    }
    m.body.clear();
    if (SIXEL_FAILED(sixel_encode(m.pixels.data(), width, y1 - y0, 1, m.dither, m.output)))
      return {};
    // The encoder starts its body with the introducer and raster attributes.
    size_t skip = 0;
    if (skip < m.body.size() && m.body[skip] == 'q') ++skip;
    if (skip < m.body.size() && m.body[skip] == '"')
      for (++skip; skip < m.body.size() &&
                   (std::isdigit(static_cast<unsigned char>(m.body[skip])) || m.body[skip] == ';');
           ++skip) {
      }
    // libsixel 1.10 starts an image under six rows high with a graphics new
    // line, which would put it a band too low.
    if (y1 - y0 < kSixelBand && skip < m.body.size() && m.body[skip] == '-') ++skip;
    out.append(b - at, '-');
    out.append(m.body, skip);
    at = e;
    b = e + 1;
  }
  out += "\x1b\\";
  return out;
}

}  // namespace console::detail
