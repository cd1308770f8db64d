// The status line, pop-ups, the page area reset and the key wait, drawn on
// the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "furniture_util.h"
#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "velm/DO_POPUP.h"
#include "velm/GCLOCK.h"
#include "velm/GCOLORS.h"
#include "velm/GMRESET.h"
#include "velm/GSTATUS.h"
#include "velm/GWAIT.h"
#include "velm/VELM.h"

namespace {

using namespace velm;
using furniture::Pixel;
using furniture::Screen;
using furniture::Texts;
using furniture::Trace_Mark;

// Draws the status line, pop-ups and page area on a headless screen and checks pixels, traced
// texts and the console clock. Tests usually take a copy of the screen and a trace mark, make the
// call, then compare the screen and read the texts drawn since the mark. Keys are queued before a
// wait is called, so each wait finds its input ready. Colours, the idle flag and the status text
// are shared globals, which the fixture sets before each of its tests.
constexpr console::KeyWord kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00,
                           kPgUp = 0x4900, kPgDn = 0x5100, kHome = 0x4700, kEnd = 0x4F00,
                           kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00,
                           kEsc = 0x011B, kEnter = 0x1C0D, kLetterA = 0x1E61;

TEST(PopUpBox, SizedFromTheTextAndKeptInsideTheScreen) {
  struct Case {
    int sx, sy, len;
    PopUpBox box;  // its text given by its length below
    std::size_t shown;
  };
  // A box is 8 pixels per character plus 16 wide, and its bottom lies 32 below its top. Twenty
  // characters at x 10 end at 10 + 160 + 16 = 186. With 90 characters, only (639 - 10 - 16) / 8 =
  // 76 fit, so the right edge is 634. A start at x 700 moves back to 639 - 16 = 623, which leaves
  // no room for text.
  const std::vector<Case> cases = {
      {10, 50, 20, {10, 50, 186, 82, ""}, 20},
      // the boxes VELM places itself fit as they are
      {95, 240, 55, {95, 240, 551, 272, ""}, 55},    // the invalid-key message
      {254, 239, 13, {254, 239, 374, 271, ""}, 13},  // " VELM Loading"
      {15, 50, 76, {15, 50, 639, 82, ""}, 76},       // touches the right edge
      // past the right edge: the text is cut
      {10, 50, 90, {10, 50, 634, 82, ""}, 76},
      {15, 50, 77, {15, 50, 639, 82, ""}, 76},
      // past the bottom edge: the box moves up
      {10, 470, 5, {10, 447, 66, 479, ""}, 5},
      // off the screen altogether
      {700, -5, 3, {623, 0, 639, 32, ""}, 0},
  };
  for (const Case& c : cases) {
    const std::string text(c.len, 'x');
    const PopUpBox b = PopUp_Box(c.sx, c.sy, text, 639, 479);
    SCOPED_TRACE(std::to_string(c.sx) + "," + std::to_string(c.sy) + " length " +
                 std::to_string(c.len));
    EXPECT_EQ(b.L, c.box.L);
    EXPECT_EQ(b.T, c.box.T);
    EXPECT_EQ(b.R, c.box.R);
    EXPECT_EQ(b.B, c.box.B);
    EXPECT_EQ(b.text, text.substr(0, c.shown));
  }
}

class Furniture : public furniture::Graphics {
 protected:
  void SetUp() override {
    furniture::Graphics::SetUp();
    MainWin_Color = 1, MainTxt_Color = 15, StatWin_Color = 0, StatTxt_Color = 7;
    // With the flag at 0 the idle saver is off, so it cannot interrupt a test that waits for keys.
    TmFg = 0;
    // Something to restore: a page area and a status line.
    Reset_Win(1);
    std::snprintf(StatusLn, sizeof StatusLn, " ready");
    Set_StatusLine(0, 0, StatWin_Color, StatTxt_Color);
    // An argument of 0 selects the page area as viewport without painting it, so what was just
    // drawn stays.
    Reset_Win(0);
  }
};

TEST_F(Furniture, PopUpShowsItsTextForItsTimeAndPutsTheScreenBack) {
  const auto before = Screen();
  const auto mark = Trace_Mark();
  const int64_t t0 = console::now_ms();
  Do_PopUp(500, 10, 50, "A twenty char text!!");
  // The time is taken from the console clock, and the pop-up must have used up its full period
  // before it returns.
  EXPECT_GE(console::now_ms() - t0, 500);
  EXPECT_EQ(Screen(), before);
  const auto texts = Texts(mark);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0][0], "18");  // 8 pixels in and 12 down in the box at (10, 50)
  EXPECT_EQ(texts[0][1], "62");
  EXPECT_EQ(texts[0][2], "15");
  EXPECT_EQ(texts[0][3], "0");  // the bitmap font
  EXPECT_EQ(texts[0].back(), "A twenty char text!!");
}

TEST_F(Furniture, PopUpTooWideForTheScreenShowsWhatFits) {
  const std::string command(95, 'c');
  const auto mark = Trace_Mark();
  Do_PopUp(500, 10, 50, (" -- " + command + " -- ").c_str());  // no viewport failure
  const auto texts = Texts(mark);
  ASSERT_EQ(texts.size(), 1u);
  // The whole text is 103 characters, of which 76 fit from x 10: the leading " -- " and 72 of the
  // command's 95. The closing dashes are lost.
  EXPECT_EQ(texts[0].back(), (" -- " + command).substr(0, 76));
}

TEST_F(Furniture, PanelStaysOpenUntilClosed) {
  const auto before = Screen();
  Do_PopUp2(1, 140, 50, 520, 110);
  const auto open = Screen();
  EXPECT_EQ(Pixel(open, 330, 80), 1);  // blue panel
  EXPECT_EQ(Pixel(open, 140, 80), 7);  // light outer edge at the left and top
  EXPECT_EQ(Pixel(open, 330, 50), 7);
  EXPECT_EQ(Pixel(open, 520, 80), 0);  // dark at the right and bottom
  EXPECT_EQ(Pixel(open, 330, 110), 0);
  EXPECT_EQ(Pixel(open, 139, 80), Pixel(before, 139, 80));  // nothing outside
  EXPECT_EQ(Pixel(open, 521, 80), Pixel(before, 521, 80));
  // The open panel leaves its own rectangle as the viewport, so later drawing is placed relative
  // to the panel until something sets another one.
  graph::viewporttype vp;
  graph::getviewsettings(&vp);
  EXPECT_EQ((std::vector<int>{vp.left, vp.top, vp.right, vp.bottom}),
            (std::vector<int>{140, 50, 520, 110}));
  Do_PopUp2(0);
  // Closing needs no coordinates, so the pixels under the panel must have been kept since it was
  // opened.
  EXPECT_EQ(Screen(), before);
}

TEST_F(Furniture, PageAreaReset) {
  // The whole screen is filled with 5 while the page colour becomes 2, so any repainted pixel
  // shows.
  grafic::Set_ViewPort(0, 0, grafic::MAXX, grafic::MAXY, 1);
  grafic::Set_Draw_Color(5);
  grafic::Window(1, 5);
  MainWin_Color = 2;
  const auto before = Screen();
  Reset_Win(0);
  EXPECT_EQ(Screen(), before);
  graph::viewporttype vp;
  graph::getviewsettings(&vp);
  EXPECT_EQ((std::vector<int>{vp.left, vp.top, vp.right, vp.bottom}),
            (std::vector<int>{0, 43, 639, 454}));
  Reset_Win(1);
  const auto after = Screen();
  for (int y = 0; y < 480; y += 1) {
    // The page area runs from row 43 to 479 - 25 = 454. Rows outside it must keep the fill colour,
    // which leaves the title bar and status line untouched.
    const int expected = y >= 43 && y <= 454 ? 2 : 5;
    for (int x : {0, 320, 639}) ASSERT_EQ(Pixel(after, x, y), expected) << x << "," << y;
  }
}

TEST_F(Furniture, StatusLineDrawsItsTextAndEmptiesIt) {
  const auto mark = Trace_Mark();
  std::snprintf(StatusLn, sizeof StatusLn, "Centred text");
  Set_StatusLine(grafic::MAXX / 2, 1, 4, 15);
  // The text is used up by one drawing, so StatusLn has to be filled again before the next call.
  EXPECT_EQ(StatusLn[0], '\0');
  const auto s = Screen();
  EXPECT_EQ(Pixel(s, 600, 466), 4);  // the background
  EXPECT_EQ(Pixel(s, 0, 466), 7);    // grey frame with a blue line along its middle
  EXPECT_EQ(Pixel(s, 1, 466), 1);
  EXPECT_EQ(Pixel(s, 2, 466), 7);
  auto texts = Texts(mark);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0][0], "319");
  EXPECT_EQ(texts[0][1], "456");
  EXPECT_EQ(texts[0][2], "15");
  EXPECT_EQ(texts[0][5].substr(0, 1), "1");  // centred
  EXPECT_EQ(texts[0].back(), "Centred text");
}

// The key codes of the wait, and which keys clear the page area first.
TEST_F(Furniture, KeyWaitTable) {
  struct Case {
    console::KeyWord key;
    int code;
    bool clears;
  };
  // Most codes are the key word's high byte: 0x4800 gives 0x48, which is 72. Left and Right are
  // folded into Up and Down, so 0x4B00 also gives 72, and Esc gives -1. Only the four paging keys
  // repaint the page area before the wait returns.
  const std::vector<Case> cases = {
      {kEsc, -1, false},  {kEnter, 28, false}, {kUp, 72, false},  {kLeft, 72, false},
      {kDown, 80, false}, {kRight, 80, false}, {kPgUp, 73, true}, {kPgDn, 81, true},
      {kHome, 71, true},  {kEnd, 79, true},    {kF1, 59, false},  {kF2, 60, false},
      {kF4, 62, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    grafic::Set_ViewPort(0, 43, grafic::MAXX, grafic::MAXY - 25, 1);
    grafic::Set_Draw_Color(5);
    grafic::Window(1, 5);
    MainWin_Color = 2;
    console::push_key(c.key);
    const auto mark = Trace_Mark();
    EXPECT_EQ(Wait4_User(), c.code);
    EXPECT_EQ(Pixel(Screen(), 320, 200), c.clears ? 2 : 5);
    EXPECT_TRUE(Texts(mark).empty());  // no message
    // The wait must take exactly one key, or the next case would start with a leftover.
    EXPECT_FALSE(console::key_waiting());
  }
}

TEST_F(Furniture, UnsupportedKeysAreAnsweredAndTheWaitGoesOn) {
  // The low byte of 0x2348 is 'H', 0x48, the same number as the scan code of Up. A wait that mixed
  // up the two bytes would accept it as an arrow key.
  for (console::KeyWord bad : {kLetterA, kF5, console::KeyWord{0x2348} /* 'H' */}) {
    console::push_key(bad);
    // An unsupported key does not end the wait, so a valid one has to follow it.
    console::push_key(kUp);
    const auto before = Screen();
    const auto mark = Trace_Mark();
    const int64_t t0 = console::now_ms();
    EXPECT_EQ(Wait4_User(), 72);
    EXPECT_GE(console::now_ms() - t0, 2000);
    EXPECT_EQ(Screen(), before);
    const auto texts = Texts(mark);
    ASSERT_EQ(texts.size(), 1u);
    // The message box stands at (95, 240), and its text starts 8 pixels in and 12 down, at (103,
    // 252).
    EXPECT_EQ(texts[0][0], "103");
    EXPECT_EQ(texts[0][1], "252");
    EXPECT_EQ(texts[0].back(), huh);
  }
}

TEST_F(Furniture, AboutBoxAndTheKeyThatClosesIt) {
  const auto before = Screen();
  console::push_key(kF3);
  console::push_key(kDown);  // closes the box; its scan code must not linger
  // Enter is meant for the second wait. F3 opens the box and returns 61, Down only closes it, and
  // the next call must give 28 rather than the 80 that a lingering Down would produce.
  console::push_key(kEnter);
  const auto mark = Trace_Mark();
  EXPECT_EQ(Wait4_User(), 61);
  EXPECT_EQ(Screen(), before);
  auto texts = Texts(mark);
  ASSERT_EQ(texts.size(), 4u);
  const std::string about = std::string(progname) + " - " + Version + " " + Ver + " " + Author;
  EXPECT_EQ(texts[0].back(), about);
  EXPECT_EQ(texts[0][0] + "," + texts[0][1], "175,62");
  EXPECT_EQ(texts[1].back(), "Interactive Menu/Help Application");
  EXPECT_EQ(texts[1][0] + "," + texts[1][1], "202,77");
  EXPECT_EQ(texts[2].back(), "Press a Key");
  EXPECT_EQ(texts[2][0] + "," + texts[2][1], "282,94");
  EXPECT_EQ(texts[3].back(), about);  // also on the status line, centred
  EXPECT_EQ(texts[3][0] + "," + texts[3][1], "319,456");
  const auto next = Trace_Mark();
  EXPECT_EQ(Wait4_User(), 28);
  EXPECT_TRUE(Texts(next).empty());
}

TEST(IdleSetting, TimeoutLineDecidesTheSaver) {
  struct Case {
    const char* setting;
    const char* shown;
    int flag;
    int seconds;
  };
  // The flag is 1 only for a positive number of seconds. The number is read from the front of the
  // text, so " 30 s" gives 30 and "soon" gives 0. The stored text is cut to six characters, and
  // the seconds agree with the cut text: "1234567890" becomes 123456. A setting that begins with
  // "never" gives -1.
  const std::vector<Case> cases = {
      {"300\n", "300", 1, 300},        {"never\n", "never", 0, -1},
      {"nevermore\n", "never", 0, -1}, {"0\n", "0", 0, 0},
      {"-5\n", "-5", 0, -5},           {"\n", "", 0, 0},
      {"soon\n", "soon", 0, 0},        {"1234567890\n", "123456", 1, 123456},
      {" 30 s\r\n", " 30 s", 1, 30},   {"5", "5", 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScrSav = -1;
    Set_TimeOut(c.setting);
    EXPECT_STREQ(TimeOut, c.shown);
    EXPECT_EQ(TmFg, c.flag);
    EXPECT_EQ(ScrSav, c.seconds);
    EXPECT_EQ(TimeOut_Flag(), c.flag);
  }
}

TEST(IdleTimer, CountsSecondsOfTheConsoleClock) {
  // Zero stands for an idle count that has not begun, so the first call records the present time
  // as its start.
  time_in = 0;
  TimeOfDay(100000);
  const int32_t start = time_in;
  EXPECT_EQ(start, hrs * 3600 + min * 60 + sec);
  EXPECT_EQ(elaps, 0);
  console::sleep_ms(7000);
  TimeOfDay(100000);
  // The start must stay fixed between calls, since the elapsed time is measured from it: 7000 ms
  // later, elaps is 7.
  EXPECT_EQ(time_in, start);
  EXPECT_EQ(elaps, 7);
  EXPECT_EQ(std::string(TimeBuf).size(), 27u);  // " " + 25 characters + " "
}

}  // namespace
