// Parsers of the driver and stroked-font files: every length and offset is
// checked against the bytes at hand before it is used.
#include "platform/graph/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace graph::files {
namespace {

struct Reader {
  std::span<const uint8_t> b;
  size_t pos = 0;
  bool ok = true;
  bool need(size_t n) {
    if (!ok || b.size() - pos < n) ok = false;
    return ok;
  }
  unsigned u8() { return need(1) ? b[pos++] : 0; }
  unsigned u16() {
    if (!need(2)) return 0;
    unsigned v = unsigned(b[pos]) | unsigned(b[pos + 1]) << 8;
    pos += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 |
                 uint32_t(b[pos + 3]) << 24;
    pos += 4;
    return v;
  }
};

struct Header {
  unsigned id = 0;
  std::string name;
  std::span<const uint8_t> payload;
};

std::optional<Header> parse_header(std::span<const uint8_t> bytes, const char (&magic)[4]) {
  if (bytes.size() < size_t(kHeaderSize) || std::memcmp(bytes.data(), magic, 4) != 0)
    return std::nullopt;
  Reader r{bytes, 4};
  if (r.u16() != kFileVersion) return std::nullopt;
  Header h;
  h.id = r.u16();
  for (int i = 0; i < 8; ++i) {
    unsigned c = r.u8();
    if (c) h.name.push_back(char(c));
  }
  uint32_t length = r.u32();
  uint32_t check = r.u32();
  if (!r.ok || bytes.size() - size_t(kHeaderSize) != length) return std::nullopt;
  h.payload = bytes.subspan(size_t(kHeaderSize), length);
  if (checksum(h.payload) != check) return std::nullopt;
  return h;
}

}  // namespace

std::optional<Driver> parse_driver(std::span<const uint8_t> bytes) {
  auto h = parse_header(bytes, kDriverMagic);
  if (!h || h->id != kDriverId) return std::nullopt;
  Reader r{h->payload};
  Driver d;
  d.width = int(r.u16());
  d.height = int(r.u16());
  d.colours = int(r.u16());
  d.pages = int(r.u16());
  if (!r.need(48)) return std::nullopt;
  r.pos += 48;
  unsigned count = r.u16(), gw = r.u8(), gh = r.u8();
  if (!r.ok || count != 256 || gw != 8 || gh != 8 || !r.need(256 * 8)) return std::nullopt;
  std::memcpy(d.glyphs.data(), h->payload.data() + r.pos, 256 * 8);
  r.pos += 256 * 8;
  if (r.pos != h->payload.size() || d.width != 640 || d.height != 480 || d.colours != 16)
    return std::nullopt;
  return d;
}

std::optional<StrokeFont> parse_font(std::span<const uint8_t> bytes) {
  auto h = parse_header(bytes, kFontMagic);
  if (!h || (h->id != 1 && h->id != 2)) return std::nullopt;
  Reader r{h->payload};
  StrokeFont f;
  f.id = int(h->id);
  f.name = h->name;
  f.first = int(r.u8());
  unsigned count = r.u8();
  f.height_px = int(r.u16());
  f.ascent = int(r.u8());
  f.descent = int(r.u8());
  if (!r.ok || count == 0 || f.first + count > 256 || f.height_px <= 0 || f.ascent + f.descent <= 0)
    return std::nullopt;
  std::vector<std::pair<unsigned, unsigned>> index(count);
  for (auto& [offset, advance] : index) {
    offset = r.u16();
    advance = r.u8();
  }
  unsigned stroke_bytes = r.u16();
  if (!r.ok || stroke_bytes % 3 != 0 || !r.need(stroke_bytes)) return std::nullopt;
  std::span<const uint8_t> strokes = h->payload.subspan(r.pos, stroke_bytes);
  if (r.pos + stroke_bytes != h->payload.size()) return std::nullopt;
  f.glyphs.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    Glyph& g = f.glyphs[i];
    g.advance = int(index[i].second);
    const size_t start = index[i].first;
    if (start % 3 != 0) return std::nullopt;
    // The glyph runs to its end mark: found first, so that its strokes are
    // taken in one allocation (every program parses its fonts at start).
    size_t end = start;
    for (;; end += 3) {
      if (end + 3 > strokes.size()) return std::nullopt;  // glyph without its end mark
      const uint8_t op = strokes[end];
      if (op == kEnd) break;
      if (op != kMove && op != kDraw) return std::nullopt;
    }
    g.strokes.resize((end - start) / 3);
    for (size_t k = 0, p = start; p < end; ++k, p += 3)
      g.strokes[k] = {strokes[p], int8_t(strokes[p + 1]), int8_t(strokes[p + 2])};
  }
  return f;
}

// Read with the system's calls rather than a file stream: a stream sets up
// the C++ locale, which costs every program a tenth of its start-up and of
// its memory.
std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
  // Not blocking on a pipe that nobody writes to; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::vector<uint8_t>> out;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
      if (done == bytes.size()) bytes.resize(done + 4096);  // grown since
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        bytes.resize(done);
        out = std::move(bytes);
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return out;
}

}  // namespace graph::files
