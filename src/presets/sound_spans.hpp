// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvex {

// Spacings, lengths and reaches that sound forms take from snapshot values. A snapshot is outside
// input: a NaN, infinite or absurd value must neither overflow the integer arithmetic nor make a
// loop longer than the strip, and at ordinary values these give exactly the rounded counts.

// max(base − round(scaled), least), halves away from zero; NaN counts as 0. A spacing too large
// for any phase to reach saturates at 2^62, which no (column + phase step) sum reaches either.
inline std::int64_t soundSpacing(std::int64_t base, double scaled, std::int64_t least) noexcept {
  const double spacing = static_cast<double>(base) - (std::isnan(scaled) ? 0.0 : std::round(scaled));
  if (!(spacing > static_cast<double>(least))) return least;
  return spacing >= 0x1p62 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(spacing);
}

// round(value), halves away from zero, kept in floating point so that it cannot overflow; NaN
// counts as 0.
inline double roundedCount(double value) noexcept { return std::isnan(value) ? 0.0 : std::round(value); }

// The offsets [-reach, reach] around `centre` that fall on a strip of n cells, first to last
// (empty when last < first): a loop over them costs at most n steps whatever the reach.
struct OffsetRange {
  std::int64_t first;
  std::int64_t last;
};
inline OffsetRange offsetsOnStrip(std::int64_t centre, double reach, std::int64_t n) noexcept {
  const double bounded = std::min(reach, static_cast<double>(n));
  if (!(bounded >= 0)) return {0, -1};  // a negative or NaN reach covers nothing
  const auto r = static_cast<std::int64_t>(bounded);
  return {std::max(-r, -centre), std::min(r, n - 1 - centre)};
}

}  // namespace quorvex
