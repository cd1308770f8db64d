// The page index: positions recorded for small menu files and the moves
// through them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "furniture_util.h"
#include "platform/dos/dos.h"
#include "velm/GCOLORS.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace {

using namespace velm;

// Indexes `bytes` as the menu file (or the help file) and keeps the stream.
class PageIndex : public ::testing::Test {
 protected:
  void Index(const std::string& bytes, int help = 0) {
    file_ = dos::memopen(bytes);
    useini = static_cast<int16_t>(help);
    InitNdx(help, file_.get());
    Do_Indexes(file_.get());
  }
  void TearDown() override { useini = 0; }

  // The slots that hold positions, up to the first unused one after slot 0.
  std::vector<int32_t> Slots() const {
    std::vector<int32_t> out{IndxArea[0]};
    for (int k = 1; k < kIndexSlots && IndxArea[k] != 0; ++k) out.push_back(IndxArea[k]);
    return out;
  }
  // The line at the current file position.
  std::string Line() {
    char buf[102] = {};
    if (!file_->gets(buf, sizeof buf)) return "<eof>";
    return buf;
  }

  std::unique_ptr<dos::TextStream> file_;
};

std::string Pages(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += "@\r\n!Page " + std::to_string(k) + "\r\n";
  return out;
}

TEST_F(PageIndex, RecordsLineStartsForEveryLineEndForm) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int32_t> slots;  // pages, then the end mark
  };
  const std::vector<Case> cases = {
      // a comment, pages at 4 and 13, the last line at 18
      {"CR LF", ";c\r\n@A,\r\n!T\r\n@B,\r\n!U\r\n", {4, 13, 18}},
      {"LF only", ";c\n@A,\n!T\n@B,\n!U\n", {3, 10, 14}},
      {"first line is a page", "@\r\n!T\r\nx\r\n", {0, 7}},
      {"ends with an @ line", "@\r\n!T\r\n@\r\n", {0, 7, 7}},
      {"no page at all", ";only\r\n;lines\r\n", {7}},
      {"empty file", "", {0}},
      // a line without its line end is not a line of the file
      {"unfinished last line", "@\r\n!T\r\n@X", {0, 3}},
      // a NUL byte at a line start ends neither the line nor the file
      {"NUL at a line start", std::string("@\r\n\0x\r\n@\r\n!T\r\n", 14), {0, 7, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Index(c.bytes);
    EXPECT_EQ(Slots(), c.slots);
    EXPECT_EQ(EofPtr, c.slots.back());
    EXPECT_EQ(IndxPtr, static_cast<int32_t>(c.slots.size()) - 1);
  }
}

TEST_F(PageIndex, MovesSeekToThePageMarker) {
  Index(";before\r\n@RED,\r\n!One\r\n@BLUE,\r\n!Two\r\n@GREEN,\r\n!Three\r\n");
  EXPECT_EQ(FstPage(), 0);
  EXPECT_EQ(Line(), "@RED,\n");
  EXPECT_EQ(NxtPage(), 1);
  EXPECT_EQ(Line(), "@BLUE,\n");
  EXPECT_EQ(Current_Page(), 1);
  EXPECT_EQ(Line(), "@BLUE,\n");
  EXPECT_EQ(NxtPage(), 2);
  EXPECT_EQ(NxtPage(), 3);  // the end mark: the last line
  EXPECT_EQ(Line(), "!Three\n");
  EXPECT_EQ(FilePos, EofPtr);
  EXPECT_EQ(NxtPage(), 0);  // wrapped
  EXPECT_EQ(Line(), "@RED,\n");
  EXPECT_EQ(PrevPage2(), 0);  // not below the first page
  EXPECT_EQ(LastPage2(), 2);
  EXPECT_EQ(Line(), "@GREEN,\n");
  EXPECT_EQ(PrevPage2(), 1);
  EXPECT_EQ(Line(), "@BLUE,\n");
}

TEST_F(PageIndex, LastPageOfSmallFiles) {
  Index("@\r\n!Only\r\n");
  EXPECT_EQ(LastPage2(), 0);
  Index(";no pages\r\n");
  FstPage();
  EXPECT_EQ(LastPage2(), 0);
}

TEST_F(PageIndex, OverLongLineIsOneLine) {
  // 150 characters: the first 101 are read, the rest up to the line end is
  // skipped. Its "@" is no page of its own; the next line is read whole.
  const std::string line = std::string(101, 'x') + "@" + std::string(48, 'y') + "\r\n";
  Index("@\r\n!T\r\n" + line + "!U\r\n");
  EXPECT_EQ(Slots(), (std::vector<int32_t>{0, 7 + 152}));
  FstPage();
  char buf[kLineSize] = {};
  EXPECT_EQ(Get_Line(file_.get(), buf, sizeof buf), 2);
  EXPECT_EQ(Get_Line(file_.get(), buf, sizeof buf), 3);
  EXPECT_EQ(Get_Line(file_.get(), buf, sizeof buf), 101);
  EXPECT_EQ(std::string(buf), std::string(101, 'x'));
  EXPECT_EQ(Get_Line(file_.get(), buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf), "!U\n");
  EXPECT_EQ(Get_Line(file_.get(), buf, sizeof buf), -1);
  EXPECT_EQ(std::string(buf), "!U\n") << "left as it was";
}

TEST_F(PageIndex, LineReadsAtTheBufferAndTheFileEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // what each read gives, up to the end of the file
  };
  const std::string x100(100, 'x');
  const std::vector<Case> cases = {
      {"100 characters and the line end", x100 + "\r\n;\r\n", {x100 + "\n", ";\n"}},
      {"101 characters", x100 + "y\r\n;\r\n", {x100 + "y", ";\n"}},
      {"LF line ends", "a\nb\n", {"a\n", "b\n"}},
      {"a last line without its line end", "a\r\nb", {"a\n"}},
      {"an over-long last line without its line end", "a\r\n" + x100 + x100, {"a\n"}},
      {"a NUL inside a line", std::string("a\0b\r\nc\r\n", 8), {"a", "c\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_ = dos::memopen(c.bytes);
    std::vector<std::string> got;
    char buf[kLineSize] = {};
    while (Get_Line(file_.get(), buf, sizeof buf) != -1) got.emplace_back(buf);
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(PageIndex, FiftyMenuPagesFit) {
  Index(Pages(50));
  EXPECT_EQ(IndxPtr, 50);
  EXPECT_EQ(LastPage2(), 49);
  EXPECT_EQ(Line(), "@\n");
  EXPECT_EQ(NxtPage(), 50);
  EXPECT_EQ(NxtPage(), 0);
}

TEST_F(PageIndex, FiftyOneMenuPagesStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message goes to standard output; the death test reads standard error.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        Index(Pages(51));
      },
      ::testing::ExitedWithCode(0), "\n Menu has more than 50 pages.\n");
}

TEST_F(PageIndex, LongHelpFileIsCutAtTheTable) {
  Index(Pages(70), 1);
  EXPECT_EQ(IndxPtr, kIndexSlots - 1);
  EXPECT_EQ(MaxNdx, kHelpMaxNdx);
  for (int k = 1; k < kIndexSlots; ++k) EXPECT_NE(IndxArea[k], 0) << k;
  // Navigation stays within the help file's slots and wraps after them.
  IndxPtr = kHelpMaxNdx;
  EXPECT_EQ(NxtPage(), 0);
  // No free slot and no end mark: the last page is the last slot reached.
  EXPECT_EQ(LastPage2(), kHelpMaxNdx);
  EXPECT_EQ(Line(), "@\n");
  EXPECT_EQ(Current_Page(), kHelpMaxNdx);
}

// Help files around the table's size, with and without a closing "@" line:
// the last page is found whether the end mark lands in the last slot that
// navigation reaches, in the table's last slot, or fits nowhere.
TEST_F(PageIndex, LastPageOfHelpFilesThatFillTheTable) {
  struct Case {
    int pages;
    bool closing_at;
    int32_t last;       // the slot End goes to
    std::string title;  // the line after its "@" line
  };
  const std::vector<Case> cases = {
      {48, false, 47, "!Page 47\n"}, {48, true, 48, "<eof>"},       {49, false, 48, "!Page 48\n"},
      {49, true, 49, "<eof>"},       {50, false, 49, "!Page 49\n"}, {50, true, 50, "<eof>"},
      {60, false, 50, "!Page 50\n"}, {60, true, 50, "!Page 50\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + (c.closing_at ? " pages and @" : " pages"));
    Index(Pages(c.pages) + (c.closing_at ? "@\r\n" : ""), 1);
    FstPage();
    EXPECT_EQ(LastPage2(), c.last);
    EXPECT_EQ(Line(), "@\n");
    EXPECT_EQ(Line(), c.title);
    // From any page before it, and again from the last page itself.
    IndxPtr = c.last / 2;
    EXPECT_EQ(LastPage2(), c.last);
    EXPECT_EQ(LastPage2(), c.last);
    EXPECT_EQ(Current_Page(), c.last);
  }
}

// A file indexed after a longer one keeps nothing of it: the longer help
// file's positions reach the table's last slot, past the help file's
// MaxNdx, and the shorter one's last page is found before its own end mark.
TEST_F(PageIndex, AFileIndexedAfterALongerOneKeepsNothingOfIt) {
  Index(Pages(60), 1);
  ASSERT_NE(IndxArea[kIndexSlots - 1], 0);
  Index(Pages(50), 1);
  EXPECT_EQ(IndxArea[kIndexSlots - 1], 0);
  FstPage();
  EXPECT_EQ(LastPage2(), 49);
  EXPECT_EQ(Line(), "@\n");
  EXPECT_EQ(Line(), "!Page 49\n");
}

}  // namespace
