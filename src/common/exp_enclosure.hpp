// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvex {

// An interval that holds a value of std::exp (the C library's own result, not only the true
// value), found without the library call. A renderer that only needs to know which glyph a level
// built from an exponential falls on decides from both ends when they agree, and calls std::exp
// only in the rare case that a glyph boundary falls inside; its pictures stay exactly those of
// std::exp.
struct ExpEnclosure {
  double low;
  double high;
};

// Enclosures of std::exp(-(d × d)) for d = |column − centre| / radius at the columns of a strip
// taken left to right: a bell curve over the strip. Neighbouring columns' values differ by a
// ratio that itself changes by a fixed factor, so each column costs two products where the
// library costs a call. The walk starts from the library's own value (and answers it exactly),
// and starts again after kLongestRun columns, when a column is skipped, or where its guarantee
// ends (radius below 1, an exponent above 64), so its rounding never builds up.
//
// Why the margin holds: the first ratio's exponent is at most 17 (radius ≥ 1, exponent ≤ 64) and
// within a few ulps, so the ratio is within 1e-14 relative; over at most 64 steps that error
// adds up 64 times, and the fixed factor's error and the roundings (each about 1.1e-16) about
// 64²/2 times, all told under 1e-11 relative; the caller's exponent is within a few ulps of the
// exact one, which moves the exponential by under 1e-13 relative; and the library's own results
// are within an ulp. All of it is a hundredth of the margin.
class GaussianEnclosureWalk {
 public:
  GaussianEnclosureWalk(double centre, double radius) noexcept
      : centre_(centre),
        curvature_(1 / (radius * radius)),
        usable_(std::isfinite(centre) && radius >= 1 && std::isfinite(radius)) {}

  // The enclosure at `column`, whose exponent the caller computed as (|column − centre| /
  // radius)², rounding and all.
  ExpEnclosure at(std::int64_t column, double exponent) noexcept {
    if (usable_ && column == next_ && stepsLeft_ > 0 && exponent <= kLargestExponent) {
      value_ *= ratio_;
      ratio_ *= ratioStep_;
      ++next_;
      --stepsLeft_;
      return {value_ * (1 - kRelativeMargin), value_ * (1 + kRelativeMargin)};
    }
    return restartAt(column, exponent);
  }

 private:
  static constexpr std::int64_t kLongestRun = 64;
  static constexpr double kLargestExponent = 64;
  static constexpr double kRelativeMargin = 1e-9;

  [[gnu::noinline]] ExpEnclosure restartAt(std::int64_t column, double exponent) noexcept {
    const double exact = std::exp(-exponent);
    if (!usable_ || !(exponent <= kLargestExponent)) {
      stepsLeft_ = 0;
      return {exact, exact};
    }
    // The ratio from this column to the next, e^-((x + 1)² − x²)/r², and the factor it changes
    // by from one column to the next (worked out here, so a frame without the curve pays nothing).
    if (ratioStep_ == 0) ratioStep_ = std::exp(-2 * curvature_);
    const double x = static_cast<double>(column) - centre_;
    value_ = exact;
    ratio_ = std::exp(-(2 * x + 1) * curvature_);
    next_ = column + 1;
    stepsLeft_ = kLongestRun;
    return {exact, exact};
  }

  double centre_;
  double curvature_;
  bool usable_;
  double ratioStep_ = 0;
  double value_ = 0;
  double ratio_ = 0;
  std::int64_t next_ = 0;
  std::int64_t stepsLeft_ = 0;
};

}  // namespace quorvex
