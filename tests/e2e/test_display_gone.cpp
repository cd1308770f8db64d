// The window's X server goes away while a program shows its window: the
// program ends as on a hang-up (128 + SIGHUP), says why once, and a command
// it runs is ended first. Xlib's own answer is exit() on the window's thread,
// which aborted the program.
#include "e2e_util.h"

namespace {

using e2e::eventually;
using e2e::fs::path;

TEST(DisplayGone, TheProgramEndsAsOnAHangUp) {
  E2E_NEED_WINDOW();
  struct Case {
    const char* name;
    const char* text;  // PC_TEXT
    bool command;      // a menu command runs when the display goes
  } cases[] = {
      {"on a page", "", false},
      {"on a page, text in the window", "window", false},
      {"while a command runs", "window", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::OwnServer x;
    if (!x.ok()) GTEST_SKIP() << "Xvfb cannot be started";
    const path dir = e2e::scratch("display-gone");
    const path menu = e2e::menu_dir(dir);
    std::ofstream(menu / "VELM.MNU", std::ios::binary)
        << "@BLUE,WHITE,BLUE,YELLOW,TSize=21\r\n!First Page\r\ntimeout=never\r\n"
           "^LIGHT GRAY\r\n060060Wait\r\n&touch \"$E2E_DIR/started\" && exec sleep 600\r\n";
    const path trace = dir / "trace.tsv", out = dir / "out.txt";
    auto env = test_util::base_env();
    env["VELMDIR"] = menu.string();
    env["E2E_DIR"] = dir.string();
    env["PC_TRACE"] = trace.string();
    env["PC_TEXT"] = c.text;
    test_util::Process velm({e2e::bin("velm")}, env, out);
    const std::string win = e2e::find_window(velm.pid());
    ASSERT_FALSE(win.empty()) << "no window appeared";
    ASSERT_TRUE(eventually([&] { return e2e::count_text(trace, "First Page") == 1; }));
    if (c.command) {
      e2e::key(win, "Return");
      ASSERT_TRUE(eventually([&] { return e2e::fs::exists(dir / "started"); }));
    }
    x.stop();
    EXPECT_EQ(velm.wait(), 128 + SIGHUP);
    const std::string said = e2e::slurp(out);
    EXPECT_NE(said.find("The window's display has gone (DISPLAY=" + x.display() + "): ending."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
    e2e::fs::remove_all(dir);
  }
}

}  // namespace
