// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "audio/snapshot.hpp"
#include "engine/art_strip.hpp"

namespace quorvex {

// The plain strip and the first two steps of the sound form (the star light and the beat swell),
// each written as its steps and as a fast path that draws the same glyphs (constellation_fast.cpp).
std::string constellationArt(std::int64_t width, std::int64_t phase);
std::string constellationArtFast(std::int64_t width, std::int64_t phase);
void addStarLight(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s);
void addStarLightFast(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s);
void addConstellationSoundPointPulse(RuneStrip& cells, std::int64_t frame, double pulse);
void addConstellationSoundPointPulseFast(RuneStrip& cells, std::int64_t frame, double pulse);

}  // namespace quorvex
