// VELM in a real sixel terminal: xterm as a VT340 under the X server, with no
// display for VELM's own window, so that it draws in the terminal. The xterm
// window read back shows the headless screens of the same keys (at the place
// xterm's border puts the image), and once VELM ends the shell has its
// normal screen and modes back.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/sixel/page_compare.h"
#include "tests/sixel/sample_menu.h"

namespace {

namespace fs = std::filesystem;
using fs::path;

// A word for the shell.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The colour number a window pixel shows: the terminal gets the registers in
// percent, so a channel may be a step off.
uint8_t colour_number(const unsigned char* rgb) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t p = console::kPalette[i];
    if (std::abs(int(p >> 16) - rgb[0]) <= 3 && std::abs(int(p >> 8 & 0xFF) - rgb[1]) <= 3 &&
        std::abs(int(p & 0xFF) - rgb[2]) <= 3)
      return static_cast<uint8_t>(i);
  }
  return 0xFF;
}

// The 640x480 picture at (dx, dy) of a window shot, as colour numbers.
std::vector<uint8_t> page_at(const e2e::Shot& s, int dx, int dy) {
  std::vector<uint8_t> out(console::kPageBytes, 0xFF);
  for (int y = 0; y < console::kHeight && y + dy < s.h; ++y)
    for (int x = 0; x < console::kWidth && x + dx < s.w; ++x)
      out[static_cast<size_t>(y) * console::kWidth + x] =
          colour_number(&s.rgb[(static_cast<size_t>(y + dy) * s.w + x + dx) * 3]);
  return out;
}

// The page found in the shot within xterm's border (up to 8 pixels).
bool shows(const e2e::Shot& s, const std::vector<uint8_t>& want) {
  for (int dy = 0; dy <= 8; ++dy)
    for (int dx = 0; dx <= 8; ++dx)
      if (sixel_test::same_page(page_at(s, dx, dy), want)) return true;
  return false;
}

// Pixels of the page's blue anywhere in the shot.
int blue_pixels(const e2e::Shot& s) {
  int n = 0;
  for (size_t i = 0; i + 2 < s.rgb.size(); i += 3) n += colour_number(&s.rgb[i]) == 1;
  return n;
}

}  // namespace

TEST(SixelXterm, ShowsTheMenuMovesTheFrameAndGivesTheShellBack) {
  E2E_NEED_WINDOW();
  if (!e2e::have("xterm")) GTEST_SKIP() << "xterm is not installed";
  sixel_test::Menu m("xterm");
  const auto want = m.headless("<Down><Esc>");
  ASSERT_GE(want.size(), 2u);

  // The shell in the terminal runs VELM without a display, then notes how
  // it ended and the terminal's modes, and waits.
  const path script = m.dir() / "run.sh";
  {
    std::string env;
    for (const auto& [k, v] : m.env("")) env += " " + quoted(k + "=" + v);
    std::ofstream(script) << "#!/bin/sh\n"
                          << "env -i" << env << " " << PC_BIN_DIR << "/velm\n"
                          << "echo $? > " << (m.dir() / "rc").string() << "\n"
                          << "stty -a > " << (m.dir() / "modes").string() << "\n"
                          << "exec sleep 600\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  // 110x40 cells of 6x13: the page fits once. Typed keys are sent events.
  // xterm now and then fails to reach a display that other tests have just
  // used ("Can't open display") and ends at once: it is started again then.
  std::unique_ptr<e2e::Process> xterm;
  std::string win;
  for (int attempt = 0; attempt < 3 && win.empty(); ++attempt) {
    xterm = std::make_unique<e2e::Process>(
        std::vector<std::string>{"/usr/bin/xterm", "-xrm", "XTerm*allowSendEvents: true", "-ti",
                                 "vt340", "-geometry", "110x40", "-fn", "fixed", "-e",
                                 script.string()},
        std::map<std::string, std::string>{});
    win = e2e::find_window(xterm->pid());
  }
  ASSERT_FALSE(win.empty());
  const path shot = m.dir() / "shot.png";
  e2e::Shot s;
  // VELM's start (its banner's pause, and a sanitizer build on a busy
  // machine) may take a while.
  EXPECT_TRUE(e2e::eventually([&] { return shows(s = e2e::grab(win, shot), want[0]); }, 60))
      << sixel_test::difference(page_at(s, 2, 2), want[0], "sixel-xterm");

  e2e::key(win, "Down");
  EXPECT_TRUE(e2e::eventually([&] { return shows(s = e2e::grab(win, shot), want[1]); }))
      << sixel_test::difference(page_at(s, 2, 2), want[1], "sixel-xterm-down");

  e2e::key(win, "Escape");
  ASSERT_TRUE(e2e::eventually([&] { return fs::exists(m.dir() / "modes"); }));
  EXPECT_EQ(e2e::slurp(m.dir() / "rc"), "0\n");
  const std::string modes = e2e::slurp(m.dir() / "modes");
  EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  // The normal screen: the image is gone.
  EXPECT_TRUE(e2e::eventually([&] { return blue_pixels(e2e::grab(win, shot)) == 0; }));
}
