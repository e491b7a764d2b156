#pragma once

#include "audio/snapshot.hpp"

#include <cstdint>
#include <string>

namespace quorvex {

// The live spectrum as a row of bars, bass on the left, with an organic shimmer and a glow where
// the last beat sat in the stereo field.
std::string auroraSoundArt(std::int64_t width, std::int64_t frame);
std::string auroraSoundArtWithSnapshot(std::int64_t width, std::int64_t frame, const audioSnapshot& s);

// A mirrored analyser between angle brackets: treble meets at the centre divider, bass at the
// edges, with a highlight at the spectral centroid and markers on loud peaks.
std::string spectrumSoundArt(std::int64_t width, std::int64_t frame);
std::string spectrumSoundArtWithSnapshot(std::int64_t width, std::int64_t frame, const audioSnapshot& s);
// The form for 1 <= n <= 7.
std::string spectrumSoundSmallArt(std::int64_t n, std::int64_t frame, const audioSnapshot& s);

}  // namespace quorvex
