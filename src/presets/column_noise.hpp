// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/random.hpp"

namespace quorvex {

// organicNoise(name, firstStream + column, position) for the columns of a strip, where each
// column has its own stream and all share one position: the lattice cell and the fade are worked
// out once per frame, and a column costs its two lattice hashes.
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

}  // namespace quorvex
