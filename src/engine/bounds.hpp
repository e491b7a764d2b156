// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/numeric.hpp"
#include "engine/random.hpp"

// The cost toolkit of the renderers that keep a fast path: bounds of the library's sines, quick
// sines, organic noise that shares its work between columns, and one way to decide from bounds.
// A fast path works out an interval that holds the value the plain steps
// compute (their own std::sin, not only the true sine) and decides from its two ends when they
// agree, asking the library only when a threshold falls inside. That is sound only because every
// choice it decides is monotonic: it never falls as the value rises, so two ends that choose alike
// enclose a value that chooses the same. Every fast path has a differential test against its
// plain steps.
namespace quorvex {

// The choice `choose` makes for the exact value, given an interval [low, high] that holds it:
// from the two ends where they agree, else from exact(). `choose` must never fall as its
// argument rises.
template <class Choose, class Exact>
auto chooseWithin(double low, double high, Choose choose, Exact exact) {
  const auto atLow = choose(low);
  if (atLow == choose(high)) return atLow;
  return choose(exact());
}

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

// Enclosures of std::sin at angles that advance by a fixed step, start + k × step for k = 0, 1,
// 2, ...: a rotation carried from one angle to the next costs four products where sineEnclosure
// evaluates a polynomial. The caller passes the angle as it computes it, rounding and all; an
// angle that is not within a hair of start + k × step (or any step past the walk's range) gets
// sineEnclosure's answer, so the enclosure holds whatever the caller passes.
//
// Why the margin holds: the library's sines and cosines of the start and the step are within an
// ulp; each rotation adds at most about 1e-15, so 2^20 steps drift at most about 1.1e-9; start +
// k × step rounds within 2.4e-10 below 2^20; the caller's angle may lie 2^-30 (9.4e-10) away; and
// the library's sine at that angle is within an ulp. That is under 2.5e-9, a fortieth of the margin.
class SineEnclosureWalk {
 public:
  SineEnclosureWalk(double start, double step) noexcept
      : start_(start),
        step_(step),
        sine_(std::sin(start)),
        cosine_(std::cos(start)),
        stepSine_(std::sin(step)),
        stepCosine_(std::cos(step)) {}

  // A walk with the same step from another start, at its first angle: walks that share a step
  // (interleaved sweeps, say) share its sine and cosine rather than asking the library again.
  SineEnclosureWalk restartedAt(double start) const noexcept {
    SineEnclosureWalk walk = *this;
    walk.start_ = start;
    walk.sine_ = std::sin(start);
    walk.cosine_ = std::cos(start);
    walk.steps_ = 0;
    return walk;
  }

  // The enclosure of std::sin(angle) for the current step's angle.
  SineEnclosure at(double angle) const noexcept {
    using namespace sine_enclosure_detail;
    const double expected = start_ + static_cast<double>(steps_) * step_;
    if (steps_ < kMostSteps && std::abs(expected) < kLargestReduced && std::abs(angle - expected) < kAngleTolerance) {
      return {std::max(sine_ - kWalkMargin, -1.0), std::min(sine_ + kWalkMargin, 1.0)};
    }
    return offWalk(angle);
  }

  // On to the next angle.
  void advance() noexcept {
    const double sine = sine_ * stepCosine_ + cosine_ * stepSine_;
    cosine_ = cosine_ * stepCosine_ - sine_ * stepSine_;
    sine_ = sine;
    ++steps_;
  }

 private:
  // Out of line, so that the common path above stays small enough to be inlined into the
  // renderers' column loops; a call costs more than the walk's few products.
  [[gnu::noinline]] static SineEnclosure offWalk(double angle) noexcept { return sineEnclosure(angle); }

  static constexpr std::int64_t kMostSteps = std::int64_t{1} << 20;
  static constexpr double kAngleTolerance = 0x1p-30;
  static constexpr double kWalkMargin = 1e-7;

  double start_;
  double step_;
  double sine_;
  double cosine_;
  double stepSine_;
  double stepCosine_;
  std::int64_t steps_ = 0;
};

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

// organicNoise at one position for any number of streams (a stream per column, say): the lattice
// cell and the fade are worked out once, and each stream costs its two lattice hashes. Each value
// equals organicNoise(stream, position), bit for bit.
class OrganicNoiseAt {
 public:
  explicit OrganicNoiseAt(double position) noexcept {
    const std::int64_t i = saturatingFloor(position);
    const double t = std::clamp(position - static_cast<double>(i), 0.0, 1.0);
    below_ = mix64(static_cast<std::uint64_t>(i));
    above_ = mix64(static_cast<std::uint64_t>(i) + 1);
    t3_ = t * t * t;
    fade_ = t * (6 * t - 15) + 10;
  }
  double operator()(AnimationStream stream) const noexcept {
    const double below = animationRandomOfMixedIndex(stream, below_);
    const double above = animationRandomOfMixedIndex(stream, above_);
    return below + (above - below) * t3_ * fade_;
  }

 private:
  std::uint64_t below_;  // the mixed lattice indices either side of the position
  std::uint64_t above_;
  double t3_;
  double fade_;
};

// organicNoise(name, firstStream + column, position) for the columns of a strip, where each
// column has its own stream and all share one position.
class ColumnNoise {
 public:
  ColumnNoise(AnimationName name, std::uint64_t firstStream, double position) noexcept
      : name_(name), firstStream_(firstStream), at_(position) {}

  double operator()(std::int64_t column) const noexcept {
    return at_(animationStream(name_, firstStream_ + static_cast<std::uint64_t>(column)));
  }

 private:
  AnimationName name_;
  std::uint64_t firstStream_;
  OrganicNoiseAt at_;
};

// organicNoise of one stream at positions that move little between calls, as in a sweep over the
// columns of a strip: the two lattice values are drawn again only when the position enters
// another lattice cell. Each value equals organicNoise(stream, position), bit for bit.
class OrganicNoiseWalk {
 public:
  OrganicNoiseWalk() noexcept = default;
  explicit OrganicNoiseWalk(AnimationStream stream) noexcept : stream_(stream) {}

  double operator()(double position) noexcept {
    const std::int64_t i = saturatingFloor(position);
    if (!drawn_ || i != cell_) {
      cell_ = i;
      left_ = animationRandom(stream_, i);
      right_ = animationRandom(stream_, static_cast<std::int64_t>(static_cast<std::uint64_t>(i) + 1));
      drawn_ = true;
    }
    const double t = std::clamp(position - static_cast<double>(i), 0.0, 1.0);
    return left_ + (right_ - left_) * (t * t * t) * (t * (6 * t - 15) + 10);
  }

 private:
  AnimationStream stream_{};
  std::int64_t cell_ = 0;
  double left_ = 0;
  double right_ = 0;
  bool drawn_ = false;
};

}  // namespace quorvex
