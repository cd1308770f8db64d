// The viewer's status row: the file name keeps to its room between the keys
// and the flags, whatever the name, and no field covers another.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "viewr_session.h"

using namespace viewr_test;

namespace {

// A scratch directory removed at the end of the test.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    char tmpl[] = "/tmp/viewr_status_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << bytes;
  }
};

// The status row as it must read: the name in columns 24 to 39, the
// beginning flag from 40 or the end flag from 46, the version from 60.
std::string status_row(const std::string& name, Flags flags) {
  std::string row = "║ -- <Up> <Dn> <Esc> --  " + name;
  for (size_t cells = utf8_cells(name).size(); cells < 16; ++cells) row += ' ';
  if (flags == Flags::Beginning) row += "Beginning of File!  ";
  if (flags == Flags::End) row += "      End of File!  ";
  if (flags == Flags::None) row += std::string(20, ' ');
  return row + "VIEWR - Ver. 1.00 ║";
}

void expect_status(const Session& r, const std::string& name) {
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(r.shots.size(), 3u);
  // First screen, then one Down into the end of the two-line file.
  EXPECT_EQ(r.shots[0].text(23), status_row(name, Flags::Beginning));
  EXPECT_EQ(r.shots[1].text(23), status_row(name, Flags::End));
  const int cells = static_cast<int>(utf8_cells(name).size());
  for (int c = 1; c <= 78; ++c)
    EXPECT_EQ(r.shots[0].attrs[23][c], c >= 25 && c < 25 + cells ? 0x2F : 0x3F)
        << "status column " << c;
}

}  // namespace

TEST(ViewrStatusRow, NamesKeepToTheirRoom) {
  Scratch tmp;
  const std::string deep = "a/deeply/nested/directory/of/notes/";
  const std::string long200 = std::string(196, 'x') + ".txt";
  struct Case {
    std::string arg;   // as typed
    std::string file;  // the file to make, under the scratch directory
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"velm.mnu", "velm.mnu", "[VELM.MNU]"},                                  // 8
      {"notes123.txt", "notes123.txt", "[NOTES123.TXT]"},                      // 12: just fits
      {"meeting-minutes-2.txt", "meeting-minutes-2.txt", "[...NUTES-2.TXT]"},  // 21
      {long200, long200, "[...XXXXXXX.TXT]"},                                  // 200
      {deep + "todo.txt", deep + "todo.txt", "[.../TODO.TXT]"},
      {"./" + deep + "todo.txt", deep + "todo.txt", "[.../TODO.TXT]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    tmp.write(c.file, "first line\r\nsecond line\r\n");
    expect_status(run_viewr({c.arg}, "<Down><Esc>", tmp.dir.string()), c.shown);
  }
}

TEST(ViewrStatusRow, TheSampleMenusOwnEntry) {
  // The sample menu views itself with viewr "$VELMDIR/VELM.MNU": a full path.
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "<Down>";
  const Session r = run_viewr({PC_SOURCE_DIR "/share/velm/VELM.MNU"}, keys + "<Esc>");
  ASSERT_EQ(r.code, 0);
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(r.shots[0].text(23), status_row("[.../VELM.MNU]", Flags::Beginning));
  EXPECT_EQ(r.shots[1].text(23), status_row("[.../VELM.MNU]", Flags::None));
  EXPECT_EQ(r.shots[r.shots.size() - 2].text(23), status_row("[.../VELM.MNU]", Flags::End));
}

TEST(ViewrStatusRow, NamesAsTheLocaleSpellsThem) {
  // Letters beyond ASCII show as their PC glyph in capitals, character by
  // character, or as typed when the PC had no glyph for the capital; a
  // character the PC had no glyph for, and a byte the locale cannot read,
  // show as '?'.
  Scratch tmp;
  struct Case {
    std::string name, locale, shown;
  };
  const std::vector<Case> cases = {
      {"ünï.txt", "C.UTF-8", "[ÜNï.TXT]"},
      {"café-ça.txt", "C.UTF-8", "[CAFÉ-ÇA.TXT]"},
      {"Ärger.txt", "C.UTF-8", "[ÄRGER.TXT]"},
      {"日記.txt", "C.UTF-8", "[??.TXT]"},
      {"\xff\xfe.txt", "C.UTF-8", "[??.TXT]"},
      {"ünï.txt", "C", "[??N??.TXT]"},
      {"überlange-dateinamen.txt", "C.UTF-8", "[...EINAMEN.TXT]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.locale);
    tmp.write(c.name, "first line\r\nsecond line\r\n");
    expect_status(run_viewr({c.name}, "<Down><Esc>", tmp.dir.string(), {"LC_ALL=" + c.locale}),
                  c.shown);
  }
}
