// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvex {

// Where the radar head is, in [0, n); 0 when n ≤ 0.
double radarHeadPosition(std::int64_t n, std::int64_t phase);

}  // namespace quorvex
