// SPDX-License-Identifier: MIT
#include "engine/frame_timing.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "settings/settings.hpp"

namespace quorvex {

// Turns a frame counter into an animation phase and a frame rate into a duration, saturating where
// a bare cast to int64 would be undefined.
std::int64_t motionPhase(std::int64_t counter) {
  return saturatingFloor(static_cast<double>(counter) * settings.motion);
}

std::chrono::nanoseconds frameDuration(double fps) {
  const double nanos = std::trunc(1e9 / fps);
  if (std::isnan(nanos)) return std::chrono::nanoseconds{0};
  // An fps of 0 gives infinity and ends here.
  if (nanos >= 0x1p63) return std::chrono::nanoseconds::max();
  if (nanos < -0x1p63) return std::chrono::nanoseconds::min();
  return std::chrono::nanoseconds{static_cast<std::int64_t>(nanos)};
}

}  // namespace quorvex
