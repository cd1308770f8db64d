// Helpers of the toolkit tests (see grafic_test_util.h).
#include "grafic_test_util.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace grafic_test {
namespace {

// The console is headless in every test, before anything attaches to it; a
// child of a death test runs again from the start so that it shares nothing
// but the files with its parent.
struct HeadlessSetup {
  HeadlessSetup() {
    setenv("PC_DISPLAY", "headless", 1);
    unsetenv("PC_SNAPSHOTS");
    unsetenv("PC_TRACE");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
} headless_setup;

bool write_png(const std::string& path, const std::vector<uint8_t>& px) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(console::kPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(console::kPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(console::kPalette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kH; ++y) png_write_row(png, px.data() + static_cast<size_t>(y) * kW);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Reads a palette PNG of the screen's size as colour numbers; empty on failure.
std::vector<uint8_t> read_png(const std::string& path) {
  std::vector<uint8_t> px;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return px;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return {};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_image_width(png, info) == kW && png_get_image_height(png, info) == kH &&
      png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_bit_depth(png, info) == 8) {
    px.resize(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
      png_read_row(png, px.data() + static_cast<size_t>(y) * kW, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return px;
}

std::string diff_text(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  std::ostringstream out;
  int count = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      if (expected[i] == actual[i]) continue;
      if (count < 8)
        out << " (" << x << "," << y << ") expected " << int(expected[i]) << " got "
            << int(actual[i]) << ";";
      ++count;
    }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ:" + out.str();
}

}  // namespace

void start_graphics() {
#ifdef GRAFIC_FORM_VELM
  std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", PC_SHARE_DIR);
  grafic::Initgrafics();
#else
  ASSERT_EQ(grafic::Initgrafics(), 0);
#endif
  grafic::SetBkgColor(0);
  grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
  grafic::ClearIt();
}

void Canvas::hline(int x1, int x2, int y, uint8_t c) {
  for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) at(x, y) = c;
}
void Canvas::vline(int x, int y1, int y2, uint8_t c) {
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) at(x, y) = c;
}
void Canvas::rect(int l, int t, int r, int b, uint8_t c) {
  hline(l, r, t, c);
  hline(l, r, b, c);
  vline(l, t, b, c);
  vline(r, t, b, c);
}
void Canvas::fill(int l, int t, int r, int b, uint8_t c) {
  for (int y = t; y <= b; ++y) hline(l, r, y, c);
}

Canvas screen() {
  Canvas c;
  const auto page = console::page(0);
  std::copy(page.begin(), page.end(), c.px.begin());
  return c;
}

testing::AssertionResult same_screen(const Canvas& expected) {
  const std::string diff = diff_text(expected.px, screen().px);
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << diff;
}

std::string scratch_dir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("grafic-tests-" + std::to_string(getuid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

void copy_share_file(const std::string& file, const std::string& dir) {
  fs::copy_file(fs::path(PC_SHARE_DIR) / file, fs::path(dir) / file,
                fs::copy_options::overwrite_existing);
}

testing::AssertionResult matches_golden(const std::string& name) {
  const fs::path dir = fs::path(PC_SOURCE_DIR) / "tests" / "files" / "grafic";
  const std::string reference = (dir / (name + ".png")).string();
  const std::vector<uint8_t> actual = screen().px;
  const std::vector<uint8_t> expected = read_png(reference);
  if (expected.empty()) {
    write_png(reference, actual);
    return testing::AssertionFailure()
           << "no reference image; wrote " << reference << ": look at it";
  }
  const std::string diff = diff_text(expected, actual);
  if (diff.empty()) return testing::AssertionSuccess();
  const std::string actual_path = (dir / (name + "-ACTUAL.png")).string();
  write_png(actual_path, actual);
  return testing::AssertionFailure() << diff << " (wrote " << actual_path << ")";
}

}  // namespace grafic_test
