// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// The brightness in [0, 1] of one aurora column at a phase, for a curtain drift.
double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift);

// The plain strip, written as its steps, and the same strip drawn as a sweep that shares the
// columns' work.
std::string auroraArt(std::int64_t width, std::int64_t phase);
std::string auroraArtFast(std::int64_t width, std::int64_t phase);

}  // namespace quorvex
