// Snapshots of the screen as the user sees it (PNG for graphics, text and
// attribute files for text mode), PNG reading and writing, and the code page
// 437 table.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/internal.h"
#include "platform/console/lazy_png.h"
#include "platform/console/png.h"
#include "platform/console/unicode.h"

namespace console {

namespace {

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

const std::array<std::string, 256>& utf8_table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = utf8(cp437_to_unicode(static_cast<uint8_t>(i)));
    return t;
  }();
  return table;
}

// mkdir -p: each missing prefix in turn, private to the user (the screens of
// a session are theirs).
void make_dir(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
  }
}

std::string failure(const std::string& path, int err) {
  return "cannot write " + path + ": " + std::strerror(err);
}

// Opens `path` as a new file. An old regular file of ours there is removed
// first (a run writes over the snapshots of an earlier one); anything else
// (a link planted in a shared directory, another user's file, a device) is
// left alone and the write fails.
int create_fresh(const std::string& path, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) error = failure(path, errno);
  return fd;
}

// Writes a whole new file; on any failure (disk full, file size limit) the
// partial file is removed.
bool write_text_file(const std::string& path, const std::string& body, std::string& error) {
  const int fd = create_fresh(path, error);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < body.size()) {
    const ssize_t n = write(fd, body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int err = done < body.size() ? (errno ? errno : ENOSPC) : 0;
  if (close(fd) != 0 || err) {
    error = failure(path, err ? err : errno);
    unlink(path.c_str());
    return false;
  }
  return true;
}

// The PNG encoder over an open stream; false when a write failed.
bool png_to(FILE* f, std::span<const uint8_t> pixels, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  // Four bits a pixel and zlib's fastest level: a screen is mostly runs of one
  // colour, and this takes a fifth of the time of eight bits at the default
  // level for files a little larger (bench_graph's BM_SnapshotMenuPage;
  // run-length only is no faster and larger). No filter, no time chunk: the
  // same screen gives the same bytes.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_buffer_size(png, 1 << 16);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(kPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(kPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(kPalette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  // Two pixels a byte, the left one in the high four bits.
  std::vector<uint8_t> row((static_cast<size_t>(width) + 1) / 2);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels.data() + static_cast<size_t>(y) * width;
    int x = 0;
    for (; x + 1 < width; x += 2)
      row[x / 2] = static_cast<uint8_t>((in[x] & 0x0F) << 4 | (in[x + 1] & 0x0F));
    if (x < width) row[x / 2] = static_cast<uint8_t>((in[x] & 0x0F) << 4);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(f) == 0 && !std::ferror(f);
}

bool write_png_fresh(const std::string& path, std::span<const uint8_t> pixels, int width,
                     int height, std::string& error) {
  if (pixels.size() < static_cast<size_t>(width) * height) {
    error = "cannot write " + path + ": no page to show";
    return false;
  }
  if (!detail::lazy::load_png()) {  // says why
    error = "cannot write " + path + ": no PNG library";
    return false;
  }
  const int fd = create_fresh(path, error);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    error = failure(path, errno);
    close(fd);
    unlink(path.c_str());
    return false;
  }
  errno = 0;
  bool ok = png_to(f, pixels, width, height);
  const int err = errno ? errno : ENOSPC;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    error = failure(path, err);
    unlink(path.c_str());
  }
  return ok;
}

}  // namespace

std::string_view cp437_utf8(uint8_t ch) {
  return utf8_table()[ch];
}

bool write_png(const std::string& path, std::span<const uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height)
    return false;
  std::string error;
  return write_png_fresh(path, pixels, width, height, error);
}

std::optional<PngImage> read_png(const std::string& path) {
  if (!detail::lazy::load_png()) return std::nullopt;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  PngImage out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint32_t c = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    int idx = -1;
    for (int k = 0; k < 16; ++k)
      if (kPalette[k] == c) idx = k;
    if (idx < 0) return std::nullopt;
    out.pixels[i] = static_cast<uint8_t>(idx);
  }
  return out;
}

namespace detail {

std::string write_snapshot(const std::string& dir, unsigned number, std::string& error) {
  make_dir(dir);
  char name[32];
  std::snprintf(name, sizeof name, "%04u", number);
  const std::string base = dir + "/" + name;
  if (mode() == Mode::Graphics) {
    const std::string path = base + ".png";
    if (!write_png_fresh(path, page(visual_page()), kWidth, kHeight, error)) return {};
    return path;
  }
  std::string chars, attrs;
  const auto cells = shown_text();  // the own terminal's screen when there is one
  // Characters written as Unicode show as they are: a wide one once, for its
  // two cells, a combining mark after its base.
  const bool own = text_screen_active();
  static const char hex[] = "0123456789ABCDEF";
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < kTextCols; ++c) {
      const int i = r * kTextCols + c;
      const Cell cell = cells[i];
      if (own) {
        chars += cp437_utf8(cell.ch);
      } else {
        for (const char32_t u : cell_chars(cells, i)) chars += utf8_of(u);
      }
      attrs += hex[cell.attr >> 4];
      attrs += hex[cell.attr & 0x0F];
    }
    chars += '\n';
    attrs += '\n';
  }
  const std::string path = base + ".txt";
  if (!write_text_file(path, chars, error)) return {};
  if (!write_text_file(base + ".attr.txt", attrs, error)) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace detail

}  // namespace console
