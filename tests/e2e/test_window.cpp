// The graphics programs in a real window: keys typed with xdotool into the
// window, the window read back with xgrab, what was drawn checked through the
// window's pixels and the trace.
#include "e2e_util.h"

namespace {

using e2e::count_text;
using e2e::eventually;
using e2e::fs::path;

constexpr uint32_t kBlue = 0x0000AA, kGreen = 0x00AA00, kCyan = 0x00AAAA, kWhite = 0xFFFFFF,
                   kYellow = 0xFFFF55;

using e2e::menu_dir;

TEST(Window, MenuShellAsAUserMeetsIt) {
  E2E_NEED_WINDOW();
  path dir = e2e::scratch("velm");
  path trace = dir / "trace.tsv";
  e2e::Process velm({e2e::bin("velm")}, {{"VELMDIR", menu_dir(dir).string()},
                                         {"E2E_DIR", dir.string()},
                                         {"PC_TRACE", trace.string()},
                                         {"PC_SCALE", "2"}});
  std::string win = e2e::find_window(velm.pid());
  ASSERT_FALSE(win.empty()) << "no window appeared";
  auto prompts = [&] { return count_text(trace, "First Page"); };
  ASSERT_TRUE(eventually([&] { return prompts() == 1; }));
  // The page is complete once its status line is drawn.
  ASSERT_TRUE(eventually([&] { return e2e::has_line(trace, "text\t0\t456"); }));

  e2e::Shot s;
  ASSERT_TRUE(eventually([&] {
    s = e2e::grab(win, dir / "first.png");
    return s.at(60, 103) == kWhite;
  })) << "entry 0 is framed in white";
  EXPECT_EQ(s.at(20, 20), kBlue) << "title bar";
  EXPECT_EQ(s.at(400, 300), kBlue) << "page area";

  // Down moves the frame to the second entry, in the entry colour; Up back.
  e2e::key(win, "Down");
  EXPECT_TRUE(eventually([&] {
    s = e2e::grab(win, dir / "down.png");
    return s.at(60, 138) == kYellow && s.at(60, 103) == kBlue;
  }));
  e2e::key(win, "Up");
  EXPECT_TRUE(eventually([&] {
    s = e2e::grab(win, dir / "up.png");
    return s.at(60, 103) == kYellow && s.at(60, 138) == kBlue;
  }));

  // Enter runs the entry's command; a key after it brings the page back.
  e2e::key(win, "Return");
  ASSERT_TRUE(eventually([&] { return e2e::fs::exists(dir / "ran"); })) << "the command ran";
  ASSERT_TRUE(eventually([&] { return e2e::has_line(trace, "text") && prompts() == 1; }));
  EXPECT_TRUE(eventually(
      [&] {
        e2e::key(win, "space");
        return prompts() == 2;
      },
      10))
      << "the page is drawn again after the command";
  EXPECT_TRUE(eventually([&] {
    s = e2e::grab(win, dir / "back.png");
    return s.at(60, 103) == kWhite && s.at(20, 20) == kBlue;
  }));

  // F1 shows the help page titled "Keys...", F4 the menu again.
  e2e::key(win, "F1");
  ASSERT_TRUE(eventually([&] { return count_text(trace, "Keys help") == 1; }));
  EXPECT_TRUE(eventually([&] { return e2e::grab(win, dir / "help.png").at(400, 300) == kCyan; }));
  e2e::key(win, "F4");
  ASSERT_TRUE(eventually([&] { return prompts() == 3; }));

  // The second page starts the screen saver after two idle seconds; a key
  // ends it and the page comes back.
  e2e::key(win, "Next");
  ASSERT_TRUE(eventually([&] { return count_text(trace, "Second Page") == 1; }));
  EXPECT_TRUE(eventually([&] { return e2e::grab(win, dir / "p2.png").at(400, 300) == kGreen; }));
  ASSERT_TRUE(eventually([&] { return e2e::has_line(trace, "start\tmoxil"); }, 30))
      << "the screen saver started";
  ASSERT_TRUE(eventually(
      [&] {
        e2e::key(win, "x");
        return e2e::has_line(trace, "exit\tmoxil\t0");
      },
      20));
  EXPECT_TRUE(eventually([&] { return count_text(trace, "Second Page") == 2; }));
  EXPECT_TRUE(eventually([&] { return e2e::grab(win, dir / "p2b.png").at(400, 300) == kGreen; }));

  // Esc leaves with code 0.
  e2e::key(win, "Escape");
  EXPECT_EQ(velm.wait(), 0);
  EXPECT_EQ(count_text(trace, " VELM -- Exits"), 1);
}

TEST(Window, DiskSpaceOnADisketteImageAndOnC) {
  E2E_NEED_WINDOW();
  if (!e2e::have("mkfs.fat")) {
    GTEST_SKIP() << "mkfs.fat is not installed";
  }
  path dir = e2e::scratch("tarn");
  path img = dir / "floppy.img";
  ASSERT_EQ(e2e::sh("mkfs.fat -C -n E2EDISK " + img.string() + " 1440 >/dev/null && echo ok"),
            "ok\n");
  // Plain variables, not a structured binding: the lambdas below capture the
  // letter, which clang 14 does not allow for a binding.
  for (const auto& drive : {std::pair{"a", "Volume Name = E2EDISK"}, {"c", ""}}) {
    const char* letter = drive.first;
    const char* what = drive.second;
    path trace = dir / (std::string(letter) + ".tsv");
    e2e::Process tarn({e2e::bin("tarn"), letter},
                      {{"PC_DRIVE_A", img.string()}, {"PC_TRACE", trace.string()}});
    std::string win = e2e::find_window(tarn.pid());
    ASSERT_FALSE(win.empty()) << letter;
    ASSERT_TRUE(
        eventually([&] { return e2e::slurp(trace).find("PRESS ANY KEY") != std::string::npos; }));
    if (*what) {
      EXPECT_NE(e2e::slurp(trace).find(what), std::string::npos) << e2e::slurp(trace);
    }
    // The screen holds more than one colour: panels and stars were drawn.
    EXPECT_TRUE(eventually([&] {
      e2e::Shot s = e2e::grab(win, dir / (std::string(letter) + ".png"));
      std::set<uint32_t> colours;
      for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) colours.insert(s.at(x, y));
      return colours.size() >= 4;
    })) << letter;
    EXPECT_TRUE(eventually([&] {
      e2e::key(win, "space");
      return tarn.wait(0.5) == 0;
    }));
  }
}

TEST(Window, ScreenSaverInTwoModes) {
  E2E_NEED_WINDOW();
  path dir = e2e::scratch("moxil");
  for (auto mode : {"circles", "spacecones"}) {
    e2e::Process moxil({e2e::bin("moxil"), mode}, {});
    std::string win = e2e::find_window(moxil.pid());
    ASSERT_FALSE(win.empty()) << mode;
    // Figures appear: the black screen gains colour.
    EXPECT_TRUE(eventually([&] {
      e2e::Shot s = e2e::grab(win, dir / (std::string(mode) + ".png"));
      int lit = 0;
      for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) lit += s.at(x, y) != 0;
      return lit > 20;
    })) << mode;
    EXPECT_TRUE(eventually([&] {
      e2e::key(win, "space");
      return moxil.wait(0.5) == 0;
    })) << mode;
  }
}

// Keys with Shift, Ctrl and Alt give the PC's codes in the window, the same
// that a terminal's modified keys decode to; Shift with a cursor key is the
// key.
TEST(Window, ModifiedKeysGiveThePcCodes) {
  E2E_NEED_WINDOW();
  path dir = e2e::scratch("keys");
  path out = dir / "keys.txt";
  e2e::Process echo({PC_KEYECHO, out.string()}, {});
  std::string win = e2e::find_window(echo.pid());
  ASSERT_FALSE(win.empty()) << "no window appeared";
  // The window takes keys once a plain one has come through.
  ASSERT_TRUE(eventually([&] {
    e2e::key(win, "x");
    return e2e::slurp(out).starts_with("2d78\n");
  }));
  struct Case {
    const char* keys;  // as xdotool names them
    const char* word;
  } cases[] = {
      {"ctrl+Up", "8d00"},    {"ctrl+Down", "9100"},       {"ctrl+Left", "7300"},
      {"ctrl+Right", "7400"}, {"ctrl+Home", "7700"},       {"ctrl+End", "7500"},
      {"ctrl+Prior", "8400"}, {"ctrl+Next", "7600"},       {"alt+Up", "9800"},
      {"alt+Down", "a000"},   {"alt+Left", "9b00"},        {"alt+Right", "9d00"},
      {"shift+F1", "5400"},   {"shift+F10", "5d00"},       {"ctrl+F1", "5e00"},
      {"alt+F1", "6800"},     {"alt+x", "2d00"},           {"alt+shift+x", "2d00"},
      {"alt+1", "7800"},      {"ctrl+a", "1e01"},          {"shift+Up", "4800"},
      {"shift+Tab", "0f00"},  {"ctrl+alt+Delete", "a300"},
  };
  // More than one warm-up x may be on its way: a plain y after them marks
  // where the cases begin.
  e2e::key(win, "y");
  ASSERT_TRUE(eventually([&] { return e2e::slurp(out).ends_with("1579\n"); }));
  std::string keys, expected = e2e::slurp(out);
  for (const auto& c : cases) {
    keys += std::string(c.keys) + " ";
    expected += std::string(c.word) + "\n";
  }
  e2e::key(win, keys + "Escape");
  EXPECT_EQ(echo.wait(), 0);
  EXPECT_EQ(e2e::slurp(out), expected + "011b\n");
}

}  // namespace
