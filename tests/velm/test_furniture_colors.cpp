// Colour names, the status colours and the page marker line's settings.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "furniture_util.h"
#include "platform/dos/dos.h"
#include "velm/GCOLORS.h"
#include "velm/GFONTS.h"
#include "velm/GPAGE.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace {

using namespace velm;

// Turns colour names and size settings into numbers and checks the results, from a single name up
// to a whole page marker line. Apart from the plain lookups, the functions under test leave their
// answers in globals, so cases that expect a value to stay unchanged must preset it first. Marker
// lines go through an in-memory file that is indexed and positioned on its first page before the
// settings are read. Names are copied into a writable buffer here because Parse_Color changes its
// argument.
int Color_Of(const char* name) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s", name);
  return Parse_Color(buf);
}

// An unknown name gives 0, the same value as BLACK, so a caller cannot tell the two apart.
// Matching is exact apart from case: a leading or trailing space, or a missing inner one, already
// makes a name unknown.
TEST(ColorNames, NamesInAnyCaseAndNothingElse) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"BLACK", 0},      {"blue", 1},           {"Green", 2},        {"CYAN", 3},
      {"red", 4},        {"MAGENTA", 5},        {"brown", 6},        {"light gray", 7},
      {"DARK GRAY", 8},  {"Light Blue", 9},     {"LIGHT GREEN", 10}, {"light cyan", 11},
      {"LIGHT RED", 12}, {"light magenta", 13}, {"YELLOW", 14},      {"white", 15},
      {" BLUE", 0},      {"BLUE ", 0},          {"LIGHTGRAY", 0},    {"", 0},
      {",RED", 0},       {"GREY", 0},
  };
  for (const auto& [name, color] : cases) EXPECT_EQ(Color_Of(name), color) << '"' << name << '"';
  char text[] = "light gray";
  Parse_Color(text);
  EXPECT_STREQ(text, "LIGHT GRAY");  // upper-cased in place
}

TEST(ColorNames, StatusLineColorsFromTheCaretLine) {
  struct Case {
    const char* line;
    int background, text;
  };
  // The caret line names only the background; the text colour follows from it. LIGHT GREEN gives
  // background 10 with text 0, while LIGHT MAGENTA gives 13 with text 1. Spaces, tabs and line
  // ends after the name are ignored, and an unknown or empty name ends as 0 with text 7.
  const std::vector<Case> cases = {
      {"^BLACK\n", 0, 7},      {"^LIGHT GRAY   \n", 7, 15}, {"^light green\n", 10, 0},
      {"^YELLOW\r\n", 14, 0},  {"^WHITE\t \n", 15, 0},      {"^LIGHT MAGENTA\n", 13, 1},
      {"^BLUE\n", 1, 15},      {"^LIGHT CYAN\n", 11, 15},   {"^LIGHT RED\n", 12, 15},
      {"^DARK GRAY\n", 8, 15}, {"^nonsense\n", 0, 7},       {"^\n", 0, 7},
  };
  for (const Case& c : cases) {
    std::snprintf(TextLine01, sizeof TextLine01, "%s", c.line);
    Get_StatColr();
    EXPECT_EQ(StatWin_Color, c.background) << c.line;
    EXPECT_EQ(StatTxt_Color, c.text) << c.line;
  }
}

TEST(ColorNames, EntryColourLineTakesFortyNineCharacters) {
  EXPECT_EQ(Line_Color("#yellow  \n", 49), 14);
  // What stands past the 49 characters taken is not part of the name.
  const std::string padded = "#YELLOW" + std::string(42, ' ') + "junk\n";
  // The marker and YELLOW take 7 characters and the spaces 42, which makes exactly 49, so "junk"
  // starts just past the limit. With a limit of 99 it joins the name, which is then unknown and
  // gives 0.
  EXPECT_EQ(Line_Color(padded.c_str(), 49), 14);
  EXPECT_EQ(Line_Color(padded.c_str(), 99), 0);
}

// Settings from page marker lines, each read from a small file.
class MarkerLine : public ::testing::Test {
 protected:
  // These are the values a setting keeps when the marker line does not supply it; the title
  // numbers equal the FontSz35 row. Tests also call this between cases, since the globals would
  // otherwise carry over.
  void SetUp() override {
    TWin_Color = 1, TTxt_Color = 15, MainWin_Color = 1, MainTxt_Color = 15;
    UT1 = 6, UT2 = 5, UT3 = 1, UT4 = 1;
  }
  // The globals are raw pointers, while the stream belongs to file_ and goes away with the
  // fixture.
  void TearDown() override {
    A_File = nullptr;
    Fil = nullptr;
  }
  // The index must be built before FstPage can seek to the first marker, and Get_Color_Info then
  // reads from that position. The stream stays in file_ so that a test can move to another page
  // afterwards.
  int Read(const std::string& bytes) {
    file_ = dos::memopen(bytes);
    InitNdx(0, file_.get());
    Do_Indexes(file_.get());
    FstPage();
    return Get_Color_Info();
  }
  std::vector<int> Colors() const { return {TWin_Color, TTxt_Color, MainWin_Color, MainTxt_Color}; }
  std::vector<int> Title() const { return {UT1, UT2, UT3, UT4}; }
  static std::vector<int> Row(const int16_t* r) { return {r[0], r[1], r[2], r[3]}; }

  std::unique_ptr<dos::TextStream> file_;
};

TEST_F(MarkerLine, FieldsClosedByACommaAreTaken) {
  struct Case {
    std::string marker;
    std::vector<int> colors;  // title bar, title text, page, entries
  };
  // A field without its closing comma keeps the SetUp value, whereas a closed field with an
  // unknown name becomes 0. In "@BLUE,,RED," the unknown second field gives 0, and the two fields
  // after it stay at 1 and 15.
  const std::vector<Case> cases = {
      {"@BLUE,WHITE,CYAN,BLACK,TSize=13", {1, 15, 3, 0}},
      {"@red,yellow,", {4, 14, 1, 15}},
      {"@BLUE,,RED,", {1, 0, 1, 15}},               // the second field is ",RED"
      {"@GREEN,RED,BROWN,MAGENTA", {2, 4, 6, 15}},  // no comma after the fourth
      {"@", {1, 15, 1, 15}},
      {"@NOT A COLOUR,LIGHT GRAY,", {0, 7, 1, 15}},
      {"@" + std::string(40, 'A') + ",WHITE,", {0, 15, 1, 15}},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(Read(";c\r\n" + c.marker + "\r\n!Title\r\n"), 0);
    EXPECT_EQ(Colors(), c.colors);
  }
}

TEST_F(MarkerLine, TitleSizeAfterTheFourthComma) {
  struct Case {
    const char* marker;
    const int16_t* row;
  };
  const std::vector<Case> cases = {
      {"@BLUE,WHITE,CYAN,BLACK,TSize=13", FontSz13},
      {"@BLUE,WHITE,CYAN,BLACK,TSize=7", FontSz07},  // one digit and the line end
      {"@BLUE,WHITE,CYAN,BLACK,TSize=35", FontSz35},
      {"@BLUE,WHITE,CYAN,BLACK,TSize=99", FontSz11},  // not a title size
      {"@BLUE,WHITE,CYAN,BLACK,TSize=12", FontSz11},  // page sizes are not title sizes
      {"@BLUE,WHITE,CYAN,BLACK,TSize=RR", FontSz11},  // no digits: the fallback size
      {"@BLUE,WHITE,CYAN,BLACK,", FontSz35},          // unchanged
      {"@BLUE,WHITE,TSize=13,", FontSz35},            // not after the fourth comma
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.marker);
    Read(std::string(c.marker) + "\r\n!Title\r\n");
    EXPECT_EQ(Title(), Row(c.row));
  }
}

TEST_F(MarkerLine, EndOfFileViewChangesNothing) {
  Read("@RED,RED,RED,RED,TSize=07\r\n!Title\r\nentry\r\n");
  // The first page has just set its own colours and title size, so known values go back in before
  // the end mark is tried.
  SetUp();
  ASSERT_EQ(NxtPage(), 1);  // the end mark
  EXPECT_EQ(Get_Color_Info(), -1);
  EXPECT_EQ(Colors(), (std::vector<int>{1, 15, 1, 15}));
  EXPECT_EQ(Title(), Row(FontSz35));
}

TEST(FontSizes, LookupsFallBackToTheirDefaultRows) {
  const std::vector<std::pair<int, const int16_t*>> page = {
      {8, FontSz08},  {10, FontSz10}, {12, FontSz12}, {14, FontSz14}, {16, FontSz16},
      {18, FontSz18}, {20, FontSz20}, {24, FontSz24}, {36, FontSz36}, {0, FontSz10},
      {9, FontSz10},  {22, FontSz10}, {7, FontSz10}};
  // The comparison is between addresses, so the lookup must return the table row itself and not an
  // equal copy.
  for (const auto& [size, row] : page) EXPECT_EQ(Page_Font_Row(size), row) << size;
  const std::vector<std::pair<int, const int16_t*>> title = {
      {7, FontSz07},  {9, FontSz09},  {11, FontSz11}, {13, FontSz13}, {15, FontSz15},
      {17, FontSz17}, {19, FontSz19}, {21, FontSz21}, {23, FontSz23}, {35, FontSz35},
      {25, FontSz11}, {8, FontSz11},  {0, FontSz11}};
  for (const auto& [size, row] : title) EXPECT_EQ(Title_Font_Row(size), row) << size;
}

TEST(FontSizes, SizeSettingsCopyTheirRow) {
  Set_PageSize(24);
  EXPECT_EQ((std::vector<int>{UM1, UM2, UM3, UM4}), (std::vector<int>{16, 7, 7, 2}));
  // 11 is no page size, so the default row of size 10 must replace all four numbers left by size
  // 24.
  Set_PageSize(11);
  EXPECT_EQ((std::vector<int>{UM1, UM2, UM3, UM4}), (std::vector<int>{6, 5, 3, 2}));
  Set_TitleSize(19);
  EXPECT_EQ((std::vector<int>{UT1, UT2, UT3, UT4}), (std::vector<int>{6, 8, 1, 1}));
}

}  // namespace
