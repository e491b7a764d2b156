// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// The plain strip written as its steps, and as a fast path that draws the same glyphs
// (constellation_fast.cpp).
std::string constellationArt(std::int64_t width, std::int64_t phase);
std::string constellationArtFast(std::int64_t width, std::int64_t phase);

}  // namespace quorvex
