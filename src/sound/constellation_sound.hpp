#pragma once

#include "audio/snapshot.hpp"

#include "engine/timebase.hpp"

#include <cstdint>
#include <string>

namespace quorvex {

// The plain star field lit by the sound: the spectrum brightens and kindles stars, the beat swells
// them, a strong onset bursts into a supernova, and a high flux sends a shooting star across.
std::string constellationSoundArt(std::int64_t width, std::int64_t frame);
std::string constellationSoundArtWithSnapshot(std::int64_t width, std::int64_t frame, const audioSnapshot& s);

// The steps of a frame, in the order the renderer applies them to the strip.
void addConstellationSoundPointPulse(RuneStrip& cells, std::int64_t frame, double pulse);
void addConstellationSupernova(RuneStrip& cells, const audioSnapshot& s);
void addConstellationShootingStar(RuneStrip& cells, std::int64_t frame, const audioSnapshot& s);

}  // namespace quorvex
