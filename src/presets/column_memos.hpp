// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"

namespace quorvex {

// animationRandom(name, stream, column) for the columns of a strip: a fixed draw per column,
// the same at every frame while the animation seed stays, so the draws are made once per seed
// and read from the store after that. The name and the stream are fixed per memo; columns
// beyond the store are drawn every time. One memo per call site and thread.
class ColumnRandomMemo {
 public:
  ColumnRandomMemo(AnimationName name, std::uint64_t stream) noexcept : name_(name), stream_(stream) {}

  // Draws the store again if the seed changed since the last frame; call once per frame, before
  // reading columns.
  void refresh() noexcept {
    if (kept_ && animationSeed == seed_) return;
    const AnimationStream s = animationStream(name_, stream_);
    // Drawn into a local array and copied: GCC 12, filling a thread_local memo in place, folds
    // the hash constants into the thread-local offset, which then no longer fits its relocation.
    std::array<double, RuneStrip::kInlineCapacity> draws;
    for (std::size_t c = 0; c < draws.size(); ++c) draws[c] = animationRandom(s, static_cast<std::int64_t>(c));
    draws_ = draws;
    seed_ = animationSeed;
    kept_ = true;
  }

  // The draw of `column` (≥ 0).
  double operator()(std::int64_t column) const noexcept {
    const auto c = static_cast<std::size_t>(column);
    return c < draws_.size() ? draws_[c] : animationRandom(name_, stream_, column);
  }

 private:
  AnimationName name_;
  std::uint64_t stream_;
  bool kept_ = false;
  std::uint64_t seed_ = 0;
  std::array<double, RuneStrip::kInlineCapacity> draws_{};
};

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

  // The noise of `column` (≥ 0) at the position of the last moveTo. The kept case is small
  // enough to inline into a renderer's column loop; drawing stays out of line.
  double operator()(std::int64_t column) noexcept {
    const auto c = static_cast<std::size_t>(column);
    if (c < lattice_.size() && drawn_[c]) return at_.fade(lattice_[c].below, lattice_[c].above);
    return drawn(column);
  }

 private:
  struct Lattice {
    double below;
    double above;
  };

  [[gnu::noinline]] double drawn(std::int64_t column) noexcept {
    const auto c = static_cast<std::size_t>(column);
    if (c >= lattice_.size()) return at_(stream(column));
    const AnimationStream s = stream(column);
    lattice_[c] = {at_.below(s), at_.above(s)};
    drawn_[c] = true;
    return at_.fade(lattice_[c].below, lattice_[c].above);
  }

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
