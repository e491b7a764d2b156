#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// Block bars that swell and fade like curtains of light, with dots and sparkles of short events.
std::string auroraArt(std::int64_t width, std::int64_t phase);
// A mirrored equaliser around a centre line, with two moving peaks marked by brackets.
std::string spectrumArt(std::int64_t width, std::int64_t phase);

// The brightness in [0, 1] of one aurora column; the sound-reactive aurora shares it.
double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift);

}  // namespace quorvex
