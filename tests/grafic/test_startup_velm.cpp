// VELM's form: the driver and the stroked fonts come from VELMDIR.
#include <filesystem>
#include <fstream>

#include "grafic_test_util.h"

using namespace grafic_test;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before anything reads it. Binary mode keeps them unchanged.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// VELMDIR is a global that keeps its value from one test to the next, so each test here sets it
// before calling Initgrafics. A path longer than the buffer is cut and still terminated.
void use_dir(const std::string& dir) {
  std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", dir.c_str());
}

}  // namespace

// Graphics never start in the parent process, because Initgrafics is called in the death test's
// child alone; hence there is no Restore here.
TEST(VelmGraficStartUp, DriverThatCannotBeHadEndsWithItsName) {
  struct Case {
    const char* name;
    const char* driver;  // the contents of EGAVGA.BGI, or nullptr for none
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr,
       "^\n Graphics error: Device driver file not found \\(EGAVGA\\.BGI\\)\n$"},
      {"damaged", "PCGD not a driver",
       "^\n Graphics error: Invalid device driver file \\(EGAVGA\\.BGI\\)\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch_dir(std::string("velm-driver-") + c.name);
    // With nullptr the directory stays empty, which leads to the "not found" message; a file with
    // the wrong contents leads to "Invalid" instead.
    if (c.driver != nullptr) write_file(dir + "/EGAVGA.BGI", c.driver);
    use_dir(dir);
    // The child goes through the test again, rebuilding the directory before it makes this call.
    // The parent waits here for the child to end, so the removal below cannot take the files away
    // too early.
    EXPECT_EXIT(GRAFIC_STDOUT_TO_STDERR(grafic::Initgrafics()), testing::ExitedWithCode(1),
                c.message);
    std::filesystem::remove_all(dir);
  }
}

TEST(VelmGraficStartUp, DriverFromVelmDirStartsGraphics) {
  // The driver alone is enough to start; fonts are read when first chosen.
  const std::string dir = scratch_dir("velm-driver-only");
  copy_share_file("EGAVGA.BGI", dir);
  use_dir(dir);
  EXPECT_EQ(grafic::Initgrafics(), 0);
  EXPECT_EQ(grafic::MAXX, 639);
  EXPECT_EQ(grafic::MAXY, 479);
  EXPECT_EQ(grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1), 0);  // the bitmap font needs no file
  grafic::Restore();
  std::filesystem::remove_all(dir);
}

// Graphics start in the parent and again in the child, and the font is asked for in the child
// alone. Both therefore need a good driver file, so that the failure seen is the font's and not
// the driver's.
TEST(VelmGraficStartUp, FontThatCannotBeHadEndsTextStyle132WithItsName) {
  struct Case {
    const char* name;
    int16_t font;
    const char* file;      // the font file present, damaged
    const char* contents;  // nullptr: the font file is missing
    const char* message;
  };
  const Case cases[] = {
      {"triplex-missing", 1, "TRIP.CHR", nullptr,
       "^ TextStyle132 Error: Font file not found \\(TRIP\\.CHR\\)\n$"},
      {"small-missing", 2, "LITT.CHR", nullptr,
       "^ TextStyle132 Error: Font file not found \\(LITT\\.CHR\\)\n$"},
      {"triplex-damaged", 1, "TRIP.CHR", "PCGF\1\0",
       "^ TextStyle132 Error: Invalid font file \\(TRIP\\.CHR\\)\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch_dir(std::string("velm-font-") + c.name);
    copy_share_file("EGAVGA.BGI", dir);
    // Turning contents into a std::string stops at the first zero byte, so the damaged font file
    // holds five bytes: the letters PCGF and a 1.
    if (c.contents != nullptr) write_file(dir + "/" + c.file, c.contents);
    use_dir(dir);
    // A fatal check, since without graphics the font call below would not test what it is meant
    // to.
    ASSERT_EQ(grafic::Initgrafics(), 0);
    EXPECT_EXIT(GRAFIC_STDOUT_TO_STDERR(grafic::TextStyle132(c.font, 0, 2, 6, 5, 3, 2)),
                testing::ExitedWithCode(1), c.message);
    // Ends the graphics this case started, so that the next one begins with a fresh Initgrafics on
    // its own directory.
    grafic::Restore();
    std::filesystem::remove_all(dir);
  }
}
