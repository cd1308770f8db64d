// The logo panel's colour cycle, seen through the kit's attribute calls: the
// panel is drawn in process on the headless console, with wn_natrib and
// wn_dmode wrapped at link time so that every call is recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/console/console.h"
#include "platform/textwin/textwin.h"
#include "viewr/VIEWR.h"

namespace {

struct Call {
  char what;       // 'n' wn_natrib, 'd' wn_dmode
  int value;       // the attribute or the mode
  int64_t when;    // console clock at the call
  uint8_t title;   // after a recolouring: attribute of a title cell,
  uint8_t logo;    // of a block of the logo
  uint8_t prompt;  // and of the prompt
  bool operator==(const Call& o) const { return what == o.what && value == o.value; }
};
std::vector<Call> g_calls;

uint8_t attr_at(int row, int col) {
  return console::text()[row * textwin::kCols + col].attr;
}

}  // namespace

extern "C" int __real__ZN7textwin9wn_natribEPNS_6WindowEi(textwin::WINDOWPTR wn, int atrib);
extern "C" int __wrap__ZN7textwin9wn_natribEPNS_6WindowEi(textwin::WINDOWPTR wn, int atrib) {
  const int r = __real__ZN7textwin9wn_natribEPNS_6WindowEi(wn, atrib);
  g_calls.push_back(
      {'n', atrib, console::now_ms(), attr_at(0, 35), attr_at(8, 6), attr_at(23, 34)});
  return r;
}
extern "C" int __real__ZN7textwin8wn_dmodeEi(int mode);
extern "C" int __wrap__ZN7textwin8wn_dmodeEi(int mode) {
  g_calls.push_back({'d', mode, console::now_ms(), 0, 0, 0});
  return __real__ZN7textwin8wn_dmodeEi(mode);
}

TEST(ViewrLogo, ColoursCycleOnceThenThePanelRestsInDarkGreyOnLightGrey) {
  unsetenv("PC_CONSOLE");
  unsetenv("PC_SNAPSHOTS");
  unsetenv("PC_TRACE");
  setenv("PC_DISPLAY", "headless", 1);
  setenv("PC_KEYS", "<Esc>", 1);  // the key that closes the panel
  textwin::wn_init();
  const std::vector<console::Cell> beneath(console::text().begin(), console::text().end());
  g_calls.clear();
  EXPECT_EQ(viewr::Do_Logo(), 0);

  // Dark grey, light blue ... white on light grey, one step each, then the
  // whole panel to dark grey on light grey with retrace-timed writes.
  std::vector<Call> want;
  for (int j = 0; j < 8; ++j) want.push_back({'n', 0x78 + j, 0, 0, 0, 0});
  want.push_back({'d', 1, 0, 0, 0, 0});
  want.push_back({'n', 0x78, 0, 0, 0, 0});
  want.push_back({'d', 0, 0, 0, 0, 0});
  ASSERT_EQ(g_calls, want);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Title, logo and prompt all take each colour.
    EXPECT_EQ(g_calls[i].title, g_calls[i].value);
    EXPECT_EQ(g_calls[i].logo, g_calls[i].value);
    EXPECT_EQ(g_calls[i].prompt, g_calls[i].value);
    // Each colour stays long enough to be seen (console clock, virtual here).
    const int64_t shown = g_calls[i + 1].when - g_calls[i].when;
    EXPECT_GE(shown, 20);
    EXPECT_LE(shown, 100);
  }
  // Closed again: the screen beneath is back.
  const auto after = console::text();
  for (size_t i = 0; i < beneath.size(); ++i) {
    ASSERT_EQ(after[i].ch, beneath[i].ch) << "cell " << i;
    ASSERT_EQ(after[i].attr, beneath[i].attr) << "cell " << i;
  }
  textwin::wn_exit();
}
