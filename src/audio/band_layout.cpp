// SPDX-License-Identifier: MIT
#include "audio/band_layout.hpp"

#include <algorithm>
#include <cmath>

namespace quorvex {

// Divides the analysed frequency range into bands, maps each band to transform bins and averages
// bands over a frequency interval. Centres and bin ranges are computed on first use and kept in
// function-local statics. A frequency query is first turned into a span of band indices through
// the centres, then averaged.
double audioBandCenter(int i) { return kAudioLowestHz * std::pow(200.0, (i + 0.5) / 32); }

const std::array<double, kAudioBandCount>& audioBandCenters() {
  static const std::array<double, kAudioBandCount> centres = [] {
    std::array<double, kAudioBandCount> values{};
    for (int i = 0; i < kAudioBandCount; ++i) values[i] = audioBandCenter(i);
    return values;
  }();
  return centres;
}

namespace {

std::array<AudioBinRange, kAudioBandCount> computeBandRanges() {
  std::array<AudioBinRange, kAudioBandCount> ranges{};
  // 55 * 2048 / 48000 is about 2.35, so this starts at 2 and band 0 begins at bin 3.
  int previousLast = static_cast<int>(std::ceil(kAudioLowestHz * kAudioWindowSize / kAudioSampleRate)) - 1;
  for (int j = 0; j < kAudioBandCount; ++j) {
    const int first = previousLast + 1;
    const double upperEdge = kAudioLowestHz * std::pow(200.0, double(j + 1) / 32) * kAudioWindowSize / kAudioSampleRate;
    // Low bands can be narrower than a bin: band 0 ends at about 2.77, which gives 2, and max
    // raises it to 3. So no band is empty and no bin is shared.
    const int last = std::max(first, std::min(static_cast<int>(std::ceil(upperEdge)) - 1, kAudioWindowSize / 2 - 1));
    ranges[j] = {first, last};
    previousLast = last;
  }
  return ranges;
}

}  // namespace

const std::array<AudioBinRange, kAudioBandCount>& audioBandRanges() {
  static const std::array<AudioBinRange, kAudioBandCount> ranges = computeBandRanges();
  return ranges;
}

AudioBandSpan audioBandSpan(double lowHz, double highHz) {
  const auto& centres = audioBandCenters();
  int first = 0;
  while (first < kAudioBandCount && !(centres[first] >= lowHz)) ++first;
  int end = first;
  while (end < kAudioBandCount && centres[end] < highHz) ++end;
  return {first, end - first};
}

double meanBandEnergy(AudioBandSpan span, std::span<const double, kAudioBandCount> bands) {
  double sum = 0;
  for (int i = span.first; i < span.first + span.count; ++i) sum += bands[i];
  // An empty span would otherwise divide 0 by 0 and give NaN.
  return span.count == 0 ? 0 : sum / span.count;
}

double aggregateBandEnergy(double lowHz, double highHz, std::span<const double, kAudioBandCount> bands) {
  return meanBandEnergy(audioBandSpan(lowHz, highHz), bands);
}

}  // namespace quorvex
