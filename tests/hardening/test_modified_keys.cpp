// Keys with Shift, Ctrl and Alt give the PC's own codes (Ctrl+Up 141, Alt+x
// the scan code of X, Shift+F1 84 ...). The programs act only on the codes
// their key tables name: the menu shell answers the others with its message
// and the viewer passes over them, neither ends nor moves; the disk-space
// program and the screen saver end on any key, these too.
#include "run.h"

using namespace hardening;

namespace {

// Every kind of new code: Alt with letters and digits, Ctrl and Alt with the
// cursor keys, Shift, Ctrl and Alt with function keys.
const std::vector<std::string> kNewCodes = {
    "<A-x>",     "<A-q>",     "<A-1>",   "<A-Enter>", "<C-Up>",   "<C-Down>", "<C-Left>",
    "<C-Right>", "<C-Home>",  "<C-End>", "<C-PgUp>",  "<C-PgDn>", "<A-Up>",   "<A-Down>",
    "<A-Left>",  "<A-Right>", "<S-F1>",  "<S-F3>",    "<S-F10>",  "<C-F1>",   "<C-F10>",
    "<A-F1>",    "<A-F2>",    "<A-F10>", "<C-Del>",   "<A-PgDn>", "<S-F12>",
};

std::string all_new_codes() {
  std::string keys;
  for (const auto& k : kNewCodes) keys += k;
  return keys;
}

int count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The last snapshot a run wrote.
std::string last_snapshot(const fs::path& shots) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(shots))
    if (e.path().extension() == ".txt" && e.path().stem().extension().empty())
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files.empty() ? std::string() : slurp(files.back());
}

}  // namespace

// The shell: every new code is answered with "Invalid KEY", the selection
// stays where it was (Down then Enter runs the second entry), and the shell
// does not end (the command ran, and Esc ends it with 0).
TEST(ModifiedKeys, TheMenuShellAnswersThemAsUnknownKeys) {
  const fs::path dir = menu_dir();
  write_file(dir / "VELM.MNU",
             crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "timeout=never", "040060First entry",
                   "040100Second entry", "&echo first >> \"$OUT/ran\"",
                   "&echo second >> \"$OUT/ran\"", "; end"}));
  Program r;
  r.program = "velm";
  r.keys = all_new_codes() + "<Down><Enter>x<Esc>";
  r.env["VELMDIR"] = dir.string();
  const Outcome o = run(r, dir);
  expect_clean(o, "velm");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(slurp(dir / "ran"), "second\n");
  EXPECT_EQ(count(o.trace, "Invalid KEY Pressed"), static_cast<int>(kNewCodes.size())) << o.trace;
}

// The viewer: after all the new codes and one Down its screen is the one
// Down alone gives, and it still runs (the script is used up: 124).
TEST(ModifiedKeys, TheViewerPassesOverThem) {
  const fs::path dir = menu_dir();
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file(dir / "file.txt", text);
  std::string screens[2];
  const std::string keys[2] = {all_new_codes() + "<Down>", "<Down>"};
  for (int i = 0; i < 2; ++i) {
    const fs::path shots = dir / ("shots" + std::to_string(i));
    Program r;
    r.program = "viewr";
    r.args = {"file.txt"};
    r.keys = keys[i];
    r.env["PC_SNAPSHOTS"] = shots.string();
    const Outcome o = run(r, dir);
    expect_clean(o, "viewr");
    EXPECT_EQ(o.code, 124) << keys[i] << "\n" << o.out;
    screens[i] = last_snapshot(shots);
  }
  ASSERT_FALSE(screens[1].empty());
  EXPECT_NE(screens[1].find("line 2"), std::string::npos) << screens[1];
  EXPECT_EQ(screens[0], screens[1]);
}

// The disk-space program and the screen saver end on any key: a new code
// ends them as well (0, where no key at all is a used-up script, 124).
TEST(ModifiedKeys, AnyKeyProgramsEndOnThem) {
  const fs::path dir = menu_dir();
  struct Case {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {{"tarn", {"c"}}, {"moxil", {}}};
  for (const auto& c : cases) {
    for (const std::string key : {"<A-x>", "<C-Up>", "<S-F1>", "<A-F10>"}) {
      Program r;
      r.program = c.program;
      r.args = c.args;
      r.keys = key;
      const Outcome o = run(r, dir);
      expect_clean(o, c.program);
      EXPECT_EQ(o.code, 0) << c.program << " " << key << "\n" << o.out;
    }
    Program none;
    none.program = c.program;
    none.args = c.args;
    EXPECT_EQ(run(none, dir).code, 124) << c.program;
  }
}
