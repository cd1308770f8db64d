// The window host under a real X display (skipped without one): the keys of
// the window arrive in the console's buffer as BIOS key words, and closing
// the window arrives as Esc.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/graph/builtin.h"
#include "platform/graph/graph.h"
#include "platform/graph/internal.h"
#include "tests/common/test_util.h"

// The X, D-Bus and GL client libraries that SDL loads keep allocations until
// the process ends: this binary (the window alone) runs without leak checks.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

// A fresh console shown in a window, in graphics.
void open_window() {
  setenv("PC_DISPLAY", "window", 1);
  unsetenv("PC_KEYS");
  console::detail::reset();
  graph::detail::reset_device();
  ASSERT_GE(graph::registerbgidriver(graph::builtin_egavga()), 0);
  int gd = graph::DETECT, gm = 0;
  graph::initgraph(&gd, &gm, "");
  ASSERT_EQ(graph::graphresult(), graph::grOk);
}

TEST(Window, KeysAndTheCloseButtonBecomeKeyWords) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(open_window());
  ASSERT_EQ(console::host(), console::Host::Window);

  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    uint16_t word;
  } cases[] = {
      {SDL_SCANCODE_UP, SDLK_UP, 0, 0x4800},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 0x5000},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 0x5100},
      {SDL_SCANCODE_HOME, SDLK_HOME, 0, 0x4700},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 0x5300},
      {SDL_SCANCODE_F1, SDLK_F1, 0, 0x3B00},
      {SDL_SCANCODE_F10, SDLK_F10, 0, 0x4400},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x1C0D},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x011B},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 0x0E08},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0, 0x0F09},
      {SDL_SCANCODE_A, SDLK_a, 0, 0x1E61},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_1, SDLK_1, KMOD_RSHIFT, 0x0221},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
      {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 0x3920},
  };
  // One at a time: the key buffer holds only 15 keys, as the BIOS's did.
  for (const auto& c : cases) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = c.sc;
    e.key.keysym.sym = c.sym;
    e.key.keysym.mod = c.mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    // The host sleeps until the X server or the console has something for
    // it; an event put into SDL's queue by another thread is neither.
    console::changed();
    ASSERT_TRUE(console::wait_key(10000)) << std::hex << c.word;
    EXPECT_EQ(console::read_key(), c.word);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  console::changed();
  ASSERT_TRUE(console::wait_key(10000));
  EXPECT_EQ(console::read_key(), 0x011B);  // the close button

  graph::closegraph();
  graph::detail::reset_device();
  setenv("PC_DISPLAY", "headless", 1);
  console::detail::reset();
}

// While nothing changes the window host sleeps: it presents no frame and
// wakes for nothing, and the key wait sleeps once, until its deadline. A
// change is then drawn. Counted, not timed.
TEST(Window, NothingChangesNothingIsDrawnAndNobodyWakes) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(open_window());
  graph::setcolor(14);
  graph::line(0, 0, 639, 479);
  auto counts = console::detail::window_host_counts;
  auto shown = [&] { return counts().generation == console::generation(); };
  ASSERT_TRUE(test_util::eventually(shown));
  // The window settles: mapped, exposed, given the focus.
  console::wait_key(300);
  const auto before = counts();
  const uint64_t sleeps = console::detail::key_wait_sleeps();
  EXPECT_FALSE(console::wait_key(300));
  const auto after = counts();
  EXPECT_EQ(after.frames, before.frames);
  EXPECT_EQ(after.wakeups, before.wakeups);
  EXPECT_EQ(console::detail::key_wait_sleeps() - sleeps, 1u);

  graph::putpixel(5, 5, 12);
  ASSERT_TRUE(test_util::eventually(shown));
  EXPECT_GT(counts().frames, after.frames);

  graph::closegraph();
  graph::detail::reset_device();
  setenv("PC_DISPLAY", "headless", 1);
  console::detail::reset();
}

}  // namespace
