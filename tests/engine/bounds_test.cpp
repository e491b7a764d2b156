// SPDX-License-Identifier: MIT
#include "engine/bounds.hpp"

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
  for (std::int64_t k = -4000; k <= 4000; ++k) {
    const double at = static_cast<double>(k) * std::numbers::pi / 2;
    for (const double step : {0.0, 1e-12, -1e-12, 1e-6, -1e-6}) xs.push_back(at + step);
    xs.push_back(std::nextafter(at, 1e300));
    xs.push_back(std::nextafter(at, -1e300));
  }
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
  for (const double x : {nan, inf, -inf}) {
    EXPECT_TRUE(std::isnan(sineEnclosure(x).low)) << x;
    EXPECT_TRUE(std::isnan(sineEnclosure(x).high)) << x;
  }
}

// A walk's enclosures at the angles a renderer computes for its columns, rounding and all: a
// start and a step per case, the angle of column c as the renderer writes it.
struct WalkCase {
  const char* name;
  double start;
  double step;
  std::int64_t columns;
};

TEST(SineEnclosureWalk, HoldsTheLibrarySineAtEveryColumn) {
  const WalkCase cases[] = {
      {"a wave drifting with the frame", -0.052 * 123457, 0.21, 5000},
      {"a late frame", -0.052 * 19'000'000, 0.21, 300},
      {"a step of a shade wave", -0.61 * 8.75, 0.47 * 0.131, 300},
      {"a negative step", 2.5, -0.33, 3000},
      {"a zero step", 1.0, 0.0, 50},
      {"near the end of the reduction", 0x1p20 - 40, 0.21, 400},
      {"beyond the reduction", 0x1p20 + 3, 0.21, 50},
      {"steps past the walk's range", 0.1, 1e-6, (std::int64_t{1} << 20) + 50},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SineEnclosureWalk walk(c.start, c.step);
    for (std::int64_t k = 0; k < c.columns; ++k) {
      const double angle = c.step * static_cast<double>(k) + c.start;
      const SineEnclosure e = walk.at(angle);
      const double exact = std::sin(angle);
      ASSERT_LE(e.low, exact) << k;
      ASSERT_GE(e.high, exact) << k;
      ASSERT_LE(e.high - e.low, 2.1e-7) << k;
      ASSERT_GE(e.low, -1.0);
      ASSERT_LE(e.high, 1.0);
      walk.advance();
    }
  }
}

// An angle the walk did not expect (a caller that skipped a column, or a value far from the
// step's line) still gets an enclosure that holds the library sine, and so do NaN and infinities.
TEST(SineEnclosureWalk, AnglesOffTheWalkStillGetAnEnclosure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  SineEnclosureWalk walk(0.3, 0.21);
  walk.advance();
  for (const double angle : {0.3, 0.51 + 1e-6, 0.51 - 1e-6, 4.0, -1e7}) {
    const SineEnclosure e = walk.at(angle);
    EXPECT_LE(e.low, std::sin(angle)) << angle;
    EXPECT_GE(e.high, std::sin(angle)) << angle;
    EXPECT_LE(e.high - e.low, 2.1e-9) << angle;  // sineEnclosure's own width: the walk was not used
  }
  for (const double angle : {nan, inf}) EXPECT_TRUE(std::isnan(walk.at(angle).low)) << angle;
  SineEnclosureWalk broken(nan, 0.21);
  const SineEnclosure e = broken.at(1.0);
  EXPECT_LE(e.low, std::sin(1.0));
  EXPECT_GE(e.high, std::sin(1.0));
}

TEST(OrganicNoiseForms, GiveOrganicNoiseBitForBit) {
  const std::uint64_t savedSeed = animationSeed;
  animationSeed = 0x5eed;
  // Forward in small steps (the usual sweep), across cells, back again, far jumps and the ends of
  // the range: every value is organicNoise's own, bit for bit.
  const AnimationStream stream = animationStream(animationName("ribbon"), 12);
  std::vector<double> positions;
  for (int k = 0; k < 400; ++k) positions.push_back(-3.0 + 0.108 * k);
  for (const double x : {41.9, 3.2, 3.7, -0.5, 7e15, 7e15 + 2, -1e300, 1e300, 9.3e18, 0.0}) positions.push_back(x);
  OrganicNoiseWalk walk(stream);
  for (const double x : positions) EXPECT_EQ(walk(x), organicNoise(stream, x)) << x;
  // A fresh walk does not mistake its unset cell for cell 0.
  OrganicNoiseWalk fresh(stream);
  EXPECT_EQ(fresh(0.25), organicNoise(stream, 0.25));
  // One position, a stream per column.
  for (const double x : positions) {
    const ColumnNoise columns(animationName("ribbon"), 10, x);
    for (const std::int64_t column : {0, 1, 8, 219}) {
      EXPECT_EQ(columns(column), organicNoise(animationName("ribbon"), static_cast<std::uint64_t>(10 + column), x))
          << x << " column " << column;
    }
  }
  animationSeed = savedSeed;
}

TEST(QuickTrig, StaysWithinItsErrorOfLibm) {
  // The fast paths trust a quick sine only beyond a margin of 1000 times this error from a threshold.
  std::mt19937_64 random(7);
  std::vector<double> angles;
  for (const double limit : {1.0, 10.0, 1000.0, 0x1p20}) {
    std::uniform_real_distribution<double> spread(-limit, limit);
    for (int i = 0; i < 20000; ++i) angles.push_back(spread(random));
  }
  for (int i = -2000; i <= 2000; ++i) angles.push_back(i * 0.7853981633974483);  // the quadrant edges
  // Beyond the reduction's range and not finite: libm answers.
  angles.insert(angles.end(), {0x1p20 + 1, -3e9, 1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0});
  angles.push_back(2.5);  // an odd count: the last angle has no partner
  if (angles.size() % kQuickTrigLanes == 0) angles.push_back(-2.5);
  std::vector<double> sines = angles;
  std::vector<double> cosines = angles;
  quickSinInPlace(sines);
  quickCosInPlace(cosines);
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const double x = angles[i];
    if (!std::isfinite(x)) {
      EXPECT_TRUE(std::isnan(sines[i]) && std::isnan(cosines[i])) << x;
      continue;
    }
    ASSERT_NEAR(sines[i], std::sin(x), kQuickTrigError) << x;
    ASSERT_NEAR(cosines[i], std::cos(x), kQuickTrigError) << x;
    if (std::abs(x) > 0x1p20) {
      EXPECT_EQ(sines[i], std::sin(x)) << "libm's own answer beyond the range";
    }
  }
}

}  // namespace
}  // namespace quorvex
