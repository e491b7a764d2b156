// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "audio/snapshot.hpp"
#include "presets/cell_strip.hpp"

namespace quorvex {

// A ring on the pond: it raises each cell j to
// weight × exp(−((|j − centre| − radius) / thickness)²) × amplitude.
struct PondRing {
  double centre;
  double radius;
  double thickness;
  double weight;
  double amplitude;
};

// Raises `levels` (and `accents`, when given) to a ring's glow wherever the glow is higher.
using RaiseRing = void (*)(LevelStrip& levels, LevelStrip* accents, const PondRing& ring);
// At every cell, as described; and only where the glow can change a glyph (ripples_fast.cpp).
void raiseEveryCell(LevelStrip& levels, LevelStrip* accents, const PondRing& ring);
void raiseNearTheRing(LevelStrip& levels, LevelStrip* accents, const PondRing& ring);

// The plain strip and the sound form with their rings raised as described, and the same
// through the fast path.
std::string ripplesArt(std::int64_t width, std::int64_t phase);
std::string ripplesArtFast(std::int64_t width, std::int64_t phase);
std::string ripplesSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s);
std::string ripplesSoundArtFast(std::int64_t width, std::int64_t frame, const AudioSnapshot& s);

}  // namespace quorvex
