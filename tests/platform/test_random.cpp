// The run time's random numbers.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"

namespace {

TEST(Rand, DrawsTheRunTimesSequenceFromStateOne) {
  // The generator's state outlives a test, so the sequence is only predictable after a reset.
  dos::srand_reset();
  const int expected[] = {346, 130, 10982, 1090, 11656, 7117, 17595, 6415, 22948, 31126};
  for (int e : expected) EXPECT_EQ(dos::rand(), e);
  dos::srand_reset();
  EXPECT_EQ(dos::rand(), 346);
}

TEST(Rand, ScaledDrawTruncatesAndWrapsIn32Bits) {
  struct Case {
    int32_t k;
    // 346 * 640 is 221440, and divided by 32768 that truncates to 6. In the last case 3460000000
    // wraps to -834967296, which gives -25481.
    int32_t expected;  // for the first draw, 346
  } cases[] = {
      {640, 346 * 640 / 32768},  // 6
      {32768, 346},
      {-100, -(346 * 100 / 32768)},  // truncated toward zero: -1
      {0, 0},
      {10000000, static_cast<int32_t>(346u * 10000000u) / 32768},  // the product wraps
  };
  for (const auto& c : cases) {
    dos::srand_reset();
    EXPECT_EQ(dos::R(c.k), c.expected) << c.k;
  }
  dos::srand_reset();
  // Even a draw of 32767 gives 229369 / 32768, which is 6.
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = dos::R(7);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 7);
  }
}

}  // namespace
