// DOS file names, the path search, DOS text streams and raw handles.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory: GoogleTest builds a new fixture object per test,
// SetUp fills root_ and TearDown deletes the whole tree. Tests can therefore reuse names such as
// VELM.MNU without seeing each other's files.
class Dir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array and
    // not a string literal. The result points into this array, and root_ takes a copy before the
    // array goes out of scope.
    char tmpl[] = "/tmp/pcfilesXXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Writes a file below root_, making its parent directories first, and returns its full path.
  // Calling it again for the same name truncates and refills the existing file, which
  // SeekingRereadsAFileChangedInPlace depends on.
  std::string put(const std::string& rel, const std::string& bytes) {
    const fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    // Binary mode keeps CR LF and Ctrl-Z exactly as given. The temporary stream closes at the end
    // of the statement, so the bytes are written before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string root_;
};

using Names = Dir;

TEST_F(Names, ExactNameFirstThenACaseInsensitiveMatch) {
  put("Menus/VELM.MNU", "x");
  EXPECT_EQ(dos::dos_name(root_ + "/Menus/VELM.MNU"), root_ + "/Menus/VELM.MNU");
  // The directory part is matched without regard to case too: menus resolves to Menus.
  EXPECT_EQ(dos::dos_name(root_ + "/menus/velm.mnu"), root_ + "/Menus/VELM.MNU");
  EXPECT_EQ(dos::dos_name(root_ + "/MENUS/Velm.Mnu"), root_ + "/Menus/VELM.MNU");
  // Nothing matches: the name stays as written.
  EXPECT_EQ(dos::dos_name(root_ + "/menus/other.mnu"), root_ + "/menus/other.mnu");
  // The separator is added only when the directory does not already end in one.
  EXPECT_EQ(dos::join("dir", "VELM.MNU"), "dir/VELM.MNU");
  EXPECT_EQ(dos::join("dir/", "VELM.MNU"), "dir/VELM.MNU");
}

TEST_F(Names, PathSearchTakesTheGivenNameThenPathDirectoriesInOrder) {
  put("a/VELM.MNU", "a");
  put("b/velm.mnu", "b");
  put("c/VELM.MNU", "c");
  fs::create_directories(root_ + "/d/VELM.MNU");  // a directory never matches
  // The order matters: first a directory that has the wanted name, then a missing directory, then
  // b with a lower-case file, then c with the exact spelling. The expected b/velm.mnu shows that
  // PATH order counts before exact case.
  const std::string path = root_ + "/d:" + root_ + "/none:" + root_ + "/b:" + root_ + "/c";
  // The name as given wins when it exists.
  EXPECT_EQ(dos::searchpath_in(root_ + "/a/VELM.MNU", path), root_ + "/a/VELM.MNU");
  // Otherwise its bare name along PATH, the first existing file in order,
  // found whatever its case.
  EXPECT_EQ(dos::searchpath_in(root_ + "/missing/VELM.MNU", path), root_ + "/b/velm.mnu");
  EXPECT_EQ(dos::searchpath_in("missing/VELM.MNU", root_ + "/c:" + root_ + "/b"),
            root_ + "/c/VELM.MNU");
  EXPECT_FALSE(dos::searchpath_in(root_ + "/missing/NONE.MNU", path).has_value());
  EXPECT_FALSE(dos::searchpath_in("", path).has_value());
}

TEST_F(Names, ProgramsAreFoundAsTheShellFindsThem) {
  // A file made by ofstream has no execute bit, so this one stands for a plain file that comes
  // earlier in PATH than the programs.
  const std::string plain = put("a/tool", "not a program");
  const std::string first = put("b/tool", "#!/bin/sh\n");
  const std::string second = put("c/tool", "#!/bin/sh\n");
  chmod(first.c_str(), 0755);
  chmod(second.c_str(), 0755);
  fs::create_directories(root_ + "/d/tool");  // a directory is no program
  const char* saved = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string old_path = saved ? saved : "";
  setenv("PATH", (root_ + "/d:" + root_ + "/a:" + root_ + "/b:" + root_ + "/c").c_str(), 1);
  // Along PATH: the first executable file, not a plain file or a directory.
  EXPECT_EQ(dos::find_program("tool"), first);
  // A name with a slash is taken as written.
  EXPECT_EQ(dos::find_program(second), second);
  // The name has a slash, so PATH is not searched, but the file must still be executable.
  EXPECT_FALSE(dos::find_program(plain).has_value());
  EXPECT_FALSE(dos::find_program("no-such-tool").has_value());
  EXPECT_FALSE(dos::find_program("").has_value());
  // The environment belongs to the whole process, so PATH is put back for later tests. The checks
  // above use EXPECT, which carries on after a failure, so this line is still reached.
  setenv("PATH", old_path.c_str(), 1);
}

TEST_F(Names, RelativeNamesCountFromTheCurrentDirectoryAndComeBackFull) {
  put("menu/VELM.MNU", "x");
  const fs::path old = fs::current_path();
  // The current directory is also shared by the process. Both searches run first and the old
  // directory is restored before their results are checked.
  fs::current_path(root_);
  const auto found = dos::searchpath_in("menu/velm.mnu", "");
  // A relative PATH entry counts from the current directory as well, and the result is still a
  // full path.
  const auto via_path = dos::searchpath_in("VELM.MNU", "menu");
  fs::current_path(old);
  EXPECT_EQ(found, root_ + "/menu/VELM.MNU");
  EXPECT_EQ(via_path, root_ + "/menu/VELM.MNU");
}

// Reads every line of a stream with a buffer of n, with the offset before each.
std::vector<std::pair<int32_t, std::string>> lines(dos::TextStream& s, int n) {
  std::vector<std::pair<int32_t, std::string>> out;
  std::vector<char> buf(static_cast<size_t>(n));
  for (;;) {
    // The offset is taken before the read, so it belongs to the first byte of the line that gets
    // returns.
    const int32_t at = s.tell();
    if (!s.gets(buf.data(), n)) break;
    out.emplace_back(at, buf.data());
  }
  return out;
}

using Lines = std::vector<std::pair<int32_t, std::string>>;

// Offsets count bytes in the file, not characters returned: "@one\r\n" gives five characters but
// the next line starts at 6. With n = 4 a read gives at most three characters and the terminator,
// so "abcdefgh\r\n" comes back as "abc", "def" and "gh\n" at offsets 0, 3 and 6, and the next line
// starts at 10.
TEST(TextStream, ReadsLinesTheDosWay) {
  struct Case {
    const char* name;
    std::string bytes;
    int n;
    Lines expected;
  } cases[] = {
      {"CR LF", "@one\r\nxy\r\n", 100, {{0, "@one\n"}, {6, "xy\n"}}},
      {"LF only", "@one\nxy\n", 100, {{0, "@one\n"}, {5, "xy\n"}}},
      {"no final line break", "ab\r\ncd", 100, {{0, "ab\n"}, {4, "cd"}}},
      {"lone CR kept", "a\rb\r\n", 100, {{0, "a\rb\n"}}},
      {"Ctrl-Z ends the file",
       "ab\r\n\x1a"
       "cd\r\n",
       100,
       {{0, "ab\n"}}},
      {"Ctrl-Z inside a line", "ab\x1a\r\ncd", 100, {{0, "ab"}}},
      {"long lines split at n-1",
       "abcdefgh\r\nij\r\n",
       4,
       {{0, "abc"}, {3, "def"}, {6, "gh\n"}, {10, "ij\n"}}},
      {"CR LF split by the buffer", "abc\r\nd", 4, {{0, "abc"}, {3, "\n"}, {5, "d"}}},
      {"empty", "", 100, {}},
  };
  for (const auto& c : cases) {
    auto s = dos::memopen(c.bytes);
    EXPECT_EQ(lines(*s, c.n), c.expected) << c.name;
    EXPECT_TRUE(s->eof()) << c.name;
  }
}

TEST(TextStream, SeekAndTellAreFileOffsetsAndEndLeavesTheBufferAlone) {
  auto s = dos::memopen("@p1\r\nline\r\n@p2\r\n");
  char buf[100];
  ASSERT_NE(s->gets(buf, sizeof buf), nullptr);
  ASSERT_NE(s->gets(buf, sizeof buf), nullptr);
  // "@p1\r\n" is 5 bytes and "line\r\n" is 6, so two lines end at 11, and offset 5 is the start of
  // the second line.
  EXPECT_EQ(s->tell(), 11);
  EXPECT_EQ(s->seek(5), 0);
  ASSERT_NE(s->gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "line\n");
  EXPECT_EQ(s->seek(-1), -1);
  // The text has 16 bytes. Seeking past its end succeeds, and only the next read reports the end.
  EXPECT_EQ(s->seek(100), 0);
  std::strcpy(buf, "kept");
  EXPECT_EQ(s->gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "kept");
  EXPECT_TRUE(s->eof());
  s->rewind();
  EXPECT_FALSE(s->eof());
  EXPECT_EQ(s->getc(), '@');
}

using Files = Dir;

TEST_F(Files, OpensTextFilesForReadingAndUpdate) {
  const std::string p = put("VELM.MNU", "@a\r\nb\r\n");
  auto s = dos::fopen(root_ + "/velm.mnu", "r+t");
  ASSERT_NE(s, nullptr);
  char buf[10];
  ASSERT_NE(s->gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "@a\n");
  EXPECT_EQ(s->tell(), 4);
  EXPECT_NE(dos::fopen(p, "rt"), nullptr);
  EXPECT_EQ(dos::fopen(root_ + "/NONE.MNU", "rt"), nullptr);
  EXPECT_EQ(dos::fopen(root_, "rt"), nullptr);  // a directory
  EXPECT_EQ(dos::fopen(p, "wt"), nullptr);      // never opened for writing
}

TEST_F(Files, UpdateModeRefusesAFileTheUserMayNotWrite) {
  const std::string p = put("VELM.MNU", "@a\r\n");
  chmod(p.c_str(), 0444);
  EXPECT_EQ(dos::fopen(p, "r+t"), nullptr);
  EXPECT_NE(dos::fopen(p, "rt"), nullptr);
}

TEST_F(Files, SeekingRereadsAFileChangedInPlace) {
  const std::string p = put("VELM.MNU", "old\r\n");
  auto s = dos::fopen(p, "rt");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getc(), 'o');
  // put truncates the same file instead of replacing it, so the open stream still refers to it.
  // The first getc came before this, so a stream that kept its old buffer over rewind would return
  // 'o' again.
  put("VELM.MNU", "new\r\n");
  s->rewind();
  EXPECT_EQ(s->getc(), 'n');
}

TEST_F(Files, HandlesReadRawBytesWithTheFilesLength) {
  // The literal is split after \x1a because a hex escape takes every hex digit that follows, and c
  // and d are hex digits.
  std::string bytes =
      "ab\r\n\x1a"
      "cd";
  // Seven bytes and 5000 more make 5007. The length and the read must cover them all, since Ctrl-Z
  // ends text streams but not raw handles.
  bytes += std::string(5000, 'z');
  const std::string p = put("FILE.TXT", bytes);
  dos::Handle h = dos::open_read(root_ + "/file.txt");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos::filelength(h), static_cast<int64_t>(bytes.size()));
  std::vector<uint8_t> buf(bytes.size() + 10);
  EXPECT_EQ(dos::read(h, buf), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(bytes.size())), bytes);
  // At the end of the file read gives 0, while a handle that is not open gives -1.
  EXPECT_EQ(dos::read(h, buf), 0);
  dos::Handle moved = std::move(h);
  EXPECT_FALSE(h.ok());
  EXPECT_TRUE(moved.ok());
  dos::Handle none = dos::open_read(root_ + "/none.txt");
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(dos::filelength(none), -1);
  EXPECT_EQ(dos::read(none, buf), -1);
}

TEST(Machine, FreeMemoryIsWhatTheKernelReportsAvailable) {
  // The loop stops at the wanted key with kb already holding its number, because the key is
  // compared after both are read. For other lines getline discards the rest.
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string rest;
  while (in >> key >> kb && key != "MemAvailable:") std::getline(in, rest);
  const uint64_t free = dos::farcoreleft();
  EXPECT_GT(free, 200000u);
  if (key == "MemAvailable:") {
    // Within a quarter of the figure just read (memory moves between reads).
    EXPECT_GT(free, kb * 1024 / 4 * 3);
    EXPECT_LT(free, kb * 1024 / 4 * 5);
  }
}

TEST(Environment, PutenvReachesGetenvAndRefusesTextWithoutEquals) {
  EXPECT_EQ(dos::putenv("PCTEST_VAR=1"), 0);
  ASSERT_NE(dos::getenv("PCTEST_VAR"), nullptr);
  EXPECT_STREQ(dos::getenv("PCTEST_VAR"), "1");
  // An empty value still defines the variable: getenv returns an empty string, not the null it
  // gives for a name never set.
  EXPECT_EQ(dos::putenv("PCTEST_EMPTY="), 0);
  ASSERT_NE(dos::getenv("PCTEST_EMPTY"), nullptr);
  EXPECT_STREQ(dos::getenv("PCTEST_EMPTY"), "");
  EXPECT_EQ(dos::putenv("NOEQUALS"), -1);
  EXPECT_EQ(dos::putenv("=x"), -1);
  EXPECT_EQ(dos::getenv("PCTEST_NEVER_SET"), nullptr);
}

}  // namespace
