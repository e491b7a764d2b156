// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <span>

#include "audio/snapshot.hpp"

namespace quorvex {

inline constexpr int kAudioSampleRate = 48000;
inline constexpr int kAudioWindowSize = 2048;
inline constexpr double kAudioLowestHz = 55;
inline constexpr double kAudioHighestHz = 11000;

// An inclusive range of transform bins.
struct AudioBinRange {
  int first = 0;
  int last = 0;
};

// Centre frequency of band `i`: the 32 bands divide 55..11000 Hz in equal ratios.
double audioBandCenter(int i);
// The 32 centres, computed once.
const std::array<double, kAudioBandCount>& audioBandCenters();

// The bins each band covers for a 2048-point transform at 48 kHz; computed once from the closed
// formula on first use.
const std::array<AudioBinRange, kAudioBandCount>& audioBandRanges();

// The bands whose centre c satisfies lowHz <= c < highHz. The centres rise with the index, so
// these are consecutive.
struct AudioBandSpan {
  int first = 0;
  int count = 0;
};
AudioBandSpan audioBandSpan(double lowHz, double highHz);

// Mean of the bands of `span`, added in ascending order, or 0 when there is none.
double meanBandEnergy(AudioBandSpan span, std::span<const double, kAudioBandCount> bands);
// Mean of the bands whose centre c satisfies lowHz <= c < highHz, or 0 when there is none.
double aggregateBandEnergy(double lowHz, double highHz, std::span<const double, kAudioBandCount> bands);

}  // namespace quorvex
