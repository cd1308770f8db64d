// The mouse of the console as programs see it: what the pointer did and
// where, in pixels of the 640x480 screen. Pure types, no I/O.
#pragma once

#include <cstdint>

namespace console {

// What the mouse did. None marks no event (a key script step that is a key).
enum class MouseKind : uint8_t {
  None = 0,
  Move = 1,         // the pointer moved to (x, y)
  Click = 2,        // a button was pressed at (x, y)
  DoubleClick = 3,  // the second press of a double click, in place of a click
  WheelUp = 4,      // the wheel turned away from the user, pointer at (x, y)
  WheelDown = 5,    // the wheel turned toward the user
};

// Where the pointer stands: screen pixels, 0..639 and 0..479. A point in the
// bars beside a picture that does not fill the window lies outside those
// ranges, as does a click on the text screen (-1, -1).
struct MousePoint {
  int16_t x = -1;
  int16_t y = -1;
  bool operator==(const MousePoint&) const = default;
};

struct MouseEvent {
  MouseKind kind = MouseKind::None;
  MousePoint at;
  bool operator==(const MouseEvent&) const = default;
};

// True for the kinds a program takes as a press of a button.
constexpr bool is_click(MouseKind k) {
  return k == MouseKind::Click || k == MouseKind::DoubleClick;
}

}  // namespace console
