// Comparing a screen a terminal shows with VELM's headless snapshot of the
// same moment: pixel for pixel, but for the free-memory figure, which shows
// what the kernel reports at each start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/png.h"

namespace sixel_test {

// The page's free-memory box, right of the title.
inline bool in_memory_box(int x, int y) {
  return x >= 545 && y >= 6 && y <= 36;
}

// `got` (640x480 colour numbers) shows the page `want`.
inline bool same_page(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) return false;
  for (int y = 0; y < console::kHeight; ++y)
    for (int x = 0; x < console::kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * console::kWidth + x;
      if (!in_memory_box(x, y) && got[i] != want[i]) return false;
    }
  return true;
}

// Where `got` differs from `want`, for a failure message; both are written
// to the temporary directory as NAME-ACTUAL.png and NAME-EXPECTED.png for a
// person to look at (pixels that are no colour number black).
inline std::string difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                              const std::string& name) {
  if (got.size() != want.size()) return "no picture";
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("pc-" + name);
  std::vector<uint8_t> shown = got;
  for (auto& c : shown)
    if (c > 15) c = 0;
  console::write_png(base.string() + "-ACTUAL.png", shown, console::kWidth, console::kHeight);
  console::write_png(base.string() + "-EXPECTED.png", want, console::kWidth, console::kHeight);
  int n = 0, first = -1;
  for (size_t i = 0; i < want.size(); ++i) {
    const int x = static_cast<int>(i % console::kWidth), y = static_cast<int>(i / console::kWidth);
    if (got[i] == want[i] || in_memory_box(x, y)) continue;
    if (first < 0) first = static_cast<int>(i);
    ++n;
  }
  if (n == 0) return "same";
  return std::to_string(n) + " pixels differ, first at x " +
         std::to_string(first % console::kWidth) + " y " + std::to_string(first / console::kWidth) +
         ": " + std::to_string(got[first]) + " for " + std::to_string(want[first]) + " (" +
         base.string() + "-ACTUAL.png)";
}

}  // namespace sixel_test
