// Runs the built saver as a child program on a headless console of its own
// and reads back its snapshots.
#pragma once

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace moxil_test {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;              // exit code, -1 when it did not exit
  std::vector<fs::path> shots;  // snapshot files in order
  std::string trace;            // the PC_TRACE text
  std::string out;              // standard output
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh scratch directory for one run.
inline fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("moxil-test-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "shots");
  return dir;
}

// Runs `moxil ARGS` headless with the key script `keys`.
inline Outcome run_moxil(const std::string& name, const std::string& args,
                         const std::string& keys) {
  const fs::path dir = scratch(name);
  const std::string cmd = "env -u PC_CONSOLE PC_DISPLAY=headless PC_KEYS=" + quote(keys) +
                          " PC_SNAPSHOTS=" + quote((dir / "shots").string()) +
                          " PC_TRACE=" + quote((dir / "trace.txt").string()) + " " +
                          quote(std::string(PC_BIN_DIR) + "/moxil") + " " + args + " >" +
                          quote((dir / "out.txt").string()) + " 2>&1 </dev/null";
  Outcome run;
  const int raw = std::system(cmd.c_str());
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  for (const auto& entry : fs::directory_iterator(dir / "shots"))
    if (entry.path().extension() == ".png") run.shots.push_back(entry.path());
  std::sort(run.shots.begin(), run.shots.end());
  run.trace = slurp(dir / "trace.txt");
  run.out = slurp(dir / "out.txt");
  return run;
}

// A PNG snapshot as palette numbers (kWidth x kHeight); nothing when it cannot
// be read or holds a colour outside the palette.
inline std::optional<std::vector<uint8_t>> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  if (image.width != console::kWidth || image.height != console::kHeight) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  std::vector<uint8_t> pixels(console::kPageBytes);
  for (size_t n = 0; n < pixels.size(); ++n) {
    const uint32_t color =
        uint32_t(rgb[3 * n]) << 16 | uint32_t(rgb[3 * n + 1]) << 8 | rgb[3 * n + 2];
    const auto* found =
        std::find(std::begin(console::kPalette), std::end(console::kPalette), color);
    if (found == std::end(console::kPalette)) return std::nullopt;
    pixels[n] = static_cast<uint8_t>(found - std::begin(console::kPalette));
  }
  return pixels;
}

}  // namespace moxil_test
