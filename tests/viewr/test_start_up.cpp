// The viewer's start-up failures and the file size limit.
#include <filesystem>
#include <fstream>
#include <string>

#include "viewr_session.h"

using namespace viewr_test;

namespace {

// A scratch directory removed at the end of the test.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    char tmpl[] = "/tmp/viewr_files_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
};

// `n` bytes of 31-byte CR LF lines numbered from 1, the last one cut short.
std::string sized_file(size_t n) {
  std::string s;
  for (int i = 1; s.size() < n; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "line %05d of the big file...\r\n", i);
    s += line;
  }
  s.resize(n);
  return s;
}

}  // namespace

TEST(ViewrStartUp, FailuresPrintTheirMessageAndExitCode) {
  Scratch tmp;
  const std::string big = tmp.write("big.txt", sized_file(32701));
  const std::string huge = tmp.write("huge.txt", sized_file(65536));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{},
       1,
       "\n -- VIEWR.EXE -- Text File Display, Ver. 1.00"
       "\n Useage is -- viewr [filname.ext] [\\1]"
       "\n [filename.ext] must be in the default DIR, or specify a complete path."
       "\n [\\1] allows cr/lf and tab characters to be seen."
       "\n <Esc> will exit at any time.\n"},
      {{"no_such_file.txt"}, 2, "\n Can't find no_such_file.txt . . .\n"},
      {{"no_such_file.txt", "\\1"}, 2, "\n Can't find no_such_file.txt . . .\n"},
      {{tmp.dir.string()}, 2, "\n Can't find " + tmp.dir.string() + " . . .\n"},
      {{big}, 3, "\n File is too big for viewr!\n"},
      {{huge}, 3, "\n File is too big for viewr!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    const Session r = run_viewr(c.args, "<Esc>");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(ViewrStartUp, LargestFileIsShownToItsEnd) {
  Scratch tmp;
  const std::string bytes = sized_file(32700);
  tmp.write("max.txt", bytes);
  const auto lines = shown_lines(bytes);
  const int downs = static_cast<int>(lines.size()) - 22;  // last line into the bottom row
  std::string keys;
  for (int i = 0; i < downs; ++i) keys += "<Down>";
  const Session r = run_viewr({"max.txt"}, keys + "<Esc>", tmp.dir.string());
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.shots.size(), static_cast<size_t>(downs + 2));
  expect_view(r.shots[0], lines, 0, Flags::Beginning);
  // The last line has no line feed, so the Down that shows it shows the end.
  expect_view(r.shots[downs], lines, downs, Flags::End);
  EXPECT_EQ(r.shots[downs].row(21), pad(lines.back()));
}

TEST(ViewrStartUp, ReadOnlyFilesAndLongNames) {
  // A read-only file opens; a name longer than the status row is cut to fit.
  Scratch tmp;
  const std::string name = std::string(120, 'n') + ".txt";
  const std::string path = tmp.write(name, "only line\r\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const Session r = run_viewr({name}, "<Esc>", tmp.dir.string());
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(r.shots[0].row(0), pad("only line"));
  // The name keeps its end and stops short of the flag and the version.
  EXPECT_EQ(r.shots[0].text(23), "║ -- <Up> <Dn> <Esc> --  [..." + std::string(7, 'N') +
                                     ".TXT]Beginning of File!  VIEWR - Ver. 1.00 ║");
}
