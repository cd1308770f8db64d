// Full screen on an X server without a window manager (a kiosk session): the
// picture fills the screen at the largest whole scale, centred between black
// bars, whether full screen is asked for at start (PC_FULLSCREEN=1) or with
// Alt+Enter, and leaving full screen gives the window back as it was. Read
// from pictures of the whole screen (the root window).
#include "e2e_util.h"

namespace {

using e2e::eventually;
using e2e::fs::path;

// A screen of 1400x1000: the 640x480 picture fits twice (1280x960) with bars
// of 60 at the sides and 20 above and below; the window of scale 1 stands
// centred at 380,260.
constexpr int kScreenW = 1400, kScreenH = 1000;
constexpr int kFullX = 60, kFullY = 20, kWinX = 380, kWinY = 260;

uint32_t pixel(const e2e::Shot& s, int x, int y) {
  const unsigned char* p = &s.rgb[(static_cast<size_t>(y) * s.w + x) * 3];
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

// The 640x480 picture at (x0, y0) of the screen, each pixel `scale` wide;
// empty when the screen holds anything but black outside it.
std::vector<uint32_t> picture(const e2e::Shot& s, int x0, int y0, int scale) {
  if (s.w != kScreenW || s.h != kScreenH) return {};
  const int x1 = x0 + 640 * scale, y1 = y0 + 480 * scale;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if ((x < x0 || x >= x1 || y < y0 || y >= y1) && pixel(s, x, y) != 0) return {};
  std::vector<uint32_t> p;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t c = pixel(s, x0 + x * scale, y0 + y * scale);
      // Every screen pixel of one picture pixel has its colour.
      if (pixel(s, x0 + x * scale + scale - 1, y0 + y * scale + scale - 1) != c) return {};
      p.push_back(c);
    }
  return p;
}

// The screen once it shows the picture at (x0, y0) in `scale`: the picture.
std::vector<uint32_t> shown(const path& file, int x0, int y0, int scale) {
  std::vector<uint32_t> p, before;
  eventually([&] {
    p = picture(e2e::grab("root", file), x0, y0, scale);
    // Drawn (the upper panel's blue border at the picture's corner) and
    // standing still: the same in two pictures running.
    const bool done = !p.empty() && p[0] == 0x0000AA && p == before;
    before = p;
    return done;
  });
  return p;
}

}  // namespace

TEST(FullScreen, WithoutAWindowManager) {
  E2E_NEED_WINDOW();
  e2e::OwnServer x(kScreenW, kScreenH);
  if (!x.ok()) GTEST_SKIP() << "Xvfb cannot be started";
  if (!e2e::have("mkfs.fat")) {
    GTEST_SKIP() << "mkfs.fat is not installed";
  }
  const path dir = e2e::scratch("fullscreen");
  // A diskette image: a screen that is the same on every run.
  const path img = dir / "floppy.img";
  ASSERT_EQ(e2e::sh("mkfs.fat -C -n KIOSK " + img.string() + " 1440 >/dev/null && echo ok"),
            "ok\n");
  std::vector<uint32_t> windowed;
  for (const bool at_start : {false, true}) {
    SCOPED_TRACE(at_start ? "PC_FULLSCREEN=1" : "Alt+Enter");
    const std::string tag = at_start ? "start-" : "keys-";
    const path trace = dir / (tag + "trace.tsv");
    std::map<std::string, std::string> env{
        {"PC_SCALE", "1"}, {"PC_TRACE", trace.string()}, {"PC_DRIVE_A", img.string()}};
    if (at_start) env["PC_FULLSCREEN"] = "1";
    e2e::Process tarn({e2e::bin("tarn"), "a"}, env);
    const std::string win = e2e::find_window(tarn.pid());
    ASSERT_FALSE(win.empty()) << "no window appeared";
    // The whole screen is drawn once the second key prompt is.
    ASSERT_TRUE(eventually([&] { return e2e::count_text(trace, "PRESS ANY KEY to EXIT") == 2; }));
    if (!at_start) {
      windowed = shown(dir / (tag + "window.png"), kWinX, kWinY, 1);
      ASSERT_FALSE(windowed.empty()) << "the window at the screen's centre";
      e2e::sh("xdotool key alt+Return");
    }
    // Full screen: the same picture twice as large, centred, bars black.
    const auto full = shown(dir / (tag + "full.png"), kFullX, kFullY, 2);
    ASSERT_FALSE(full.empty()) << "the picture fills the screen";
    if (!windowed.empty()) {
      EXPECT_EQ(full, windowed);
    }
    // Out of full screen: the window where it was, as large as it was.
    e2e::sh("xdotool key alt+Return");
    const auto back = shown(dir / (tag + "back.png"), kWinX, kWinY, 1);
    ASSERT_FALSE(back.empty()) << "the window is back";
    EXPECT_EQ(back, full);
    EXPECT_EQ(e2e::sh("xdotool getwindowgeometry " + win + " | tail -2 | tr -s ' '"),
              " Position: 380,260 (screen: 0)\n Geometry: 640x480\n");
    // And in again.
    e2e::sh("xdotool key alt+Return");
    EXPECT_EQ(shown(dir / (tag + "again.png"), kFullX, kFullY, 2), full);
    e2e::sh("xdotool key space");
    EXPECT_EQ(tarn.wait(), 0);
  }
}
