// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorvex {

// What every column of one loom phase shares: the cloth's angle f and the three shuttles'
// centres, in columns.
struct LoomFrame {
  LoomFrame(std::int64_t n, double phase);
  double f;
  std::array<double, 3> shuttleCentres;
};

// The plain strip written as its steps, and as a fast path that draws the same glyphs
// (loom_fast.cpp).
std::string loomArt(std::int64_t width, std::int64_t phase);
std::string loomArtFast(std::int64_t width, std::int64_t phase);

}  // namespace quorvex
