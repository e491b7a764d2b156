#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/random.hpp"

namespace quorvex {

// Block bars that swell and fade like curtains of light, with dots and sparkles of short events.
std::string auroraArt(std::int64_t width, std::int64_t phase);
// A mirrored equaliser around a centre line, with two moving peaks marked by brackets.
std::string spectrumArt(std::int64_t width, std::int64_t phase);

// The brightness in [0, 1] of one aurora column; the sound-reactive aurora shares it.
double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift);

// auroraColumnLevel for every column of one phase, with what the columns share (the seven wave
// noises, the random streams) worked out once: a strip costs a fraction of column-by-column calls.
class AuroraColumnLevels {
 public:
  explicit AuroraColumnLevels(std::int64_t phase);
  double operator()(std::int64_t column, double drift) const;

 private:
  double phase_;
  AnimationStream offsets_;
  std::array<double, 7> waveNoise_;
  std::array<AnimationStream, 13> shimmer_;
};

}  // namespace quorvex
