// What textwin_term_session tells test_terminal_view.cpp after each step.
#pragma once

#include <cstdint>
#include <string>

namespace term_report {

inline constexpr int kHello = 0;  // before the kit starts: nothing shown yet
inline constexpr int kStep = 1;   // the kit's screen, sent to the terminal
inline constexpr int kFinal = 2;  // after wn_exit: the terminal given back

struct Report {
  int32_t step = 0, kind = 0, rows = 0, cols = 0;  // the terminal's size
  char32_t ch[25 * 80][4];                         // each cell's characters (none: a right half)
  uint8_t attr[25 * 80];
};

// Written to the terminal behind a step's output: an OSC string, which the
// test takes out before the terminal sees it.
inline std::string mark(int step) {
  return "\x1b]7773;step " + std::to_string(step) + "\x07";
}

}  // namespace term_report
