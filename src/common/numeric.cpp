// SPDX-License-Identifier: MIT
#include "common/numeric.hpp"

#include <limits>

namespace quorvex {

std::int64_t saturatingFloorBeyondRange(double value) noexcept {
  if (std::isnan(value)) return 0;
  const double floored = std::floor(value);
  // 2^63 is exactly representable; everything at or above it saturates.
  if (floored >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  if (floored < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(floored);
}

double euclideanRemainder(double x, double period) noexcept {
  const double r = std::fmod(x, period);
  if (r >= 0) return r;
  const double wrapped = r + period;
  // A remainder a hair below zero rounds up to the period itself, which is position 0.
  return wrapped < period ? wrapped : 0.0;
}

}  // namespace quorvex
