// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvex {

// The brightness in [0, 1] of one aurora column at a phase, for a curtain drift.
double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift);

}  // namespace quorvex
