// Whole screens compared with reference images that were checked by eye.
#include "graph_test_util.h"
#include "platform/graph/graph.h"

namespace {

using namespace graph;
using graph_test::Device;
using graph_test::expect_golden;

using Golden = Device;

TEST_F(Golden, Fonts) {
  int y = 4;
  // Draws one row and moves the shared y down by that font's own height, so the order of the calls
  // fixes the layout: a change in one font's height shifts every row below it.
  auto lines = [&](int font, int mx, int dx, int my, int dy) {
    settextstyle(font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(mx, dx, my, dy);
    outtextxy(4, y, "The quick brown fox jumps: 0123456789 (ABC) g,j;p|q_y!");
    y += textheight("H") + 4;
  };
  setcolor(15);
  lines(DEFAULT_FONT, 1, 1, 1, 1);
  lines(DEFAULT_FONT, 2, 1, 2, 1);
  lines(TRIPLEX_FONT, 1, 1, 1, 1);
  lines(TRIPLEX_FONT, 6, 13, 1, 2);
  lines(TRIPLEX_FONT, 6, 6, 1, 1);
  lines(SMALL_FONT, 1, 1, 1, 1);
  lines(SMALL_FONT, 6, 5, 3, 2);
  lines(SMALL_FONT, 5, 4, 2, 1);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  setusercharsize(1, 1, 1, 1);
  std::string all;
  for (int c = 1; c < 256; ++c) {
    all += char(c);
    // A row ends at codes 63, 127, 191 and 255, so the first holds 63 characters, as code 0 is
    // left out, and the others 64.
    if (c % 64 == 63) {
      outtextxy(4, y, all);
      y += 10;
      all.clear();
    }
  }
  outtextxy(4, y, all);
  expect_golden("fonts");
}

// UTF-8 text in each font: the Latin-1 and Latin Extended-A letters with
// their accents, letters made with combining marks, and characters no font
// has (Greek, a dash, a wide character) as the replacement mark; last, the
// same bytes read as code page 437, as a code page 437 file shows them.
TEST_F(Golden, Utf8Text) {
  int y = 2;
  const char* const texts[] = {
      "àáâãäåç èéêë ìíîï ñòóôõöø ùúûüýÿ ÀÁÂÃÄÅÇ ÈÉÊË ÌÍÎÏ ÑÒÓÔÕÖØ ÙÚÛÜÝ",
      "āăąćĉċčďđēĕėęěĝğġģĥħĩīĭįĵķĺļľłńņňōŏőŕŗřśŝşšţťŧũūŭůűųŵŷźżž",
      "ĀĂĄĆĈĊČĎĐĒĔĖĘĚĜĞĠĢĤĦĨĪĬĮİĴĶĹĻĽŁŃŅŇŌŎŐŔŖŘŚŜŞŠŢŤŦŨŪŬŮŰŲŴŶŹŻŽŸ",
      "Marks: Mu\u0308nchen e\u0301te\u0301 q\u0301  None: Ωλ — 日 ß Æ",
  };
  setcolor(15);
  settextencoding(UTF8_TEXT);
  auto lines = [&](int font, int mx, int dx, int my, int dy) {
    settextstyle(font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(mx, dx, my, dy);
    for (const char* t : texts) {
      outtextxy(4, y, t);
      // The rows follow one another without a reset: five settings of four texts, then the code
      // page 437 row, must all end above the foot of the 480-row screen.
      y += textheight("H") + 2;
    }
  };
  lines(DEFAULT_FONT, 1, 1, 1, 1);
  lines(TRIPLEX_FONT, 6, 13, 1, 2);
  lines(TRIPLEX_FONT, 6, 7, 1, 1);
  lines(SMALL_FONT, 6, 5, 3, 2);
  lines(SMALL_FONT, 13, 7, 4, 2);
  settextencoding(CP437_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, USER_CHAR_SIZE);
  setusercharsize(1, 1, 1, 1);
  outtextxy(4, y, texts[0]);
  expect_golden("fonts-utf8");
}

TEST_F(Golden, ShapesAndFills) {
  for (int p = 0; p < 12; ++p) {
    setfillstyle(p, 1 + p);
    setcolor(15);
    // Six boxes to a row: pattern 7 lands in column 1 of the second row, at x = 114, y = 80, in
    // colour 8.
    int x = 10 + (p % 6) * 104, y = 10 + (p / 6) * 70;
    bar(x, y, x + 90, y + 60);
    // Shares the bar's corners, so it must come second or the fill would cover the outline.
    rectangle(x, y, x + 90, y + 60);
  }
  setcolor(14);
  setfillstyle(SOLID_FILL, 4);
  sector(100, 250, 30, 300, 80, 60);
  setfillstyle(HATCH_FILL, 2);
  // The start angle is larger than the end, so the slice runs through 0: 200 to 360, then on to
  // 20, half a circle.
  pieslice(280, 250, 200, 20, 70);
  setfillstyle(SOLID_FILL, 9);
  sector(450, 250, 0, 360, 100, 40);
  setcolor(15);
  circle(580, 250, 50);
  arc(580, 250, 45, 135, 40);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  arc(580, 250, 225, 315, 30);
  setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
  ellipse(100, 400, 0, 360, 90, 50);
  // Five corners joined by crossing sides, so the middle shows which fill rule is used; fillpoly
  // closes the figure itself.
  int star[] = {250, 330, 290, 460, 190, 380, 310, 380, 210, 460};
  // The dashed style set for the ellipse would otherwise still hold for the star's outline.
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(12);
  setfillstyle(SOLID_FILL, 6);
  fillpoly(5, star);
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
  line(350, 340, 630, 470);
  setlinestyle(CENTER_LINE, 0, THICK_WIDTH);
  line(350, 470, 630, 340);
  expect_golden("shapes");
}

}  // namespace
