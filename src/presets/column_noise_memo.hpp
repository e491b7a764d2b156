// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"

namespace quorvex {

// organicNoise(name, firstStream + column, position) for the columns of a strip, where each
// column has its own stream and all share one position that moves slowly with the frame. A
// column's noise is two lattice values (two hashes) and a fade between them; the values change
// only when the position enters another lattice cell, which takes several frames, so they are
// kept from frame to frame and each frame pays only the fade. Every value is exactly the
// organicNoise it stands for. The key is the lattice cell and the animation seed (the name and
// the streams are fixed per memo); columns are drawn on first use, so a renderer that asks for
// few of them pays for few. Columns beyond the store are worked out every time. One memo per
// call site and thread: the renderers of one thread run one at a time.
class ColumnNoiseMemo {
 public:
  ColumnNoiseMemo(AnimationName name, std::uint64_t firstStream) noexcept : name_(name), firstStream_(firstStream) {}

  // Moves every column to `position`, forgetting the kept values if the cell or the seed changed.
  void moveTo(double position) noexcept {
    at_ = OrganicNoiseAt(position);
    if (kept_ && at_.cell() == cell_ && animationSeed == seed_) return;
    drawn_.fill(false);
    cell_ = at_.cell();
    seed_ = animationSeed;
    kept_ = true;
  }

  // The noise of `column` (≥ 0) at the position of the last moveTo.
  double operator()(std::int64_t column) noexcept {
    const auto c = static_cast<std::size_t>(column);
    if (c >= lattice_.size()) return at_(stream(column));
    if (!drawn_[c]) {
      const AnimationStream s = stream(column);
      lattice_[c] = {at_.below(s), at_.above(s)};
      drawn_[c] = true;
    }
    return at_.fade(lattice_[c].below, lattice_[c].above);
  }

 private:
  struct Lattice {
    double below;
    double above;
  };

  AnimationStream stream(std::int64_t column) const noexcept {
    return animationStream(name_, firstStream_ + static_cast<std::uint64_t>(column));
  }

  AnimationName name_;
  std::uint64_t firstStream_;
  OrganicNoiseAt at_{0};
  bool kept_ = false;
  std::uint64_t cell_ = 0;
  std::uint64_t seed_ = 0;
  std::array<bool, RuneStrip::kInlineCapacity> drawn_{};
  std::array<Lattice, RuneStrip::kInlineCapacity> lattice_{};
};

}  // namespace quorvex
