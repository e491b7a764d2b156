// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/random.hpp"

namespace quorvex {

// What every column of one phase shares: the drift of the visibility waves, the sky's swell, the
// flares' events and where each is centred.
struct ConstellationSky {
  ConstellationSky(std::int64_t n, double phase);
  double drift;
  double sky;
  OrganicEventList events;
  std::array<double, OrganicEventList::kCapacity> flareCentres{};
};

// The plain strip written as its steps, and as a fast path that draws the same glyphs
// (constellation_fast.cpp).
std::string constellationArt(std::int64_t width, std::int64_t phase);
std::string constellationArtFast(std::int64_t width, std::int64_t phase);

}  // namespace quorvex
