// The idle timer and the screen saver in runs of the built program, and the
// menu editor with a stand-in editor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core_session.h"
#include "furniture_util.h"
#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "velm/GCOLORS.h"
#include "velm/GLDEDIT.h"
#include "velm/GWAIT.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace {

namespace fs = std::filesystem;

// A menu of one page whose idle setting is `timeout`, then the end page.
std::string Idle_Menu(const std::string& timeout) {
  return "@BLUE,WHITE,BLUE,YELLOW,\r\n!Idle Page\r\n" + timeout +
         "\r\n040050First entry\r\n&echo one\r\n040080Second entry\r\n&echo two\r\n@\r\n";
}

velm_test::Session Run_Menu(const std::string& menu, const std::string& keys,
                            std::map<std::string, std::optional<std::string>> env = {}) {
  const fs::path dir = velm_test::make_dir();
  std::ofstream(dir / "VELM.MNU", std::ios::binary) << menu;
  velm_test::Options o;
  o.velmdir = dir.string();
  o.keys = keys;
  o.env = std::move(env);
  return velm_test::run(o);
}

int Saver_Starts(const velm_test::Session& s) {
  int n = 0;
  for (const auto& f : s.trace)
    if (f.size() > 1 && f[0] == "start" && f[1].find("moxil") != std::string::npos) ++n;
  return n;
}

int Times_Drawn(const velm_test::Session& s, const std::string& text) {
  int n = 0;
  for (const auto& t : s.texts()) n += t.text == text;
  return n;
}

TEST(IdleSaver, StartsOnceTheIdleTimeHasPassed) {
  struct Case {
    const char* timeout;
    const char* keys;
    int starts;
  };
  const std::vector<Case> cases = {
      {"timeout=5", "<wait:4><Esc>", 0},
      {"timeout=5", "<wait:6><Down><Esc>", 1},
      {"timeout=5", "<wait:6><Down><wait:4><Esc>", 1},  // the count starts afresh
      {"timeout=5", "<wait:6><Down><wait:6><Up><Esc>", 2},
      {"timeout=never", "<wait:30><Esc>", 0},
      {"timeout=0", "<wait:30><Esc>", 0},
      {"timeout=-3", "<wait:30><Esc>", 0},
      {"timeout=", "<wait:30><Esc>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.timeout) + " " + c.keys);
    const auto s = Run_Menu(Idle_Menu(c.timeout), c.keys);
    EXPECT_EQ(s.code, 0) << s.out;
    EXPECT_EQ(Saver_Starts(s), c.starts);
    EXPECT_EQ(Times_Drawn(s, " ScreenSaver Loading"), c.starts);
    // The page is drawn again after each saver.
    EXPECT_EQ(Times_Drawn(s, "Idle Page"), 1 + c.starts);
  }
}

TEST(IdleSaver, TheKeyThatEndsTheSaverDoesNothingElse) {
  for (const char* waker : {"<Down>", "<F1>", "x", "<Enter>"}) {
    SCOPED_TRACE(waker);
    const auto s = Run_Menu(Idle_Menu("timeout=5"), std::string("<wait:6>") + waker + "<Esc>");
    EXPECT_EQ(s.code, 0) << s.out;
    EXPECT_EQ(Saver_Starts(s), 1);
    EXPECT_FALSE(s.drew(velm::huh));
    EXPECT_FALSE(s.drew(" -- echo one -- "));  // Enter ran nothing
    EXPECT_FALSE(s.has_file("one"));
  }
}

TEST(IdleSaver, IdlePeriodAcrossMidnight) {
  const auto s = Run_Menu(Idle_Menu("timeout=5"), "<wait:8><Down><Esc>",
                          {{"PC_CLOCK", "2026-01-05 23:59:58"}});
  EXPECT_EQ(s.code, 0) << s.out;
  EXPECT_EQ(Saver_Starts(s), 1);
}

TEST(IdleSaver, NoSaverAfterAnInvalidKeyUntilATableKey) {
  const auto s = Run_Menu(Idle_Menu("timeout=5"), "a<wait:20><Down><wait:6><Up><Esc>");
  EXPECT_EQ(s.code, 0) << s.out;
  EXPECT_TRUE(s.drew(velm::huh));
  // Only the idle period after Down starts it.
  EXPECT_EQ(Saver_Starts(s), 1);
}

// A saver that cannot start: VELM's own box names the program and where it
// was looked for, or the program that would not start, until a key; that key
// is taken whole and does nothing else; the page comes back and the idle count
// starts again. VELM runs from a directory of its own, so that the build's
// saver beside it is not found.
TEST(IdleSaver, ASaverThatCannotStartIsReportedOnTheScreen) {
  struct Case {
    const char* what;
    const char* saver;  // the file put beside VELM as its saver, "" for none
    std::vector<std::string> box;
  };
  const Case cases[] = {
      {"nowhere",
       "",
       {" ScreenSaver moxil not found -- looked beside VELM,",
        " in the current directory and along PATH.", " Press a Key"}},
      {"beside VELM but cannot start",
       "#!/nonexistent/interpreter\n",
       {" ScreenSaver could not be started:", " BIN/moxil", " Press a Key"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bin = velm_test::make_dir() / "bin";
    fs::create_directory(bin);
    fs::copy_file(fs::path(PC_BIN_DIR) / "velm", bin / "velm");
    if (*c.saver) {
      std::ofstream(bin / "moxil") << c.saver;
      fs::permissions(bin / "moxil", fs::perms::owner_all);
    }
    const fs::path empty = bin / "empty";
    fs::create_directory(empty);
    const fs::path dir = velm_test::make_dir();
    std::ofstream(dir / "VELM.MNU", std::ios::binary) << Idle_Menu("timeout=5");
    velm_test::Options o;
    o.velmdir = dir.string();
    o.program = (bin / "velm").string();
    o.keys = "<wait:6><F1><wait:6>x<Esc>";
    o.env = {{"PATH", empty.string()}};
    const auto s = velm_test::run(o);
    EXPECT_EQ(s.code, 0) << s.out;
    EXPECT_EQ(Saver_Starts(s), 0);
    std::vector<std::string> box = c.box;
    if (*c.saver) box[1] = " " + (bin / "moxil").string();
    // Before each waking key the box is on the screen; after it the page.
    for (std::size_t k : {0u, 1u}) {
      SCOPED_TRACE(k);
      for (const auto& line : box) EXPECT_TRUE(s.drew_in(k, line)) << line;
      EXPECT_TRUE(s.drew_in(k + 1, "Idle Page"));
      const velm_test::Screen shot = s.snap(k);
      int white = 0;
      for (int y = 60; y < 100; ++y)
        for (int x = 20; x < 300; ++x) white += shot.at(x, y) == 15;
      EXPECT_GT(white, 200) << "the box's text is shown";
    }
    EXPECT_FALSE(s.drew(velm::huh));
    EXPECT_FALSE(s.drew("Not found - " + (dir / "VELM.INI").string())) << "F1 did nothing";
  }
}

TEST(MenuIndex, TooManyPagesStopBeforeGraphics) {
  std::string menu;
  for (int k = 0; k < 51; ++k) menu += "@\r\n!Page " + std::to_string(k) + "\r\n";
  const auto s = Run_Menu(menu, "<Esc>");
  EXPECT_EQ(s.code, 0);
  EXPECT_NE(s.out.find("\n Menu has more than 50 pages.\n"), std::string::npos) << s.out;
  EXPECT_TRUE(s.texts().empty());
}

TEST(PopUps, LongCommandPopUpIsCutNotFatal) {
  const std::string command = "echo " + std::string(76, 'z');  // 81 characters
  const std::string menu = "@\r\n!Long\r\n040050Entry\r\n&" + command + "\r\n@\r\n";
  const auto s = Run_Menu(menu, "<Enter><Space><Esc>");
  EXPECT_EQ(s.code, 0) << s.out;
  // " -- %s -- " is 89 characters: at x 10 the screen holds 76 of them.
  EXPECT_TRUE(s.drew((" -- " + command + " -- ").substr(0, 76)));
}

// The menu editor, with a stand-in editor that notes its arguments and
// writes a new menu as editors do: a new file put in place of the old.
class MenuEditor : public furniture::Graphics {
 protected:
  void SetUp() override {
    furniture::Graphics::SetUp();
    dir_ = velm_test::make_dir();
    std::ofstream(dir_ / "VELM.MNU", std::ios::binary)
        << "@\r\n!Before\r\n010010Old entry\r\n@\r\n";
    std::snprintf(velm::Fil2Use, sizeof velm::Fil2Use, "%s/VELM.MNU", dir_.c_str());
    velm::TextFil = dos::fopen(velm::Fil2Use, "r+t");
    ASSERT_TRUE(velm::TextFil);
    velm::useini = 0;
    velm::InitNdx(0, velm::TextFil.get());
    velm::Do_Indexes(velm::TextFil.get());
    const fs::path editor = dir_ / "stand-in-editor";
    std::ofstream(editor) << "#!/bin/sh\n"
                             "for m; do :; done\n"
                             "echo \"$@\" > \""
                          << (dir_ / "editor-args").string()
                          << "\"\n"
                             "printf '@RED,WHITE,\\r\\n!After\\r\\n010010New entry\\r\\n"
                             "@\\r\\n!Second\\r\\n@\\r\\n' > \"$m.new\" && mv \"$m.new\" \"$m\"\n";
    fs::permissions(editor, fs::perms::owner_all);
    editor_ = editor.string();
    for (const char* v : {"VISUAL", "EDITOR", "PATH"})
      if (const char* value = std::getenv(v)) saved_.emplace_back(v, value);
  }
  void TearDown() override {
    for (const char* v : {"VISUAL", "EDITOR"}) unsetenv(v);
    for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
    velm::TextFil.reset();
    velm::A_File = velm::Fil = nullptr;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    furniture::Graphics::TearDown();
  }
  std::string Text_Screen() const {
    std::string out;
    for (const console::Cell& c : console::text()) out += static_cast<char>(c.ch);
    return out;
  }

  fs::path dir_;
  std::string editor_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(MenuEditor, EditsTheMenuFileAndShowsItsNewFirstPage) {
  setenv("VISUAL", (editor_ + " --wait").c_str(), 1);
  setenv("EDITOR", "/nonexistent/editor", 1);
  console::push_key(0x3920);  // the key after the editor
  const auto mark = furniture::Trace_Mark();
  velm::Type_Text();
  std::ifstream args(dir_ / "editor-args");
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "--wait " + (dir_ / "VELM.MNU").string());
  EXPECT_NE(Text_Screen().find("    Press any key to return to VELM . . ."), std::string::npos);
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
  // The index describes the edited file: three pages, the last one its end mark.
  EXPECT_EQ(velm::EofPtr, static_cast<int32_t>(fs::file_size(dir_ / "VELM.MNU")) - 3);
  EXPECT_NE(velm::IndxArea[2], 0);
  EXPECT_EQ(velm::TWin_Color, 4);
  bool drew_after = false, drew_new_entry = false;
  for (const auto& t : furniture::Texts(mark)) {
    drew_after |= t.back() == "After";
    drew_new_entry |= t.back() == "New entry";
  }
  EXPECT_TRUE(drew_after);
  EXPECT_TRUE(drew_new_entry);
}

// An editor that leaves a pipe or a directory where the menu was: the menu
// stays as it was, instead of an index read from a pipe that never ends.
TEST_F(MenuEditor, KeepsTheMenuWhenTheEditorLeavesNoRegularFile) {
  for (const char* leave : {"mkfifo", "mkdir"}) {
    const fs::path menu = dir_ / "VELM.MNU";
    std::ofstream(menu, std::ios::binary) << "@\r\n!Before\r\n010010Old entry\r\n@\r\n";
    velm::TextFil = dos::fopen(menu.string(), "r+t");
    velm::InitNdx(0, velm::TextFil.get());
    velm::Do_Indexes(velm::TextFil.get());
    const fs::path editor = dir_ / "replacing-editor";
    std::ofstream(editor) << "#!/bin/sh\nrm -f \"$1\" && " << leave << " \"$1\"\n";
    fs::permissions(editor, fs::perms::owner_all);
    setenv("VISUAL", editor.c_str(), 1);
    console::push_key(0x3920);
    const auto mark = furniture::Trace_Mark();
    velm::Type_Text();
    EXPECT_FALSE(fs::is_regular_file(menu)) << leave;
    EXPECT_EQ(velm::EofPtr, 29) << leave;
    bool drew_before = false;
    for (const auto& t : furniture::Texts(mark)) drew_before |= t.back() == "Before";
    EXPECT_TRUE(drew_before) << leave;
    velm::TextFil.reset();
    fs::remove(menu);
  }
}

TEST_F(MenuEditor, GoesOnWhenThereIsNoEditor) {
  setenv("VISUAL", "/nonexistent/editor", 1);
  unsetenv("EDITOR");
  setenv("PATH", "/nonexistent", 1);
  console::push_key(0x3920);
  const auto mark = furniture::Trace_Mark();
  velm::Type_Text();
  EXPECT_FALSE(fs::exists(dir_ / "editor-args"));
  EXPECT_NE(Text_Screen().find("Press any key to return to VELM"), std::string::npos);
  EXPECT_EQ(velm::EofPtr, 29);  // the menu as it was: two pages, the last its end mark
  EXPECT_EQ(velm::IndxArea[3], 0);
  bool drew_before = false;
  for (const auto& t : furniture::Texts(mark)) drew_before |= t.back() == "Before";
  EXPECT_TRUE(drew_before);
}

}  // namespace
