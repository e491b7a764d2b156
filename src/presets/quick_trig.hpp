// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quorvex {

// Sines and cosines of many angles at once, for renderers that take several per column: within
// kQuickTrigError of std::sin / std::cos, but not always the same last bit. A renderer that must
// draw exactly what std::sin draws trusts these only where a result lies farther than a safe
// margin from every threshold it is compared with, and asks std::sin elsewhere.
//
// Two angles go through each step together (one SSE2 register). Each is reduced by π/2 in three
// parts of 33 bits (every product with the quadrant count is exact for |x| ≤ 2^20; a pair holding
// a larger or non-finite angle, and an odd last angle, are left to std::sin / std::cos), and the
// remainder, at most π/4, goes through the Taylor series up to r^11 and r^12, whose first terms
// left out are below 8e-12 and 4e-13.
inline constexpr double kQuickTrigError = 1e-11;

namespace quick_trig_detail {

using Lanes = double __attribute__((vector_size(16)));
using LaneBits = std::uint64_t __attribute__((vector_size(16)));
inline constexpr std::size_t kLanes = 2;

// sin of each lane when quarterTurns is 0, cos when it is 1.
inline Lanes sineOfQuadrant(Lanes x, std::uint64_t quarterTurns) noexcept {
  constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
  constexpr double kHalfPi1 = 0x1.921fb544p+0;
  constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
  constexpr double kHalfPi3 = 0x1.3198a2ep-69;
  // Adding 1.5 × 2^52 rounds to a whole number of quarter turns, which then sits in the low
  // bits of the sum.
  constexpr double kRoundingShift = 0x1.8p52;
  const Lanes shifted = x * kTwoOverPi + kRoundingShift;
  const Lanes turns = shifted - kRoundingShift;
  const Lanes r = ((x - turns * kHalfPi1) - turns * kHalfPi2) - turns * kHalfPi3;
  const Lanes r2 = r * r;
  const Lanes sinR =
      r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800)))));
  const Lanes cosR =
      1 +
      r2 * (-1.0 / 2 +
            r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600))))));
  const LaneBits quadrant = (std::bit_cast<LaneBits>(shifted) + quarterTurns) & 3;
  const LaneBits takeCos = -(quadrant & 1);  // all ones in odd quadrants
  const LaneBits bits = (std::bit_cast<LaneBits>(cosR) & takeCos) | (std::bit_cast<LaneBits>(sinR) & ~takeCos);
  const LaneBits negated = bits ^ ((quadrant & 2) << 62);  // the sign bit in the second half turn
  return std::bit_cast<Lanes>(negated);
}

inline void inPlace(std::span<double> angles, std::uint64_t quarterTurns, double (*exact)(double)) noexcept {
  std::size_t i = 0;
  for (; i + kLanes <= angles.size(); i += kLanes) {
    Lanes x;
    std::memcpy(&x, &angles[i], sizeof x);
    const auto outside = !(x >= -0x1p20 && x <= 0x1p20);  // a lane mask; NaN is outside too
    bool anyOutside = false;
    for (std::size_t lane = 0; lane < kLanes; ++lane) anyOutside = anyOutside || outside[lane] != 0;
    if (anyOutside) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) angles[i + lane] = exact(angles[i + lane]);
      continue;
    }
    const Lanes y = sineOfQuadrant(x, quarterTurns);
    std::memcpy(&angles[i], &y, sizeof y);
  }
  for (; i < angles.size(); ++i) angles[i] = exact(angles[i]);
}

inline double libmSin(double x) noexcept { return std::sin(x); }
inline double libmCos(double x) noexcept { return std::cos(x); }

}  // namespace quick_trig_detail

// Each angle replaced by its sine, or its cosine. Blocks of a multiple of kQuickTrigLanes angles
// go fastest.
inline constexpr std::size_t kQuickTrigLanes = quick_trig_detail::kLanes;
inline void quickSinInPlace(std::span<double> angles) noexcept {
  quick_trig_detail::inPlace(angles, 0, quick_trig_detail::libmSin);
}
inline void quickCosInPlace(std::span<double> angles) noexcept {
  quick_trig_detail::inPlace(angles, 1, quick_trig_detail::libmCos);
}

}  // namespace quorvex
