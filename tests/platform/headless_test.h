// A test fixture of the platform tests: each test on a fresh headless
// console of its own with a key script, none of the PC_* settings of the
// environment around it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/console/console.h"
#include "platform/console/internal.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PC_KEYS", "PC_SNAPSHOTS", "PC_TRACE", "PC_CLOCK", "PC_CONSOLE"})
      unsetenv(v);
  }
  void TearDown() override {
    console::detail::reset();
    unsetenv("PC_KEYS");
  }
  void start(const char* keys) {
    console::detail::reset();
    setenv("PC_DISPLAY", "headless", 1);
    setenv("PC_KEYS", keys, 1);
    console::init();
  }
};
