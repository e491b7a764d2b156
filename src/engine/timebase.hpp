#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

std::int64_t motionPhase(std::int64_t counter);
std::chrono::nanoseconds frameDuration(double fps);
std::int64_t artWidth(std::int64_t width);
double smoothstep(double x);

std::string blendArt(std::string_view outgoing, std::string_view incoming, std::int64_t width,
                     std::int64_t counter, double mix);
std::string rotationArt(std::int64_t width, std::int64_t counter);

std::int64_t animationFrameKey(std::int64_t counter);
// Frames (1..240) until the art can look different; 1 when it never changes within 240.
std::int64_t framesUntilNextAnimationKey(std::int64_t counter);

}  // namespace quorvex
