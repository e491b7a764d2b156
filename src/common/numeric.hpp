// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvex {

// 3x² − 2x³ of x clamped to [0, 1]: the ease that fades, curtains and cross-fades share.
inline double smoothstep(double x) noexcept {
  const double c = x < 0 ? 0.0 : x > 1 ? 1.0 : x;  // NaN stays NaN
  return c * c * (3 - 2 * c);
}

std::int64_t saturatingFloorBeyondRange(double value) noexcept;

// floor(value) as an integer, saturated at the int64 range; NaN gives 0. Phases, positions and
// columns computed in floating point go through this so that no conversion is undefined. Inline,
// and without a libm call in the common range: renderers floor several times per column.
inline std::int64_t saturatingFloor(double value) noexcept {
  if (value > -0x1p62 && value < 0x1p62) {  // false for NaN
    const auto truncated = static_cast<std::int64_t>(value);
    return static_cast<double>(truncated) > value ? truncated - 1 : truncated;
  }
  return saturatingFloorBeyondRange(value);
}

// The nearest integer, halves away from zero, saturated; NaN gives 0.
inline std::int64_t roundHalfAway(double value) noexcept { return saturatingFloor(std::round(value)); }

// roundHalfAway(value) limited to [−limit, limit] (limit ≥ 0), without a library call or a
// branch on the value: the small steps that renderers take per column. NaN gives 0.
constexpr std::int64_t roundHalfAwayWithin(double value, std::int64_t limit) noexcept {
  const auto bound = static_cast<double>(limit);
  // Rounding commutes with a clamp to whole bounds; inside them the fraction is exact.
  const double clamped = value == value ? std::min(std::max(value, -bound), bound) : 0.0;
  const auto whole = static_cast<std::int64_t>(clamped);
  const double rest = clamped - static_cast<double>(whole);
  return whole + static_cast<std::int64_t>(rest >= 0.5) - static_cast<std::int64_t>(rest <= -0.5);
}

// index modulo count in [0, count) whatever the sign of index; count must be positive. A column
// or frame index that arithmetic pushed below zero still picks a valid entry.
constexpr std::int64_t wrapIndex(std::int64_t index, std::int64_t count) noexcept {
  const std::int64_t r = index % count;
  return r < 0 ? r + count : r;
}

// x modulo period in [0, period) for a positive period, whatever the sign of x: a position on a
// circle that a long run's phase has pushed below zero still lands on the circle.
double euclideanRemainder(double x, double period) noexcept;

}  // namespace quorvex
