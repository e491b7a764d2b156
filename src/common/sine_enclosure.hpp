// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>

namespace quorvex {

// An interval that holds std::sin(x) (the C library's own result, not only the true sine), found
// without the library call. Renderers that only need to know which side of a threshold a sine
// lands on decide from both ends of this interval when they agree, and call std::sin only in the
// rare case that a threshold falls inside it; their pictures stay exactly those of std::sin.
struct SineEnclosure {
  double low;
  double high;
};

namespace sine_enclosure_detail {

// π split so that k × kPiHigh is exact for |k| < 2^23 (30 significant bits), and the rest.
inline constexpr double kPiHigh = 0x1.921fb54000000p+1;
inline constexpr double kPiLow = 0x1.10b4611a62633p-29;
inline constexpr double kInversePi = 0.3183098861837907;
// Beyond this the reduction above loses its guarantee; such arguments take the library's path.
inline constexpr double kLargestReduced = 0x1p20;
// The Taylor series to x^15/15! on [−π/2, π/2] is within 6e-12 of the sine; rounding in the
// reduction and the polynomial adds a few 1e-16, the library's own result at most one ulp.
inline constexpr double kMargin = 1e-9;

}  // namespace sine_enclosure_detail

inline SineEnclosure sineEnclosure(double x) noexcept {
  using namespace sine_enclosure_detail;
  if (!(std::abs(x) < kLargestReduced)) {  // also NaN and infinities
    const double exact = std::sin(x);
    return {exact, exact};
  }
  // sin(x) = ±sin(x − kπ) for the nearest k, the sign by k's parity. Rounding x / π half away
  // from zero may miss the nearest k only by a hair, leaving r a hair beyond ±π/2. x − k × high
  // is exact (Sterbenz), and no step branches on the data.
  const auto k = static_cast<long long>(x * kInversePi + std::copysign(0.5, x));
  const auto turns = static_cast<double>(k);
  const double r = (x - turns * kPiHigh) - turns * kPiLow;
  // Estrin's scheme: the terms pair up independently, so the chain of dependent steps is short.
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double r8 = r4 * r4;
  const double low = (1 + r2 * (-1.0 / 6)) + r4 * (1.0 / 120 + r2 * (-1.0 / 5040));
  const double high = (1.0 / 362880 + r2 * (-1.0 / 39916800)) + r4 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000));
  const double series = static_cast<double>(1 - 2 * (k & 1)) * r * (low + r8 * high);
  return {std::max(series - kMargin, -1.0), std::min(series + kMargin, 1.0)};
}

}  // namespace quorvex
