// The sixel encoder, read back by the test-side decoder: every pixel keeps
// its colour number at every scale, bands not flagged leave the terminal's
// picture as it was; and the terminal's replies about itself.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/console/sixel.h"
#include "tests/sixel/sixel_screen.h"

namespace {

using console::detail::parse_terminal_replies;
using console::detail::sixel_layout;
using console::detail::SixelEncoder;
using console::detail::SixelLayout;

std::vector<uint8_t> random_page(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(console::kPageBytes);
  // Runs of one colour, as drawings have, and single pixels between them.
  for (size_t i = 0; i < p.size();) {
    const size_t run = rng() % 3 == 0 ? 1 : rng() % 40 + 1;
    const uint8_t c = static_cast<uint8_t>(rng() % 16);
    for (size_t k = 0; k < run && i < p.size(); ++k) p[i++] = c;
  }
  return p;
}

TEST(SixelEncoder, EveryPixelKeepsItsColourAtEveryScale) {
  SixelEncoder enc;
  for (int scale : {1, 2, 3}) {
    const auto page = random_page(static_cast<unsigned>(scale));
    SixelLayout l;
    l.scale = scale;
    l.rows = console::kHeight * scale;
    const std::vector<uint8_t> all(l.bands(), 1);
    sixel_test::Screen screen(console::kWidth * scale, console::kHeight * scale, 8, 16);
    screen.feed(enc.encode(page, l, all));
    EXPECT_EQ(screen.images(), 1);
    EXPECT_EQ(screen.foreign_colours(), 0);
    EXPECT_EQ(screen.inexact_colours(), 0);
    EXPECT_TRUE(screen.page(scale) == page) << "scale " << scale;
    // Each terminal pixel of a screen pixel has its colour.
    EXPECT_EQ(screen.at(scale - 1, scale - 1), page[0]);
  }
}

// Bands left out keep the old picture, the ones sent show the new page: the
// first band, bands in the middle, the last (a short one at a clipped height).
TEST(SixelEncoder, BandsLeftOutStayAsTheyWere) {
  SixelEncoder enc;
  const auto before = random_page(7), after = random_page(8);
  SixelLayout l;
  l.scale = 1;
  l.rows = 473;  // clipped: the last band is five rows high
  std::vector<uint8_t> all(l.bands(), 1), some(l.bands(), 0);
  for (int b : {0, 10, 11, 40, l.bands() - 1}) some[b] = 1;
  sixel_test::Screen screen(console::kWidth, console::kHeight, 8, 16);
  screen.feed(enc.encode(before, l, all));
  const std::string part = enc.encode(after, l, some);
  screen.feed(part);
  for (int y = 0; y < console::kHeight; ++y) {
    const bool sent = y < l.rows && some[y / 6];
    for (int x = 0; x < console::kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * console::kWidth + x;
      const uint8_t want = y >= l.rows ? sixel_test::Screen::kUnpainted
                           : sent      ? after[i]
                                       : before[i];
      ASSERT_EQ(screen.at(x, y), want) << "x " << x << " y " << y;
    }
  }
  EXPECT_TRUE(enc.encode(after, l, std::vector<uint8_t>(l.bands(), 0)).empty());
}

TEST(TerminalReplies, SixelSupportAndPixelSize) {
  struct Case {
    const char* bytes;
    bool answered, sixel;
    int w, h;
  } cases[] = {
      {"\x1b[4;480;640t\x1b[?62;4;22c", true, true, 640, 480},  // xterm -ti vt340
      {"\x1b[?65;1;4;6;9c", true, true, 0, 0},                  // no size
      {"\x1b[?62;22c", true, false, 0, 0},                      // no sixels
      {"\x1b[?4;22c", true, false, 0, 0},                       // 4 as the class is no feature
      {"q\x1b[Bz\x1b[4;1000;1300t\x1b[?64;4c", true, true, 1300, 1000},  // typed keys between
      {"\x1b[4;480;640t", false, false, 640, 480},                       // the attributes not yet
      {"\x1b[?62;4", false, false, 0, 0},                                // cut off
      {"", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = parse_terminal_replies(c.bytes);
    EXPECT_EQ(r.answered, c.answered) << c.bytes + 1;
    EXPECT_EQ(r.sixel, c.sixel) << c.bytes + 1;
    EXPECT_EQ(r.width_px, c.w) << c.bytes + 1;
    EXPECT_EQ(r.height_px, c.h) << c.bytes + 1;
  }
}

TEST(TerminalReplies, LayoutFitsWithATextRowToSpare) {
  struct Case {
    int w, h, rows, scale, shown;
  } cases[] = {
      {0, 0, 24, 1, 480},         // size not known: 1:1
      {800, 640, 40, 1, 480},     // fits once
      {1360, 992, 62, 2, 960},    // twice, one 16-pixel row to spare
      {1360, 960, 60, 1, 480},    // twice would fill the last row
      {2000, 1600, 50, 3, 1440},  // three times
      {484, 312, 24, 1, 299},     // smaller than the page: clipped, no scrolling
  };
  for (const auto& c : cases) {
    const auto l = sixel_layout(c.w, c.h, c.rows);
    EXPECT_EQ(l.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(l.rows, c.shown) << c.w << "x" << c.h;
  }
}

}  // namespace
