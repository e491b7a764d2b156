// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvex {

// Where the square wave of a strip of n columns stands at a phase: every 64 steps a new pattern
// is drawn in from one edge over the first 40 steps.
struct SquareBuildState {
  std::int64_t cycle = 0;
  std::int64_t t = 0;       // 0..63
  std::int64_t reveal = 0;  // cells drawn so far, 0..n
  bool fromLeft = true;     // the pattern grows in from the left edge
};

SquareBuildState squareBuildState(std::int64_t n, std::int64_t phase);

// The pulse that may slide across a complete pattern late in its cycle.
struct SquareRunner {
  std::int64_t start = 0;
  std::int64_t length = 0;  // 4..12 high cells
  bool present = false;
};

SquareRunner squareRunnerState(std::int64_t n, std::int64_t cycle, std::int64_t t);

}  // namespace quorvex
