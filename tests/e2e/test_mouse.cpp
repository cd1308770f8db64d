// The mouse in a real window: the pointer moved and buttons pressed with
// xdotool as a user's hand would, through the window's scale and, in full
// screen, the bars beside the picture.
#include "e2e_util.h"

namespace {

using e2e::count_text;
using e2e::eventually;
using e2e::fs::path;

constexpr uint32_t kBlue = 0x0000AA, kWhite = 0xFFFFFF, kYellow = 0xFFFF55;

using e2e::menu_dir;

// The pointer to window point (x, y) of `win`; then `clicks` presses of the
// left button there.
void point(const std::string& win, int x, int y, int clicks = 0) {
  e2e::sh("xdotool mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y));
  if (clicks > 0) e2e::sh("xdotool click --repeat " + std::to_string(clicks) + " --delay 60 1");
}

// The fixture's first page: "Write a marker" at page (60, 60), "Second entry"
// at (60, 95); the page area starts 43 pixels down the screen.
constexpr int kEntryX = 70, kFirstY = 114, kSecondY = 149;

TEST(WindowMouse, ClickDoubleClickAndMovementEndingTheSaver) {
  E2E_NEED_WINDOW();
  const path dir = e2e::scratch("mouse");
  const path trace = dir / "trace.tsv";
  e2e::Process velm({e2e::bin("velm")}, {{"VELMDIR", menu_dir(dir).string()},
                                         {"E2E_DIR", dir.string()},
                                         {"PC_TRACE", trace.string()},
                                         {"PC_SCALE", "2"}});
  const std::string win = e2e::find_window(velm.pid());
  ASSERT_FALSE(win.empty()) << "no window appeared";
  auto prompts = [&] { return count_text(trace, "First Page"); };
  ASSERT_TRUE(eventually([&] { return e2e::has_line(trace, "text\t0\t456"); }));
  e2e::Shot s;
  ASSERT_TRUE(eventually([&] { return e2e::grab(win, dir / "first.png").at(70, 103) == kWhite; }));

  // A click on the second entry frames it; the window is twice the screen.
  point(win, 2 * kEntryX + 1, 2 * kSecondY + 1, 1);
  EXPECT_TRUE(eventually([&] {
    s = e2e::grab(win, dir / "clicked.png");
    return s.at(70, 138) == kYellow && s.at(70, 103) == kBlue;
  })) << "the frame moved to the second entry";
  EXPECT_FALSE(e2e::fs::exists(dir / "ran"));

  // A double click on the first runs its command.
  point(win, 2 * kEntryX + 1, 2 * kFirstY + 1, 2);
  ASSERT_TRUE(eventually([&] { return e2e::fs::exists(dir / "ran"); })) << "the command ran";
  // The prompt after the command takes a click as its key; clicks beside the
  // entries, once the page is back, do nothing.
  ASSERT_TRUE(eventually(
      [&] {
        point(win, 800, 700, 1);
        return prompts() == 2;
      },
      10))
      << "the page is drawn again after the command";
  EXPECT_TRUE(eventually([&] { return e2e::grab(win, dir / "back.png").at(70, 103) == kWhite; }));

  // The second page starts the saver after two idle seconds; the pointer
  // moved across the window ends it, and the page comes back.
  e2e::key(win, "Next");
  ASSERT_TRUE(eventually([&] { return count_text(trace, "Second Page") == 1; }));
  ASSERT_TRUE(eventually([&] { return e2e::has_line(trace, "start\tmoxil"); }, 30))
      << "the screen saver started";
  int x = 200;
  ASSERT_TRUE(eventually(
      [&] {
        x = x == 200 ? 400 : 200;
        point(win, x, 300);
        return e2e::has_line(trace, "exit\tmoxil\t0");
      },
      20))
      << "movement ended the saver";
  EXPECT_TRUE(eventually([&] { return count_text(trace, "Second Page") == 2; }));

  e2e::key(win, "Escape");
  EXPECT_EQ(velm.wait(), 0);
}

// Full screen where no window manager runs: the picture at a whole scale in
// the middle of the screen, bars around it. A double click at an entry's
// place on the screen runs it.
TEST(WindowMouse, FullScreenMapsThroughTheBars) {
  E2E_NEED_WINDOW();
  const path dir = e2e::scratch("mouse-full");
  const path trace = dir / "trace.tsv";
  e2e::Process velm({e2e::bin("velm")}, {{"VELMDIR", menu_dir(dir).string()},
                                         {"E2E_DIR", dir.string()},
                                         {"PC_TRACE", trace.string()},
                                         {"PC_FULLSCREEN", "1"}});
  const std::string win = e2e::find_window(velm.pid());
  ASSERT_FALSE(win.empty()) << "no window appeared";
  ASSERT_TRUE(eventually([&] { return e2e::has_line(trace, "text\t0\t456"); }));
  // The window's size gives the scale and the bars.
  int w = 0, h = 0;
  ASSERT_TRUE(eventually([&] {
    const std::string geo = e2e::sh("xdotool getwindowgeometry " + win + " | tail -1");
    return std::sscanf(geo.c_str(), " Geometry: %dx%d", &w, &h) == 2 && w > 640 && h > 480;
  })) << "the window covers the screen";
  const int scale = std::min(w / 640, h / 480);
  const int left = (w - 640 * scale) / 2, top = (h - 480 * scale) / 2;
  point(win, left + scale * kEntryX, top + scale * kSecondY, 2);
  ASSERT_TRUE(eventually([&] { return count_text(trace, " -- true -- ") == 1; }))
      << "the second entry ran";
  EXPECT_FALSE(e2e::fs::exists(dir / "ran"));
  ASSERT_TRUE(eventually(
      [&] {
        point(win, left + scale * 400, top + scale * 350, 1);
        return count_text(trace, "First Page") == 2;
      },
      10))
      << "a click answers the prompt after the command";
  e2e::key(win, "Escape");
  EXPECT_EQ(velm.wait(), 0);
}

}  // namespace
