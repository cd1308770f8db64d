// mkicon: the desktop icon, made from a screen that the suite drew itself.
//   mkicon SNAPSHOT.png SIZE OUT.png
// Reads a palette snapshot of the headless console (a page of the sample
// menu), scales it down to fit a SIZE x SIZE square with each icon pixel the
// average of the screen pixels it covers, centres it on a transparent square
// and writes that as an RGBA PNG.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/png.h"

namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

struct Rgba {
  std::vector<uint8_t> bytes;  // 4 bytes a pixel, row by row
  int size = 0;                // width and height
};

// The part of screen pixel `p` (an interval [p, p+1)) that lies in [a, b).
double Overlap(int p, double a, double b) {
  return std::max(0.0, std::min<double>(p + 1, b) - std::max<double>(p, a));
}

// The screen scaled by area averaging into the middle of a transparent
// square of `size` pixels, its proportions kept.
Rgba Scale(const console::PngImage& screen, int size) {
  Rgba out;
  out.size = size;
  out.bytes.assign(static_cast<std::size_t>(size) * size * 4, 0);
  const double scale = std::min(double(size) / screen.width, double(size) / screen.height);
  const int w = std::max(1, int(screen.width * scale + 0.5));
  const int h = std::max(1, int(screen.height * scale + 0.5));
  const int x0 = (size - w) / 2, y0 = (size - h) / 2;
  const double sx = double(screen.width) / w, sy = double(screen.height) / h;
  for (int y = 0; y < h; ++y) {
    const double top = y * sy, bottom = (y + 1) * sy;
    for (int x = 0; x < w; ++x) {
      const double left = x * sx, right = (x + 1) * sx;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int py = int(top); py < std::min(screen.height, int(bottom) + 1); ++py) {
        const double fy = Overlap(py, top, bottom);
        if (fy <= 0) continue;
        for (int px = int(left); px < std::min(screen.width, int(right) + 1); ++px) {
          const double f = fy * Overlap(px, left, right);
          if (f <= 0) continue;
          const uint32_t rgb =
              console::kPalette[screen.pixels[std::size_t(py) * screen.width + px] & 15];
          sum[0] += f * ((rgb >> 16) & 0xFF);
          sum[1] += f * ((rgb >> 8) & 0xFF);
          sum[2] += f * (rgb & 0xFF);
          area += f;
        }
      }
      uint8_t* o = &out.bytes[(std::size_t(y0 + y) * size + (x0 + x)) * 4];
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::min(255.0, sum[c] / area + 0.5));
      o[3] = 255;
    }
  }
  return out;
}

bool Write(const std::string& path, const Rgba& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, img.size, img.size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.size; ++y)
      png_write_row(png, &img.bytes[std::size_t(y) * img.size * 4]);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mkicon SNAPSHOT.png SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < kMinSize || size > kMaxSize) {
    std::fprintf(stderr, "mkicon: size %s is not %d to %d\n", argv[2], kMinSize, kMaxSize);
    return 2;
  }
  const auto screen = console::read_png(argv[1]);
  if (!screen || screen->width <= 0 || screen->height <= 0) {
    std::fprintf(stderr, "mkicon: %s is no palette snapshot of the console\n", argv[1]);
    return 1;
  }
  if (!Write(argv[3], Scale(*screen, size))) {
    std::fprintf(stderr, "mkicon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
