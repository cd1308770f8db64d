// Text that keeps its pixels: the selection frame drawn and erased over
// every entry, and the title on its bar, never take a pixel of a text.
#include <gtest/gtest.h>

#include <string>

#include "tests/velm/core_session.h"

namespace {

using namespace velm_test;

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// The commonest colour of the page area: its background.
int background(const Screen& s) {
  int n[16] = {};
  for (int y = 50; y < 450; ++y)
    for (int x = 0; x < s.w; ++x) ++n[s.at(x, y) & 15];
  int best = 0;
  for (int c = 1; c < 16; ++c)
    if (n[c] > n[best]) best = c;
  return best;
}

// Pixels of the page area that one screen has and the other lost to the
// background, with the first few named. (The first entry's frame is white
// when the page is drawn and in the entry colour after a move: a frame
// pixel that changes colour is no lost pixel.)
std::string lost(const Screen& a, const Screen& b, int& count) {
  const int bg = background(a);
  std::string where;
  count = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (a.at(x, y) != b.at(x, y) && (a.at(x, y) == bg || b.at(x, y) == bg) && ++count <= 5)
        where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return where;
}

// On page `page` (0 the first) of the menu, with `entries` entries: Down to
// the last entry and Up to the first again (every entry framed and unframed) leave every pixel of
// the page as it was, but for the colour of that frame; the title's colour never lies on the bar's
// border rows 0 to 2.
void expect_page_kept(const Options& base, int page, int entries, int title_color,
                      const std::string& what) {
  Options o = base;
  const int moves = entries - 1;
  o.keys = repeat("<PgDn>", page) + repeat("<Down>", moves) + repeat("<Up>", moves) + "<Esc>";
  auto s = run(o);
  ASSERT_GE(s.snaps.size(), std::size_t(page + 2 * moves + 1)) << what << s.out;
  const Screen before = s.snap(std::size_t(page)), after = s.snap(std::size_t(page + 2 * moves));
  ASSERT_EQ(before.px.size(), after.px.size()) << what;
  int n = 0;
  const std::string where = lost(before, after, n);
  EXPECT_EQ(n, 0) << what << ": pixels changed at" << where;
  int on_border = 0;
  for (int y = 0; y <= 2; ++y)
    for (int x = 0; x < before.w; ++x) on_border += before.at(x, y) == title_color;
  EXPECT_EQ(on_border, 0) << what << ": title pixels on the border rows";
}

TEST(VelmText, EverySampleMenuPageKeepsItsPixelsUnderTheFrame) {
  Options o;
  o.velmdir = std::string(PC_SHARE_DIR);
  const int entries[] = {6, 7, 5, 1};
  for (int page = 0; page < 4; ++page)
    expect_page_kept(o, page, entries[page], 15, "sample page " + std::to_string(page + 1));
}

// Every title size and every page text size, entries with the tallest
// strokes of the font and one at the page's left edge.
TEST(VelmText, EveryFontSizeKeepsItsPixelsUnderTheFrame) {
  Options o;
  o.menu = "sizes.mnu";
  for (int page = 0; page < 10; ++page)
    expect_page_kept(o, page, 6, 14, "sizes page " + std::to_string(page + 1));
}

}  // namespace
