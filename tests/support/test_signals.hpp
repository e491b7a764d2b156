// SPDX-License-Identifier: MIT
#pragma once

// Music-like test signals for the sound presets, built from the synthetic channels the meter tests
// use: a kick, hi-hats that come alternately from the left and the right, and groups of tones on
// the meter's own band centres whose loudness swells and dies away, each group at its own pace.
// The meter normalises its loudness slowly (seconds) and smooths every value over a fifth of a
// second, so a group that swells out of near silence lifts its bands far above the rest for a
// moment, and the swells keep the analysis moving from one frame to the next. Written as a WAV
// file for paplay.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "audio/band_layout.hpp"
#include "audio/synthetic_audio.hpp"

namespace quorvex::testing {

struct MusicRecipe {
  double kick = 0;       // peak of a 55 Hz kick every half second
  double hats = 0;       // peak of a noise burst every quarter second, between the kicks
  double bassSwell = 0;  // each group: the sum of its tones' peaks at the top of its swell
  double midSwell = 0;
  double highSwell = 0;
  double trebleSwell = 0;
  double sharpness = 12;  // swell shape |sin|^sharpness: high gives short peaks, 2 broad waves
};

namespace detail {

// A deterministic value in [-1, 1] for a sample index and a salt.
inline double whiteNoise(std::int64_t n, std::uint64_t salt) {
  std::uint64_t x =
      (static_cast<std::uint64_t>(n) + salt * 0x9E3779B97F4A7C15ULL) * 6364136223846793005ULL + 1442695040888963407ULL;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<double>(x % 20001) / 10000.0 - 1.0;
}

// Tones on the centres of bands [first, last], together `peak` loud at the top of a swell of
// |sin(π rate t + offset)|^sharpness: with a high sharpness a short rise out of silence, then a
// long quiet spell.
inline double swellingTones(double t, int first, int last, double peak, double rate, double offset, double sharpness) {
  if (peak <= 0) return 0;
  const double swell = std::pow(std::abs(std::sin(std::numbers::pi * rate * t + offset)), sharpness);
  double sum = 0;
  for (int band = first; band <= last; ++band) sum += std::sin(2 * std::numbers::pi * audioBandCenter(band) * t);
  return peak * swell * sum / (last - first + 1);
}

}  // namespace detail

// One channel (0 left, 1 right) of the recipe.
inline ChannelSignal musicChannel(const MusicRecipe& recipe, int channel) {
  return [recipe, channel](std::int64_t n) {
    const double t = static_cast<double>(n) / kRate;
    double v = 0;
    const double sinceKick = std::fmod(t, 0.5);
    if (recipe.kick > 0 && sinceKick < 0.3) {
      v += recipe.kick * std::exp(-sinceKick / 0.09) * std::sin(2 * std::numbers::pi * 55 * sinceKick);
    }
    const double hatClock = t + 0.125;
    const double sinceHat = std::fmod(hatClock, 0.25);
    const bool leftHat = static_cast<std::int64_t>(hatClock / 0.25) % 2 == 0;
    if (recipe.hats > 0 && sinceHat < 0.06) {
      const double side = leftHat == (channel == 0) ? 1.0 : 0.2;
      v += side * recipe.hats * std::exp(-sinceHat / 0.015) * detail::whiteNoise(n, 7 + channel);
    }
    // Each group on the meter's bands: bass 55-250 Hz, low mids to 1 kHz, high mids to 4 kHz,
    // treble above.
    v += detail::swellingTones(t, 0, 8, recipe.bassSwell, 0.5, 0.0 + 0.9 * channel, recipe.sharpness);
    v += detail::swellingTones(t, 9, 17, recipe.midSwell, 0.7, 1.7 + 0.9 * channel, recipe.sharpness);
    v += detail::swellingTones(t, 18, 25, recipe.highSwell, 0.9, 3.4 + 0.9 * channel, recipe.sharpness);
    v += detail::swellingTones(t, 26, 31, recipe.trebleSwell, 0.6, 5.1 + 0.9 * channel, recipe.sharpness);
    return v;
  };
}

// Writes `seconds` of the recipe as a 48 kHz 16-bit stereo WAV file.
inline bool writeMusicWav(const std::string& path, const MusicRecipe& recipe, double seconds) {
  const auto frames = static_cast<std::uint32_t>(seconds * kRate);
  const ChannelSignal left = musicChannel(recipe, 0);
  const ChannelSignal right = musicChannel(recipe, 1);
  std::vector<char> bytes;
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto put16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  const std::uint32_t dataBytes = frames * 4;
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  put32(36 + dataBytes);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);  // PCM
  put16(2);
  put32(static_cast<std::uint32_t>(kRate));
  put32(static_cast<std::uint32_t>(kRate) * 4);
  put16(4);
  put16(16);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  bytes.reserve(bytes.size() + dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    put16(static_cast<std::uint16_t>(toSample(left(i))));
    put16(static_cast<std::uint16_t>(toSample(right(i))));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace quorvex::testing
