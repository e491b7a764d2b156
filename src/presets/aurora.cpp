// SPDX-License-Identifier: MIT
#include "presets/aurora.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/families.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kAurora = animationName("aurora");
constexpr AnimationName kAuroraSound = animationName("aurora_sound");

constexpr std::array<std::string_view, 8> kNarrowFrames{
    "▁▂▃", "▂▃▄", "▃▄▅", "▄▅▆", "▅▆▇", "▆▇█", "▇█▇", "█▇▆",
};

constexpr std::int64_t kFullStripWidth = 8;
constexpr std::chrono::nanoseconds kBeatGlowLength = std::chrono::milliseconds(420);

// The brightness of one column: a curtain that rises slowly and falls quickly, staggered per
// column and moved by the drift, a wave and a shimmer.
double columnLevel(std::int64_t column, double phase, double drift, const std::array<double, 7>& waveNoise) {
  const double c = static_cast<double>(column);
  // The remainder keeps the sign of the dividend: a negative sum gives a value in (−1, 0].
  const double m = std::fmod(animationRandom(kAurora, 3, column) + drift, 1.0);
  const double s = m < 0.74 ? smoothstep(m / 0.74) : 1 - 0.82 * smoothstep((m - 0.74) / 0.26);
  // A negative column reads the streams below 20, wrapping as streams do.
  const double noise = column >= 0
                           ? waveNoise[static_cast<std::size_t>(column % 7)]
                           : signedOrganicNoise(kAurora, static_cast<std::uint64_t>(20 + column % 7), phase / 63);
  const double wave = std::sin(noise * 0.9 + 0.018 * phase + 0.19 * c);
  const double level =
      0.12 + s * 0.64 + 0.5 * (1 + wave) * 0.16 +
      0.08 * organicNoise(kAurora, static_cast<std::uint64_t>(40 + column % 13), 0.03 * c + phase / 92);
  return std::clamp(level, 0.0, 1.0);
}

// The wave noise of each of the seven column groups: the same for every column of a group.
std::array<double, 7> waveNoises(double phase) {
  std::array<double, 7> noise{};
  for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = signedOrganicNoise(kAurora, 20 + k, phase / 63);
  return noise;
}

}  // namespace

double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift) {
  const double p = static_cast<double>(phase);
  return columnLevel(column, p, drift, waveNoises(p));
}

double auroraDrift(double phase) { return signedOrganicNoise(kAurora, 1, phase / 86) * 0.72 + 0.022 * phase; }

AuroraEvents::AuroraEvents(std::int64_t n, double phase) {
  const OrganicEventList events = organicEvents(kAurora, 2, phase, 41, 10, 22);
  const GlyphSet& sparkles = glyphs.auroraSparkles;
  count_ = events.size();
  for (std::size_t e = 0; e < count_; ++e) {
    const std::int64_t index = events[e].Index;
    marks_[e] = {index, events[e].Envelope, static_cast<double>(n - 1) * eventRandom(kAurora, 2, 4, index),
                 sparkles[scaledIndex(sparkles.size(), eventRandom(kAurora, 2, 5, index))]};
  }
}

char32_t AuroraEvents::over(std::int64_t column, char32_t glyph) const {
  const GlyphSet& dots = glyphs.auroraDots;
  // A later event overrides an earlier one.
  for (std::size_t e = 0; e < count_; ++e) {
    const Mark& mark = marks_[e];
    const double d = std::abs(static_cast<double>(column) - mark.centre);
    if (d < 0.65 && mark.envelope > 0.62) {
      glyph = mark.sparkle;
    } else if (d < 2.2 && mark.envelope > 0.34) {
      const std::int64_t dot = std::abs((mark.index + column) % static_cast<std::int64_t>(dots.size()));
      glyph = dots[static_cast<std::size_t>(dot)];
    }
  }
  return glyph;
}

std::string auroraArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const double drift = auroraDrift(p);
  const AuroraEvents events(n, p);
  const std::array<double, 7> waveNoise = waveNoises(p);
  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    out.put(events.over(c, rampPick(glyphs.auroraBars, columnLevel(c, p, drift, waveNoise))));
  }
  return std::move(out).finish();
}

namespace {

std::string auroraSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  if (!s.Active) return fitArt(auroraArtFast(n, frame), n);

  // A glow where the newest beat came from in the stereo field; a position that is no number
  // puts it nowhere.
  double glow = 0;
  double centre = 0;
  if (const auto beat = newestSoundOnset(s, AudioRegion::general);
      beat && beat->Age < kBeatGlowLength && !std::isnan(beat->Position)) {
    glow = (1 - smoothstep(ageFraction(beat->Age, kBeatGlowLength))) * beat->Strength;
    centre = 0.5 * (1 + std::clamp(beat->Position, -1.0, 1.0)) * static_cast<double>(n - 1);
  }
  const double glowRadius = std::max(2.0, 0.045 * static_cast<double>(n));

  RuneStrip cells(n);
  for (std::int64_t i = 0; i < n; ++i) {
    const double g = n < 2 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
    // The exponent spreads the treble over fewer columns than the bass.
    const double band = interpolatedAudioBand(31 * std::pow(g, 0.72), s.Bands);
    const double shimmer = signedOrganicNoise(kAuroraSound, static_cast<std::uint64_t>(i / 3) + 100,
                                              0.7 * g + static_cast<double>(frame) / 22);
    double h = 0.92 * band + 0.08 * s.Level + (0.09 * band + 0.045) * shimmer;
    if (glow > 0) {
      const double distance = std::abs(static_cast<double>(i) - centre) / glowRadius;
      // Far out the bell underflows to 0, which adds nothing (and would make an infinite glow NaN).
      const double bell = std::exp(-(distance * distance));
      if (bell > 0) h += bell * glow * 0.2;
    }
    cells[i] = rampPick(glyphs.auroraBars, std::clamp(h, 0.0, 1.0));
  }
  return cells.encode();
}

}  // namespace

namespace families {
// The sweep (aurora_fast.cpp) draws the plain strip for 1.6× less; the preview's refresh needs it.
const PresetFamily aurora{"aurora", auroraArtFast, auroraSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
