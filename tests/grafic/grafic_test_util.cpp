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

// The console is headless in every test, before anything attaches to it.
struct HeadlessSetup {
  HeadlessSetup() {
    setenv("PC_DISPLAY", "headless", 1);
    unsetenv("PC_SNAPSHOTS");
    unsetenv("PC_TRACE");
  }
} headless_setup;

// A death test's child runs the test binary again from the start, so that it
// shares nothing with its parent but the files and the environment.
class DeathTestStyle : public testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
testing::Environment* const death_test_style =
    testing::AddGlobalTestEnvironment(new DeathTestStyle);

bool write_png(const std::string& path, const std::vector<uint8_t>& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = kH;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  uint8_t colormap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colormap[3 * i] = static_cast<uint8_t>(console::kPalette[i] >> 16);
    colormap[3 * i + 1] = static_cast<uint8_t>(console::kPalette[i] >> 8);
    colormap[3 * i + 2] = static_cast<uint8_t>(console::kPalette[i]);
  }
  return png_image_write_to_file(&image, path.c_str(), 0, px.data(), kW, colormap) != 0;
}

// Reads a PNG of the screen's size as colour numbers (each pixel's colour
// looked up in the palette); empty on failure.
std::vector<uint8_t> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (image.width != kW || image.height != kH ||
      png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH, 0xFF);
  for (size_t i = 0; i < px.size(); ++i) {
    const uint32_t colour =
        uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    for (uint8_t c = 0; c < 16; ++c)
      if (console::kPalette[c] == colour) px[i] = c;
  }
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
