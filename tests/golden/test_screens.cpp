// The programs' screens as a user meets them (every page of the sample menu,
// the Keys help page, the about box, the end-of-file view, TARN on a labelled
// diskette image, the screen saver's modes, the viewer), rendered headless at
// a fixed clock and free-memory figure by scripts/screenshots.sh and compared
// pixel for pixel with tests/golden/images/. A mismatch leaves the actual
// screen and a difference image in build/Testing/golden/ (tests/common/png_test.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/png_test.h"
#include "tests/common/test_util.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRefs = fs::path(PC_SOURCE_DIR) / "tests/golden/images";
const fs::path kOut = PC_GOLDEN_OUT;

using test_util::slurp;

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

// Compares one screen; on a mismatch NAME-ACTUAL.png and NAME-DIFF.png are
// left beside it.
void expect_same(const std::string& name) {
  const fs::path got = kOut / (name + ".png");
  const auto have = test_png::read(got);
  ASSERT_TRUE(have) << "no readable rendered screen " << got
                    << " (missing, or a colour outside the palette)";
  EXPECT_TRUE(test_png::matches_golden(have->pixels, have->width, have->height,
                                       kRefs / (name + ".png"), kOut))
      << "If the change is meant, run scripts/screenshots.sh and look at it.";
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
      "velm-title-sizes", "velm-utf8-menu",   "velm-utf8-help",
      "velm-cp437-menu",  "velm-cp437-help",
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
