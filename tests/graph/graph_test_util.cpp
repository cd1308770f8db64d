#include "graph_test_util.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/console/console.h"
#include "platform/console/host.h"
#include "platform/graph/builtin.h"
#include "platform/graph/graph.h"
#include "platform/graph/internal.h"

namespace graph_test {

void Device::SetUp() {
  setenv("PC_DISPLAY", "headless", 1);
  unsetenv("PC_TRACE");
  unsetenv("PC_KEYS");
  console::detail::reset();
  graph::detail::reset_device();
  ASSERT_GE(graph::registerbgidriver(graph::builtin_egavga()), 0);
  ASSERT_GE(graph::registerbgifont(graph::builtin_triplex()), 0);
  ASSERT_GE(graph::registerbgifont(graph::builtin_small()), 0);
  int gd = graph::DETECT, gm = 0;
  graph::initgraph(&gd, &gm, "");
  ASSERT_EQ(graph::graphresult(), graph::grOk);
}

void Device::TearDown() {
  graph::closegraph();
  graph::detail::reset_device();
}

int px(int x, int y) {
  return console::page(0)[size_t(y) * console::kWidth + size_t(x)];
}

int count(int x0, int y0, int x1, int y1, int c) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += px(x, y) == c;
  return n;
}

int count_all(int c) {
  return count(0, 0, console::kWidth - 1, console::kHeight - 1, c);
}

std::string rows(int x0, int y0, int x1, int y1) {
  std::string s;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) s += px(x, y) ? "0123456789ABCDEF"[px(x, y)] : '.';
    s += '\n';
  }
  return s;
}

bool write_png(const std::string& file, const std::vector<uint8_t>& page) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, console::kWidth, console::kHeight, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(console::kWidth * 3);
  for (int y = 0; y < console::kHeight; ++y) {
    for (int x = 0; x < console::kWidth; ++x) {
      uint32_t c = console::kPalette[page[size_t(y) * console::kWidth + size_t(x)] & 15];
      row[size_t(x) * 3] = uint8_t(c >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

std::vector<uint8_t> read_png(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  if (image.width != unsigned(console::kWidth) || image.height != unsigned(console::kHeight)) {
    png_image_free(&image);
    return {};
  }
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  std::vector<uint8_t> page(console::kPageBytes);
  for (size_t i = 0; i < page.size(); ++i) {
    uint32_t c = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    int n = 0;
    while (n < 16 && console::kPalette[n] != c) ++n;
    if (n == 16) return {};
    page[i] = uint8_t(n);
  }
  return page;
}

void expect_golden(const std::string& name) {
  auto span = console::page(console::visual_page());
  std::vector<uint8_t> page(span.begin(), span.end());
  std::string ref = std::string(PC_SOURCE_DIR) + "/tests/files/graph/" + name + ".png";
  if (!std::filesystem::exists(ref)) {
    write_png(ref, page);
    ADD_FAILURE() << "no reference image; wrote " << ref << " (look at it, then commit it)";
    return;
  }
  std::vector<uint8_t> want = read_png(ref);
  ASSERT_FALSE(want.empty()) << "unreadable reference " << ref;
  size_t diff = 0;
  for (size_t i = 0; i < page.size(); ++i) diff += page[i] != want[i];
  if (diff) {
    std::string actual = std::string(PC_SOURCE_DIR) + "/tests/files/graph/" + name + "-ACTUAL.png";
    write_png(actual, page);
    ADD_FAILURE() << diff << " pixels differ from " << ref << "; see " << actual;
  }
}

}  // namespace graph_test
