// SPDX-License-Identifier: MIT
#include "common/sine_enclosure.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Arguments where a reduction goes wrong first: multiples of π/2 and their neighbours, the turn
// boundaries, the largest reduced argument, and spreads of ordinary renderer arguments.
std::vector<double> arguments() {
  std::vector<double> xs{0.0, -0.0, 1e-300, -1e-300, 0.5, -2.0, 1e6, -1e6, 0x1p20 - 1, -(0x1p20 - 1)};
  // The loop covers ±4000 quarter turns, about ±6283, or 1000 full turns each way. These are the
  // points where sine is near 0 or ±1 and a reduction may pick the neighbouring quarter.
  for (std::int64_t k = -4000; k <= 4000; ++k) {
    const double at = static_cast<double>(k) * std::numbers::pi / 2;
    for (const double step : {0.0, 1e-12, -1e-12, 1e-6, -1e-6}) xs.push_back(at + step);
    // Fixed steps do not replace the adjacent doubles: near 1.57 a step of 1e-12 skips thousands
    // of them, while near 6283 it is about one spacing.
    xs.push_back(std::nextafter(at, 1e300));
    xs.push_back(std::nextafter(at, -1e300));
  }
  // The fixed seed repeats the same draws, so a failing argument can be reproduced.
  std::mt19937_64 random(42);
  for (const double scale : {3.0, 100.0, 1e4, 1e6}) {
    std::uniform_real_distribution<double> spread(-scale, scale);
    for (int i = 0; i < 20000; ++i) xs.push_back(spread(random));
  }
  return xs;
}

TEST(SineEnclosure, HoldsTheLibrarySineInANarrowInterval) {
  for (const double x : arguments()) {
    const SineEnclosure e = sineEnclosure(x);
    const double exact = std::sin(x);
    ASSERT_LE(e.low, exact) << std::hexfloat << x;
    ASSERT_GE(e.high, exact) << std::hexfloat << x;
    // The width bound is absolute because sine crosses zero, where a bound relative to the exact
    // value would shrink to nothing.
    ASSERT_LE(e.high - e.low, 2.1e-9) << std::hexfloat << x;
    ASSERT_GE(e.low, -1.0);
    ASSERT_LE(e.high, 1.0);
  }
}

TEST(SineEnclosure, ArgumentsBeyondTheReductionGetTheLibrarySineItself) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {0x1p20, -0x1p20, 1e9, -7.5e12, 1e300}) {
    const SineEnclosure e = sineEnclosure(x);
    EXPECT_EQ(e.low, std::sin(x)) << x;
    EXPECT_EQ(e.high, std::sin(x)) << x;
  }
  // NaN never compares equal to itself, so these arguments need isnan instead of EXPECT_EQ.
  for (const double x : {nan, inf, -inf}) {
    EXPECT_TRUE(std::isnan(sineEnclosure(x).low)) << x;
    EXPECT_TRUE(std::isnan(sineEnclosure(x).high)) << x;
  }
}

}  // namespace
}  // namespace quorvex
