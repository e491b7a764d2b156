// SPDX-License-Identifier: MIT
#include "common/exp_enclosure.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// A bell curve as a renderer walks it: the exponent of each column computed as the renderer
// writes it, the columns taken left to right where the exponent stays within `limit`.
struct BellCase {
  const char* name;
  double centre;
  double radius;
  std::int64_t columns;
  double limit;
};

TEST(GaussianEnclosureWalk, HoldsTheLibraryExponentialAtEveryColumn) {
  const BellCase cases[] = {
      {"the narrowest glow", 48.5, 2.0, 98, 40},
      {"a preview-wide glow off centre", 21.83, 0.045 * 98, 98, 40},
      {"a glow wider than the longest run", 200.123, 0.045 * 400, 400, 40},
      {"a centre left of the strip", -3.7, 6.0, 60, 40},
      {"a wide curve far into its tail", 1000.25, 300.0, 3000, 64},
  };
  for (const BellCase& c : cases) {
    SCOPED_TRACE(c.name);
    GaussianEnclosureWalk walk(c.centre, c.radius);
    std::int64_t walked = 0;
    for (std::int64_t column = 0; column < c.columns; ++column) {
      const double distance = std::abs(static_cast<double>(column) - c.centre) / c.radius;
      const double exponent = distance * distance;
      if (!(exponent <= c.limit)) continue;
      const ExpEnclosure e = walk.at(column, exponent);
      const double exact = std::exp(-exponent);
      ASSERT_LE(e.low, exact) << column;
      ASSERT_GE(e.high, exact) << column;
      ASSERT_LE(e.high - e.low, 2.1e-9 * exact) << column;
      if (e.low != e.high) ++walked;
    }
    EXPECT_GT(walked, 0) << "no column was carried by the walk";
  }
}

// Columns out of order, a skipped column, an exponent beyond the walk's range and curves it
// cannot carry (a tiny radius, a centre that is no number) still get enclosures that hold.
TEST(GaussianEnclosureWalk, ColumnsOffTheWalkStillGetTheLibraryValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto exponentAt = [](std::int64_t column, double centre, double radius) {
    const double distance = std::abs(static_cast<double>(column) - centre) / radius;
    return distance * distance;
  };
  GaussianEnclosureWalk walk(10.5, 3.0);
  for (const std::int64_t column : {5, 6, 7, 9, 10, 3, 4, 5, 40, 11, 12}) {
    const double exponent = exponentAt(column, 10.5, 3.0);
    const ExpEnclosure e = walk.at(column, exponent);
    EXPECT_LE(e.low, std::exp(-exponent)) << column;
    EXPECT_GE(e.high, std::exp(-exponent)) << column;
  }
  for (const double radius : {0.5, nan, inf}) {
    GaussianEnclosureWalk odd(10.5, radius);
    for (std::int64_t column = 8; column < 14; ++column) {
      const double exponent = exponentAt(column, 10.5, radius);
      const ExpEnclosure e = odd.at(column, exponent);
      const double exact = std::exp(-exponent);
      const auto same = [exact](double v) { return v == exact || (std::isnan(v) && std::isnan(exact)); };
      EXPECT_TRUE(same(e.low)) << radius << " " << column;
      EXPECT_TRUE(same(e.high)) << radius << " " << column;
    }
  }
  GaussianEnclosureWalk lost(nan, 3.0);
  EXPECT_TRUE(std::isnan(lost.at(1, nan).low));
  EXPECT_TRUE(std::isnan(lost.at(2, nan).high));
}

}  // namespace
}  // namespace quorvex
