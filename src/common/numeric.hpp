#pragma once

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
