// The console's mouse queue: what hosts and the key script put in, what
// programs that read the mouse take out, and what passes programs that read
// keys only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/dos/dos.h"
#include "tests/platform/headless_test.h"

namespace {

using console::MouseEvent;
using console::MouseKind;
using console::MousePoint;

class Mouse : public HeadlessTest {};

MouseEvent ev(MouseKind k, int x, int y) {
  return {k, {static_cast<int16_t>(x), static_cast<int16_t>(y)}};
}

std::vector<MouseEvent> drain() {
  std::vector<MouseEvent> got;
  while (auto e = console::take_mouse()) got.push_back(*e);
  return got;
}

TEST_F(Mouse, MovesFoldIntoOneAndAFullQueueDropsWhatComesAfter) {
  start("");
  EXPECT_FALSE(console::pointer());  // not seen yet
  // Moves one after another leave only where the pointer went; a move after
  // a click is an event of its own; a wheel turns where the pointer stands.
  console::push_mouse(ev(MouseKind::Move, 1, 1));
  console::push_mouse(ev(MouseKind::Move, 5, 6));
  console::push_mouse(ev(MouseKind::Click, 7, 8));
  console::push_mouse(ev(MouseKind::Move, 9, 9));
  console::push_mouse(ev(MouseKind::WheelDown, 0, 0));
  EXPECT_FALSE(console::pointer()) << "the events waiting start from where it stood";
  EXPECT_EQ(drain(),
            (std::vector<MouseEvent>{ev(MouseKind::Move, 5, 6), ev(MouseKind::Click, 7, 8),
                                     ev(MouseKind::Move, 9, 9), ev(MouseKind::WheelDown, 9, 9)}));
  EXPECT_EQ(console::pointer(), (MousePoint{9, 9}));
  // A press at no point (the text screen's) leaves the pointer where it was.
  console::push_mouse({MouseKind::Click, {}});
  EXPECT_EQ(console::take_mouse(), (MouseEvent{MouseKind::Click, {}}));
  EXPECT_EQ(console::pointer(), (MousePoint{9, 9}));

  for (int k = 0; k < 20; ++k) console::push_mouse(ev(MouseKind::Click, k, 0));
  const auto got = drain();
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got.back(), ev(MouseKind::Click, 14, 0));

  console::push_mouse(ev(MouseKind::Click, 1, 2));
  console::drop_mouse();
  EXPECT_FALSE(console::peek_mouse());
  EXPECT_EQ(dos::inputhit(), 0);
}

// A script's mouse steps reach a program that reads the mouse, one at a time
// and in order with the keys; for a program that reads keys only they pass.
TEST_F(Mouse, ScriptStepsReachMouseReadersInOrderAndPassKeyReaders) {
  start("<move:10,20>a<click:30,40><dclick:639,479><wheel:up><wheel:down>b");
  EXPECT_EQ(dos::inputhit(), 2);
  EXPECT_EQ(console::peek_mouse(), ev(MouseKind::Move, 10, 20));
  EXPECT_EQ(dos::inputhit(), 2) << "the next step waits until the event is taken";
  EXPECT_EQ(dos::mouse_read(), ev(MouseKind::Move, 10, 20));
  EXPECT_EQ(dos::inputhit(), 1);
  EXPECT_EQ(dos::getch(), 'a');
  std::vector<MouseEvent> got;
  while (dos::input_wait(-1) && dos::inputhit() == 2) got.push_back(*dos::mouse_read());
  EXPECT_EQ(got, (std::vector<MouseEvent>{
                     ev(MouseKind::Click, 30, 40), ev(MouseKind::DoubleClick, 639, 479),
                     ev(MouseKind::WheelUp, 639, 479), ev(MouseKind::WheelDown, 639, 479)}));
  EXPECT_EQ(dos::getch(), 'b');

  // Keys only: the clicks pass unseen, the pointer still moves.
  start("<click:1,2>x<move:3,4><click:5,6>y");
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_EQ(dos::getch(), 'y');
  EXPECT_FALSE(console::peek_mouse());
  EXPECT_EQ(console::pointer(), (MousePoint{5, 6}));
}

TEST_F(Mouse, TakingAKeyOrAClickTakesAllOfItAndMovesMeanwhileDoNothing) {
  start("<move:1,1><wheel:up><F1><move:2,2><click:3,3>z");
  EXPECT_EQ(dos::getch_or_click(), 1);  // the move and the wheel are passed over
  EXPECT_EQ(dos::inputhit(), 2);        // F1's scan code is not left behind
  EXPECT_EQ(dos::getch_or_click(), 2);
  EXPECT_EQ(dos::getch(), 'z');
}

// The saver's case: a child program that reads the mouse sees the event the
// parent's script makes, leaves it, and the parent takes it.
TEST_F(Mouse, AnEventThatEndsAChildStaysForTheParent) {
  start("<wait:1><click:100,200>");
  EXPECT_EQ(dos::spawnlp(CONSOLE_CHILD, {"console_child", "mouse"}),
            10 + static_cast<int>(MouseKind::Click));
  EXPECT_EQ(dos::mouse_read(), ev(MouseKind::Click, 100, 200));
  // A child that reads keys only lets a click pass and takes the key after it.
  start("<click:1,1>q");
  EXPECT_EQ(dos::system(CONSOLE_CHILD " read"), 'q');
  EXPECT_FALSE(console::peek_mouse());
}

}  // namespace
