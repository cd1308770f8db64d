// Helpers of the screen saver tests: an independent model of the run-time
// library's random numbers, and a headless graphics screen in this process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graph/builtin.h"
#include "platform/graph/graph.h"

namespace moxil_test {

// The generator as the run-time library documents it: state from 1,
// state = state * 22695477 + 1, result bits 16..30.
struct Lcg {
  uint32_t state = 1;
  int next() {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  // R(k): the product in 32 bits, the quotient truncated toward zero.
  int R(int k) { return static_cast<int>(static_cast<int32_t>(next()) * k / 32768); }
  void skip(int n) {
    for (int k = 0; k < n; ++k) next();
  }
};

// True when dos::rand has made exactly `n` draws since its reset: its next
// three values are the model's values number n+1 to n+3. Consumes them.
inline bool made_draws(int n) {
  Lcg model;
  model.skip(n);
  for (int k = 0; k < 3; ++k)
    if (dos::rand() != model.next()) return false;
  return true;
}

inline int16_t w16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// A copy of the visible graphics page.
inline std::vector<uint8_t> screen() {
  auto page = console::page(0);
  return {page.begin(), page.end()};
}

inline int count_color(const std::vector<uint8_t>& pixels, int color) {
  int n = 0;
  for (uint8_t p : pixels) n += p == color;
  return n;
}

// Starts headless graphics with the built-in driver in this process.
inline void start_graphics() {
  ::setenv("PC_DISPLAY", "headless", 1);
  // A script that never types: keys come only from push_key, and the console
  // never ends the process for want of keys.
  ::setenv("PC_KEYS", "<wait:1000000>", 1);
  ::unsetenv("PC_SNAPSHOTS");
  ::unsetenv("PC_TRACE");
  graph::registerbgidriver(graph::builtin_egavga());
  int driver = graph::DETECT, mode = 0;
  graph::initgraph(&driver, &mode, "");
}

// Virtual milliseconds one keyboard test costs when no key waits.
inline int64_t poll_cost_ms() {
  const int64_t start = console::now_ms();
  console::key_waiting();
  return console::now_ms() - start;
}

// Takes every waiting key.
inline void drain_keys() {
  while (console::key_waiting()) console::read_key();
}

}  // namespace moxil_test
