// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>

namespace quorvex {

// The animation phase of a display frame: floor(counter × settings.motion), saturated.
std::int64_t motionPhase(std::int64_t counter);
// 1e9 / fps nanoseconds, cut to an integer and saturated.
std::chrono::nanoseconds frameDuration(double fps);

}  // namespace quorvex
