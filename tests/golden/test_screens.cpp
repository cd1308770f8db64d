// The programs' screens as a user meets them (every page of the sample menu,
// the Keys help page, the about box, the end-of-file view, TARN on a labelled
// diskette image, the screen saver's modes, the viewer), rendered headless at
// a fixed clock and free-memory figure by scripts/screenshots.sh and compared
// pixel for pixel with tests/golden/images/. A mismatch leaves the actual
// screen and a difference image in build/Testing/golden/.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRefs = fs::path(PC_SOURCE_DIR) / "tests/golden/images";
const fs::path kOut = PC_GOLDEN_OUT;

struct Image {
  unsigned w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Image read_png(const fs::path& file) {
  Image img;
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, file.c_str())) return img;
  p.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(p));
  if (!png_image_finish_read(&p, nullptr, rgb.data(), 0, nullptr)) return img;
  img.w = p.width;
  img.h = p.height;
  img.rgb = std::move(rgb);
  return img;
}

bool write_png(const fs::path& file, const Image& img) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = img.w;
  p.height = img.h;
  p.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&p, file.c_str(), 0, img.rgb.data(), 0, nullptr) != 0;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Renders every screen into build/Testing/golden/ with the screenshot script.
bool render() {
  std::error_code ec;
  fs::remove_all(kOut, ec);
  fs::create_directories(kOut);
  const std::string cmd = "bash '" + std::string(PC_SOURCE_DIR) + "/scripts/screenshots.sh' '" +
                          fs::path(PC_BIN_DIR).parent_path().string() + "' '" + kOut.string() +
                          "' >'" + (kOut / "render.log").string() + "' 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Compares one screen; on a mismatch writes NAME-diff.png: the reference
// dimmed, the differing pixels in bright magenta.
void expect_same(const std::string& name) {
  const fs::path ref = kRefs / (name + ".png"), got = kOut / (name + ".png");
  Image want = read_png(ref), have = read_png(got);
  ASSERT_FALSE(want.rgb.empty()) << "unreadable reference " << ref;
  ASSERT_FALSE(have.rgb.empty()) << "no rendered screen " << got;
  ASSERT_EQ(want.w, have.w) << name;
  ASSERT_EQ(want.h, have.h) << name;
  Image diff = want;
  size_t differ = 0;
  for (size_t i = 0; i + 2 < want.rgb.size(); i += 3) {
    const bool same = want.rgb[i] == have.rgb[i] && want.rgb[i + 1] == have.rgb[i + 1] &&
                      want.rgb[i + 2] == have.rgb[i + 2];
    for (int k = 0; k < 3; ++k)
      diff.rgb[i + size_t(k)] = same ? uint8_t(want.rgb[i + size_t(k)] / 4) : (k == 1 ? 0 : 255);
    differ += !same;
  }
  if (differ) {
    const fs::path d = kOut / (name + "-diff.png");
    write_png(d, diff);
    ADD_FAILURE() << name << ": " << differ << " pixels differ from " << ref << "; the screen is "
                  << got << ", the difference " << d
                  << ". If the change is meant, run scripts/screenshots.sh and look at it.";
  }
}

TEST(Screens, EachScreenIsItsReferencePixelForPixel) {
  ASSERT_TRUE(render()) << slurp(kOut / "render.log");
  const char* const names[] = {
      "velm-page1",       "velm-page2",       "velm-page3",
      "velm-page4",       "velm-menu",        "velm-help",
      "velm-about",       "velm-end-of-file", "tarn",
      "moxil-shapes",     "moxil-circles",    "moxil-arcs",
      "moxil-shapearc",   "moxil-onearc",     "moxil-DoPatn",
      "moxil-spacecones", "velm-check-boxes", "velm-text-sizes",
      "velm-title-sizes",
  };
  for (const char* n : names) expect_same(n);
  for (const char* n : {"viewr", "viewr-logo"}) {
    EXPECT_EQ(slurp(kOut / (std::string(n) + ".txt")), slurp(kRefs / (std::string(n) + ".txt")))
        << n;
  }
}

// The guide's pictures are references as they stand, so what the guide shows
// is what the test above checks.
TEST(Screens, TheGuidesPicturesAreTheReferences) {
  const fs::path docs = fs::path(PC_SOURCE_DIR) / "docs/images";
  int seen = 0;
  for (const auto& e : fs::directory_iterator(docs)) {
    const fs::path ref = kRefs / e.path().filename();
    if (!fs::exists(ref)) {
      ADD_FAILURE() << e.path() << " is made by no reference";
    } else {
      EXPECT_EQ(slurp(e.path()), slurp(ref)) << e.path();
    }
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
