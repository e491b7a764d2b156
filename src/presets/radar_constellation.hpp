#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// A head that sweeps round the strip as round a circle, with two fainter echoes, grid marks, a
// rippling baseline and blips.
std::string radarArt(std::int64_t width, std::int64_t phase);
// A sparse night sky of twinkling, drifting stars with short bright flares.
std::string constellationArt(std::int64_t width, std::int64_t phase);

// Where the radar head is, in [0, n); 0 when n ≤ 0. The sound-reactive radar shares it.
double radarHeadPosition(std::int64_t n, std::int64_t phase);

}  // namespace quorvex
