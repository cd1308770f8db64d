// The driver and font files: read from the directory given to initgraph
// (names in any case), validated, and reported by name when missing or
// damaged; the same bytes held in the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/graph/builtin.h"
#include "platform/graph/files.h"
#include "platform/graph/graph.h"
#include "platform/graph/internal.h"

namespace fs = std::filesystem;

namespace {

using namespace graph;

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Files : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    setenv("PC_DISPLAY", "headless", 1);
    console::detail::reset();
    graph::detail::reset_device();
    dir = fs::path(::testing::TempDir()) / ("graph_files_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    closegraph();
    graph::detail::reset_device();
    fs::remove_all(dir);
  }
  void copy(const char* name, const std::string& as = "") {
    fs::copy_file(fs::path(PC_SHARE_DIR) / name, dir / (as.empty() ? name : as));
  }
  void damage(const std::string& name, size_t at) {
    auto b = slurp(dir / name);
    b[at] ^= 0x40;
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  }
  int start() {
    int gd = DETECT, gm = 0;
    initgraph(&gd, &gm, dir.c_str());
    return graphresult();
  }
};

TEST_F(Files, TheBuildsFilesAreTheBytesHeldInTheProgram) {
  auto same = [](const char* name, std::span<const uint8_t> held) {
    auto b = slurp(fs::path(PC_SHARE_DIR) / name);
    return std::equal(b.begin(), b.end(), held.begin(), held.end());
  };
  EXPECT_TRUE(same("EGAVGA.BGI", builtin_egavga()));
  EXPECT_TRUE(same("TRIP.CHR", builtin_triplex()));
  EXPECT_TRUE(same("LITT.CHR", builtin_small()));
  EXPECT_EQ(registerbgifont(builtin_triplex()), TRIPLEX_FONT);
  EXPECT_EQ(registerbgifont(builtin_small()), SMALL_FONT);
  EXPECT_GE(registerbgidriver(builtin_egavga()), 0);
}

TEST_F(Files, AMissingDriverFileIsNamed) {
  EXPECT_EQ(start(), grFileNotFound);
  EXPECT_EQ(grapherrormsg(grFileNotFound), "Device driver file not found (EGAVGA.BGI)");
  EXPECT_EQ(console::mode(), console::Mode::Text);  // still in text mode
  // An empty path means the registered driver only.
  int gd = DETECT, gm = 0;
  initgraph(&gd, &gm, "");
  EXPECT_EQ(graphresult(), grFileNotFound);
}

// A directory, a pipe or a device under a file's name is not the file (a
// directory used to end the program with an uncaught read error; a pipe
// nobody writes to would hang it).
TEST_F(Files, SomethingElseUnderAFilesNameIsNotFound) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.make(dir / "EGAVGA.BGI");
    EXPECT_EQ(start(), grFileNotFound);
    fs::remove(dir / "EGAVGA.BGI");
    copy("EGAVGA.BGI");
    c.make(dir / "TRIP.CHR");
    ASSERT_EQ(start(), grOk);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, USER_CHAR_SIZE);
    EXPECT_EQ(graphresult(), grFontNotFound);
    closegraph();
  }
}

TEST_F(Files, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    size_t at;  // byte changed
  } cases[] = {{"magic", 0}, {"version", 4}, {"length", 17}, {"check", 21}, {"payload", 200}};
  for (const auto& c : cases) {
    fs::remove(dir / "EGAVGA.BGI");
    copy("EGAVGA.BGI");
    damage("EGAVGA.BGI", c.at);
    EXPECT_EQ(start(), grInvalidDriver) << c.what;
    EXPECT_EQ(grapherrormsg(grInvalidDriver), "Invalid device driver file (EGAVGA.BGI)");
  }
  // Cut short, and a font file where the driver belongs.
  auto b = slurp(fs::path(PC_SHARE_DIR) / "EGAVGA.BGI");
  b.resize(b.size() - 1);
  EXPECT_FALSE(files::parse_driver(b));
  EXPECT_FALSE(files::parse_driver(builtin_small()));
  EXPECT_FALSE(files::parse_font(builtin_egavga()));
  EXPECT_EQ(registerbgidriver(builtin_small()), grInvalidDriver);
  auto f = std::vector<uint8_t>(builtin_triplex().begin(), builtin_triplex().end());
  f[40] ^= 1;
  EXPECT_EQ(registerbgifont(f), grInvalidFont);
}

TEST_F(Files, FontsLoadWhenFirstSelectedAndFailByName) {
  copy("EGAVGA.BGI", "egavga.bgi");  // DOS names have no case
  copy("LITT.CHR");
  ASSERT_EQ(start(), grOk);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  EXPECT_EQ(graphresult(), grFontNotFound);
  EXPECT_EQ(grapherrormsg(grFontNotFound), "Font file not found (TRIP.CHR)");
  EXPECT_EQ(textheight("H"), 8);  // left on the bitmap font
  settextstyle(SMALL_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(textheight("H"), 10);
  // Once loaded a font stays, even if its file goes; a damaged one is named.
  fs::remove(dir / "LITT.CHR");
  settextstyle(SMALL_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  EXPECT_EQ(graphresult(), grOk);
  copy("TRIP.CHR", "trip.chr");
  damage("trip.chr", 300);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(grapherrormsg(grInvalidFont), "Invalid font file (TRIP.CHR)");
}

TEST_F(Files, NoDisplayIsHardwareNotDetected) {
  // No display to open: the test hides the one it may have.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("PC_DISPLAY", "window", 1);
  console::detail::reset();
  copy("EGAVGA.BGI");
  EXPECT_EQ(start(), grNotDetected);
  EXPECT_EQ(grapherrormsg(grNotDetected), "Graphics hardware not detected");
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  setenv("PC_DISPLAY", "headless", 1);
  console::detail::reset();
}

}  // namespace
