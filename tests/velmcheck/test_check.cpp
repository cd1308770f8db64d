// The menu checker: what it reports of menu directories with one fault each,
// its exit codes, its renders, and that what it says of pages, entries and
// their commands is what the shell itself draws and runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/png.h"
#include "tests/common/test_util.h"

namespace {

namespace fs = std::filesystem;
using test_util::slurp;

// A menu directory with the sample's driver and font files, removed at the end.
struct MenuDir {
  // Unique to each instance and deleted with it, so a MenuDir must outlive every path and process
  // that uses its directory.
  fs::path dir;
  MenuDir() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string and not
    // a temporary or a literal.
    std::string tmpl = (fs::temp_directory_path() / "velm-check-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    for (const auto& e : fs::directory_iterator(PC_SHARE_DIR)) {
      const std::string name = e.path().filename().string();
      // The sample's own menu and help files are left out so that a test decides both. A test that
      // writes no VELM.INI gets the missing help file case, and one that writes no VELM.MNU gets a
      // directory without a menu.
      if (name != "VELM.MNU" && name != "VELM.INI" && e.is_regular_file())
        fs::copy_file(e.path(), dir / name);
    }
  }
  ~MenuDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the checker starts. Binary mode leaves CR LF and bare LF exactly as the test gives them.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
};

// Lines joined with CR LF, each ended.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A small help file whose title starts with "Keys", so that the checker's warning about a missing
// "Keys..." page does not turn up in tests about the menu.
const std::vector<std::string> kHelp = {"@BLUE,WHITE,BLUE,YELLOW,", "!Keys and commands", "&TEXT",
                                        "020020Up and Down", "@"};

struct Checked {
  int code = -1;
  std::string out;
};

// Runs velm-check on the directory and hands back its exit code and captured output. The options
// come first and the directory last, and a list that ends in "-" gets no directory added. The
// output goes to check.out inside the menu directory, so it disappears with it.
Checked check(const MenuDir& m, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {std::string(PC_BIN_DIR) + "/velm-check"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (args.empty() || args.back() != "-") argv.push_back(m.dir.string());
  auto env = test_util::base_env();
  env["OUT"] = m.dir.string();
  const fs::path out = m.dir / "check.out";
  Checked c;
  c.code = test_util::run_to_end(argv, env, out, m.dir, 60).code;
  c.out = slurp(out);
  return c;
}

// The report lines of one kind ("error" or "warning") as "FILE:LINE: text".
std::vector<std::string> reports(const std::string& out, const std::string& kind) {
  std::vector<std::string> found;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // ".../VELM.MNU:12:7: warning: text"
    const std::size_t file = line.find("VELM.");
    // The tag includes its colons and blanks, so the word "error" or "warning" inside a message
    // text does not count as a report of that kind.
    const std::size_t tag = line.find(": " + kind + ": ");
    if (file == std::string::npos || tag == std::string::npos || tag < file) continue;
    // For ".../VELM.MNU:12:7: warning: text" the first colon after the file name starts the line
    // number and the next one ends it, which gives "VELM.MNU:12". The column is dropped, and the
    // text starts after the kind and the 4 characters of its two ": ", so the result is
    // "VELM.MNU:12: text".
    const std::size_t line_at = line.find(':', file) + 1;
    const std::size_t line_end = line.find(':', line_at);
    found.push_back(line.substr(file, line_end - file) + ": " + line.substr(tag + kind.size() + 4));
  }
  return found;
}

// The number after `word` in `line`, or "".
std::string number_after(const std::string& line, const std::string& word) {
  const std::size_t at = line.find(word);
  if (at == std::string::npos) return "";
  const std::size_t from = at + word.size();
  // If the digits run to the end of the line, this is npos and the length below becomes huge,
  // which substr cuts to what is left. If no digit follows the word, the result is "".
  const std::size_t end = line.find_first_not_of("0123456789", from);
  return line.substr(from, end - from);
}

struct Case {
  const char* name;
  std::vector<std::string> body;  // the page's lines after its "@" and "!" lines
  const char* kind;               // "error" or "warning"
  int line;                       // line of the menu file the report names
  const char* says;               // part of its text
};

// One page: "@..." on line 1, "!Page" on line 2, the body from line 3, a
// closing "@".
std::vector<std::string> page(const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"@BLUE,WHITE,BLUE,YELLOW,TSize=13", "!Page"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("@");
  return lines;
}

std::vector<std::string> many_entries(int n) {
  std::vector<std::string> body;
  for (int k = 0; k < n; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, "%03d%03dE%d", 10 + (k % 10) * 60, 10 + (k / 10) * 30, k);
    body.push_back(line);
    body.push_back("&TEXT");
  }
  return body;
}

std::vector<std::string> full_store() {
  // Each command takes 82 bytes of the 776 with its CR LF: the tenth does not
  // fit, the short eleventh does.
  std::vector<std::string> body;
  for (int k = 0; k < 11; ++k) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "040%03dEntry %d", 10 + 30 * k, k + 1);
    body.push_back(entry);
    std::string cmd = "&echo " + std::to_string(k + 1) + " ";
    if (k < 10) cmd += std::string(81 - cmd.size(), '#');
    body.push_back(cmd);
  }
  return body;
}

TEST(VelmCheck, ReportsEachSurpriseAtItsLine) {
  // 96 characters in the file. The report says 95 because the "&" is not counted.
  const std::string long_cmd = "&echo " + std::string(90, 'x');
  const std::vector<Case> cases = {
      {"long command", {"040050Run", long_cmd}, "error", 4, "95 characters long"},
      {"entry below the page area", {"040440Low", "&true"}, "error", 3, "outside the page area"},
      {"frame below the page area", {"040400Low", "&true"}, "error", 3, "below the page area"},
      {"free text outside",
       {"$040500Far", "040050E", "&true"},
       "error",
       3,
       "outside the page area"},
      {"too many entries", many_entries(101), "error", 203, "entry past the 100"},
      {"store full", full_store(), "error", 22, "does not fit the page's command store"},
      {"shifted pairing", full_store(), "error", 23,
       "entry 11 runs nothing: its command (line 24) went to an earlier entry"},
      {"lost command", full_store(), "error", 21,
       "entry 10 lost its command (line 22): it runs the command of line 24"},
      {"counts differ",
       {"040050One", "040080Two", "&true"},
       "warning",
       1,
       "2 entries and 1 commands"},
      {"unknown colour",
       {"#PURPLE", "040050E", "&true"},
       "warning",
       3,
       "unknown colour name \"PURPLE\""},
      {"page size", {"%.....13", "040050E", "&true"}, "warning", 3, "text size 13"},
      {"timeout", {"timeout=soon", "040050E", "&true"}, "warning", 3, "timeout=soon"},
      {"past the right edge",
       {"500050An entry that runs off the screen", "&true"},
       "warning",
       3,
       "past the right edge"},
      {"overlap",
       {"040050One", "&true", "040055Two", "&true"},
       "warning",
       5,
       "overlaps the frame of entry 1"},
      {"line too long",
       {"040050" + std::string(120, 'L'), "&true"},
       "warning",
       3,
       "longer than 101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuDir m;
    m.write("VELM.MNU", crlf(page(c.body)));
    m.write("VELM.INI", crlf(kHelp));
    const Checked r = check(m);
    const auto found = reports(r.out, c.kind);
    const std::string want = "VELM.MNU:" + std::to_string(c.line) + ": ";
    bool hit = false;
    for (const auto& f : found)
      hit = hit || (f.rfind(want, 0) == 0 && f.find(c.says) != std::string::npos);
    EXPECT_TRUE(hit) << "wanted " << c.kind << " " << want << c.says << " in:\n" << r.out;
    // A warning case must end with 0, so its menu may not cause an error anywhere else either.
    EXPECT_EQ(r.code, std::string(c.kind) == "error" ? 1 : 0) << r.out;
  }
}

TEST(VelmCheck, ReportsWholeFileFaults) {
  struct FileCase {
    const char* name;
    std::string menu;
    // With nullopt no VELM.INI is written, and MenuDir has not copied one.
    std::optional<std::string> help;
    const char* kind;
    const char* says;
  };
  std::vector<std::string> pages;
  for (int k = 0; k < 51; ++k) {
    auto p = page({"040050E", "&true"});
    // Without its closing "@" each page runs straight into the "@..." line of the next, which
    // makes one menu of 51 pages.
    p.pop_back();
    pages.insert(pages.end(), p.begin(), p.end());
  }
  std::string no_end = crlf(page({"040050E", "&true"}));
  no_end.erase(no_end.size() - 2);  // the closing "@" loses its line end
  const std::vector<FileCase> cases = {
      {"too many pages", crlf(pages), crlf(kHelp), "error", "more than 50 pages"},
      {"no title", "; nothing but a comment\r\n@\r\n", crlf(kHelp), "error", "No Titles"},
      {"no closing @", crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Page", "040050E", "&true"}), crlf(kHelp),
       "warning", "no closing \"@\" line"},
      {"last line without its end", no_end, crlf(kHelp), "warning", "no line end: VELM ignores it"},
      {"bare LF", "@BLUE,WHITE,BLUE,YELLOW,\n!Page\n040050E\n&true\n@\n", crlf(kHelp), "warning",
       "bare LF"},
      {"first page without a title", crlf({"@BLUE,WHITE,BLUE,YELLOW,", "040050E", "&true", "@"}),
       crlf(kHelp), "warning", "no \"!\" title line"},
      {"help file missing", crlf(page({"040050E", "&true"})), std::nullopt, "warning",
       "no help file"},
      {"no Keys page", crlf(page({"040050E", "&true"})),
       crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Other things", "&TEXT", "@"}), "warning",
       "no help page titled \"Keys...\""},
      {"title size", crlf({"@BLUE,WHITE,BLUE,YELLOW,TSize=12", "!Page", "040050E", "&true", "@"}),
       crlf(kHelp), "warning", "title size 12"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuDir m;
    m.write("VELM.MNU", c.menu);
    if (c.help) m.write("VELM.INI", *c.help);
    const Checked r = check(m);
    EXPECT_NE(r.out.find(std::string(c.kind) + ": "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.code, std::string(c.kind) == "error" ? 1 : 0) << r.out;
  }
}

TEST(VelmCheck, TheSampleMenuChecksCleanAndQuietPrintsOnlyErrors) {
  auto env = test_util::base_env();
  const fs::path out = fs::temp_directory_path() / "velm-check-sample.out";
  // The sample is checked where it lies, since a MenuDir would leave out its menu and help files.
  const int code = test_util::run_to_end({std::string(PC_BIN_DIR) + "/velm-check", PC_SHARE_DIR},
                                         env, out, ".", 60)
                       .code;
  const std::string text = slurp(out);
  fs::remove(out);
  EXPECT_EQ(code, 0) << text;
  EXPECT_EQ(text.find(": warning:"), std::string::npos) << text;
  // These totals belong to the sample menu and have to change whenever its pages, entries or
  // commands do.
  EXPECT_NE(text.find("4 pages, 19 entries, 19 commands; 0 errors, 0 warnings"), std::string::npos)
      << text;

  MenuDir m;
  // One warning (the colour) and one error (the long command) in the same menu: --quiet must hide
  // the first and keep the second, and the exit code stays 1.
  m.write("VELM.MNU", crlf(page({"#PURPLE", "040050E", "&echo " + std::string(90, 'x')})));
  m.write("VELM.INI", crlf(kHelp));
  const Checked q = check(m, {"--quiet"});
  EXPECT_EQ(q.code, 1);
  EXPECT_EQ(q.out.find(": warning:"), std::string::npos) << q.out;
  EXPECT_EQ(reports(q.out, "error").size(), 1u) << q.out;
}

TEST(VelmCheck, UnreadableDirectoriesAndBadUsageEndWithTwo) {
  MenuDir empty;
  // The directory does hold the copied driver and font files, so it is the missing menu alone that
  // gives the 2.
  EXPECT_EQ(check(empty).code, 2);  // no VELM.MNU
  MenuDir m;
  m.write("VELM.MNU", crlf(page({"040050E", "&true"})));
  EXPECT_EQ(check(m, {"--no-such-option"}).code, 2);
  // --boxes is refused on its own; the render test below uses it together with --render.
  EXPECT_EQ(check(m, {"--boxes"}).code, 2);
  auto env = test_util::base_env();
  // With neither an argument nor VELMDIR the checker has no directory to work on.
  env.erase("VELMDIR");
  const fs::path out = m.dir / "out";
  EXPECT_EQ(
      test_util::run_to_end({std::string(PC_BIN_DIR) + "/velm-check"}, env, out, m.dir, 60).code,
      2);
  EXPECT_EQ(test_util::run_to_end({std::string(PC_BIN_DIR) + "/velm-check", "/nonexistent"}, env,
                                  out, m.dir, 60)
                .code,
            2);
}

TEST(VelmCheck, RendersEveryPageOfMenuAndHelp) {
  MenuDir m;
  auto two = page({"040050First", "&true", "040080Second", "&true"});
  // Dropping the first page's closing "@" lets the second page follow in the same menu.
  two.pop_back();
  auto more = page({"040050Third", "&true"});
  two.insert(two.end(), more.begin(), more.end());
  m.write("VELM.MNU", crlf(two));
  m.write("VELM.INI", crlf(kHelp));
  const fs::path out = m.dir / "pages";
  ASSERT_EQ(check(m, {"--render", out.string()}).code, 0);
  for (const char* name : {"menu-01.png", "menu-02.png", "help-01.png"})
    EXPECT_TRUE(console::read_png((out / name).string())) << name;
  EXPECT_FALSE(fs::exists(out / "menu-03.png"));

  const fs::path boxed = m.dir / "boxed";
  ASSERT_EQ(check(m, {"--render", boxed.string(), "--boxes"}).code, 0);
  auto plain = console::read_png((out / "menu-01.png").string());
  auto boxes = console::read_png((boxed / "menu-01.png").string());
  ASSERT_TRUE(plain && boxes);
  // The overlay draws in light magenta, which the page itself does not use.
  int magenta_plain = 0, magenta_boxes = 0;
  // One index serves both pictures, so they must have the same number of pixels. Each comparison
  // adds 0 or 1 to its count.
  for (std::size_t k = 0; k < plain->pixels.size(); ++k) {
    magenta_plain += plain->pixels[k] == 13;
    magenta_boxes += boxes->pixels[k] == 13;
  }
  EXPECT_EQ(magenta_plain, 0);
  EXPECT_GT(magenta_boxes, 100);
}

// Generated menus: what the checker lists as the command of each entry is
// what the shell runs when that entry is chosen.
TEST(VelmCheck, PairingsAreWhatTheShellRuns) {
  // The seed is fixed and mt19937 gives the same numbers with every standard library, so a failing
  // menu can be made again. Adding, removing or reordering a draw changes the menus that follow,
  // and with them whether any command is dropped.
  std::mt19937 rng(20261222);
  int dropped = 0;  // the generated menus must show shifted pairings too
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("menu " + std::to_string(round));
    std::vector<std::string> lines;
    const int pages = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < pages; ++p) {
      lines.push_back("@BLUE,WHITE,BLUE,YELLOW,");
      lines.push_back("!Page " + std::to_string(p + 1));
      const int entries = static_cast<int>(rng() % 12);
      // One command fewer than entries, as many, or one more, but never below zero. A page with no
      // entries can still carry a command.
      const int commands = std::max(0, entries + static_cast<int>(rng() % 3) - 1);
      const bool padded = rng() % 3 == 0;  // long enough to fill the store
      for (int k = 0; k < std::max(entries, commands); ++k) {
        if (k < entries) {
          char entry[32];
          std::snprintf(entry, sizeof entry, "%03d%03dEntry %d", 40 + 20 * (k % 2), 10 + 30 * k,
                        k + 1);
          lines.push_back(entry);
        }
        if (k < commands) {
          // Each command records the line it stands on.
          std::string cmd = "&echo " + std::to_string(lines.size() + 1) + " >>\"$OUT/ran\" #";
          // 81 characters without the "&", so 83 bytes with CR LF: nine take 747 of the store's
          // 776 and a tenth no longer fits. The padding follows a "#", so the shell that runs the
          // command takes it for a comment.
          if (padded) cmd += std::string(81 - (cmd.size() - 1), '-');
          lines.push_back(cmd);
        }
      }
    }
    lines.push_back("@");
    MenuDir m;
    m.write("VELM.MNU", crlf(lines));
    m.write("VELM.INI", crlf(kHelp));

    const Checked listed = check(m, {"--list"});
    // Per page: its entries' commands ("" for none) and how many commands it drops.
    // A drop is reported while its page is read, so before the page's note.
    std::vector<std::vector<std::string>> runs;
    std::vector<int> drops;
    int pending_drops = 0;
    std::istringstream in(listed.out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("VELM.MNU:") == std::string::npos) continue;
      if (line.find("note: page ") != std::string::npos) {
        runs.emplace_back();
        // Drops counted since the previous page note belong to this page, so the counter starts
        // again here. Two "does not fit" lines before the note of page 1 give drops[0] = 2.
        drops.push_back(pending_drops);
        pending_drops = 0;
      } else if (line.find("note: entry") != std::string::npos) {
        // An entry that runs nothing has no " runs line " in its note and is stored as "". It
        // needs its page's note to have come first, since that is what adds the list it goes into.
        runs.back().push_back(number_after(line, " runs line "));
      } else if (line.find("does not fit") != std::string::npos) {
        ++pending_drops;
      }
    }
    // The walk below indexes runs and drops by page, so a wrong count has to stop the test here.
    ASSERT_EQ(static_cast<int>(runs.size()), pages) << listed.out;
    for (int d : drops) dropped += d;

    // The shell: every entry of every page chosen in turn. Each draw of a page
    // with dropped commands waits for a key per drop.
    std::string keys;
    std::string expected;
    const auto redraw = [&](int p) {
      keys += std::string(static_cast<std::size_t>(drops[p]), ' ');
    };
    redraw(0);
    for (int p = 0; p < pages; ++p) {
      if (p > 0) {
        keys += "<PgDn>";
        redraw(p);
      }
      for (std::size_t k = 0; k < runs[p].size(); ++k) {
        // The Downs are counted from the first entry for each choice, so the walk relies on the
        // selection being back there after the page is drawn again.
        for (std::size_t d = 0; d < k; ++d) keys += "<Down>";
        keys += "<Enter>";
        // Only an entry with a command stops at a prompt and writes to the file. A key sent for an
        // empty one would be left over and shift every key after it.
        if (!runs[p][k].empty()) {
          keys += " ";  // the key after the command's prompt
          expected += runs[p][k] + "\n";
        }
        // The page is drawn again after the choice and waits for its drops once more. With one
        // dropped command, choosing the second entry takes <Down>, <Enter>, a blank for the prompt
        // and a blank for the drop.
        redraw(p);
      }
    }
    keys += "<Esc>";
    auto env = test_util::base_env();
    env["PC_DISPLAY"] = "headless";
    env["PC_KEYS"] = keys;
    env["VELMDIR"] = m.dir.string();
    // The generated commands append to "$OUT/ran". The directory is new in each round, so the file
    // holds the lines of this menu alone.
    env["OUT"] = m.dir.string();
    const auto ended = test_util::run_to_end({std::string(PC_BIN_DIR) + "/velm"}, env,
                                             m.dir / "velm.out", m.dir, 120);
    EXPECT_EQ(ended.code, 0) << slurp(m.dir / "velm.out");
    // The commands append in the order they ran, so this compares the order as well as which
    // command each entry ran.
    EXPECT_EQ(slurp(m.dir / "ran"), expected) << listed.out;
  }
  // Without a dropped command in any round the comparison would pass without having tried a
  // shifted pairing.
  EXPECT_GT(dropped, 0);
}

}  // namespace
