// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/random.hpp"

namespace quorvex {

// The brightness in [0, 1] of one aurora column at a phase, for a curtain drift.
double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift);

// The curtains' drift at a phase, and the events of a phase with what they draw over a column:
// the parts of the plain strip that its steps and its sweep share.
double auroraDrift(double phase);
class AuroraEvents {
 public:
  AuroraEvents(std::int64_t n, double phase);
  // The glyph of `column` once the events are drawn over `glyph`.
  char32_t over(std::int64_t column, char32_t glyph) const;

 private:
  struct Mark {
    std::int64_t index;
    double envelope;
    double centre;
    char32_t sparkle;
  };
  std::array<Mark, OrganicEventList::kCapacity> marks_{};
  std::size_t count_ = 0;
};

// The plain strip, written as its steps, and the same strip drawn as a sweep that shares the
// columns' work.
std::string auroraArt(std::int64_t width, std::int64_t phase);
std::string auroraArtFast(std::int64_t width, std::int64_t phase);

}  // namespace quorvex
