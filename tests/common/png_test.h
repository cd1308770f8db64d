// Palette PNGs in the tests: a screen read back as colour numbers through the
// platform's own reader, and the comparison with a golden image that every
// test area uses. A mismatch leaves the actual screen and a difference image
// in the build tree's Testing/ folder for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/png.h"

namespace test_png {

namespace fs = std::filesystem;

// An image read back: colour numbers 0..15, row by row.
using Image = console::PngImage;

// Reads a palette PNG; nothing when it cannot be read or holds a colour
// outside the standard palette.
inline std::optional<Image> read(const fs::path& file) {
  return console::read_png(file.string());
}

// A whole graphics screen (kWidth x kHeight) read back; nothing when the file
// cannot be read, holds a colour outside the palette or has another size.
inline std::optional<std::vector<uint8_t>> read_screen(const fs::path& file) {
  auto image = read(file);
  if (!image || image->width != console::kWidth || image->height != console::kHeight)
    return std::nullopt;
  return std::move(image->pixels);
}

// The folder of a test area's output in the build tree (build/Testing/AREA).
inline fs::path output_dir(const std::string& area) {
  return fs::path(PC_BIN_DIR).parent_path() / "Testing" / area;
}

// How two screens of `width` pixels a row differ: the count and the first
// eight differing pixels; empty when they are the same.
inline std::string difference(std::span<const uint8_t> expected, std::span<const uint8_t> actual,
                              int width) {
  std::ostringstream out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (count < 8)
      out << " (" << i % std::size_t(width) << "," << i / std::size_t(width) << ") expected "
          << int(expected[i]) << " got " << int(actual[i]) << ";";
    ++count;
  }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ:" + out.str();
}

// The difference image: the reference dimmed where the pixels agree, light
// magenta (13, which no dimmed colour is) where they differ.
inline std::vector<uint8_t> difference_image(std::span<const uint8_t> expected,
                                             std::span<const uint8_t> actual) {
  std::vector<uint8_t> out(expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const uint8_t c = expected[i] & 15;
    const uint8_t dim = c > 8 ? uint8_t(c - 8) : c == 8 ? 0 : c == 7 ? 8 : c;
    out[i] = expected[i] == actual[i] ? dim : 13;
  }
  return out;
}

// Compares `actual` (colour numbers, `width` x `height`) with the reference
// image `reference`. A mismatch writes NAME-ACTUAL.png and NAME-DIFF.png into
// `out_dir`; a missing or unreadable reference fails, with the actual screen
// written there to look at (and to copy to the reference if it is right).
inline testing::AssertionResult matches_golden(std::span<const uint8_t> actual, int width,
                                               int height, const fs::path& reference,
                                               const fs::path& out_dir) {
  const std::string name = reference.stem().string();
  const fs::path actual_file = out_dir / (name + "-ACTUAL.png");
  const fs::path diff_file = out_dir / (name + "-DIFF.png");
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  fs::remove(actual_file, ec);
  fs::remove(diff_file, ec);
  const auto expected = read(reference);
  if (!expected) {
    console::write_png(actual_file.string(), actual, width, height);
    return testing::AssertionFailure()
           << "no readable reference " << reference << " (missing, or a colour outside the "
           << "palette); the screen is " << actual_file << ": look at it";
  }
  if (expected->width != width || expected->height != height) {
    console::write_png(actual_file.string(), actual, width, height);
    return testing::AssertionFailure()
           << "the screen is " << width << "x" << height << ", the reference " << reference << " "
           << expected->width << "x" << expected->height << "; see " << actual_file;
  }
  const std::string diff = difference(expected->pixels, actual, width);
  if (diff.empty()) return testing::AssertionSuccess();
  console::write_png(actual_file.string(), actual, width, height);
  console::write_png(diff_file.string(), difference_image(expected->pixels, actual), width, height);
  return testing::AssertionFailure()
         << name << ": " << diff << " against " << reference << "; the screen is " << actual_file
         << ", the difference " << diff_file;
}

// The same for the page the console shows now.
inline testing::AssertionResult screen_matches_golden(const fs::path& reference,
                                                      const fs::path& out_dir) {
  const auto page = console::page(console::visual_page());
  return matches_golden(page, console::kWidth, console::kHeight, reference, out_dir);
}

}  // namespace test_png
