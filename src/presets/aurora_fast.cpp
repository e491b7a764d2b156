// SPDX-License-Identifier: MIT
// aurora's plain strip as a sweep: the same glyphs as auroraArt, for a fraction of its cost.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/bounds.hpp"
#include "engine/random.hpp"
#include "presets/aurora.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kAurora = animationName("aurora");

constexpr std::array<std::string_view, 8> kNarrowFrames{
    "▁▂▃", "▂▃▄", "▃▄▅", "▄▅▆", "▅▆▇", "▆▇█", "▇█▇", "█▇▆",
};

constexpr std::int64_t kFullStripWidth = 8;

// What auroraArt's column levels share within one phase (the seven wave noises, the random
// streams), worked out once.
class AuroraColumnLevels {
 public:
  explicit AuroraColumnLevels(std::int64_t phase);

 private:
  friend class AuroraBarSweep;

  // The rising curtain of a column, from its random offset and the drift.
  double curtain(std::int64_t column, double drift) const;
  // The wave's angle at a column whose wave noise is `noise`.
  double waveAngle(double noise, double c) const { return noise * 0.9 + waveShift_ + 0.19 * c; }
  // The level from its three parts. It never falls as the wave rises (each rounding step keeps
  // order), which is what lets a sweep decide a bar from an enclosure of the wave.
  static double level(double curtain, double wave, double shimmer) {
    return std::clamp(0.12 + curtain * 0.64 + 0.5 * (1 + wave) * 0.16 + 0.08 * shimmer, 0.0, 1.0);
  }

  double phase_;
  double waveShift_;     // 0.018 × phase
  double shimmerShift_;  // phase / 92
  AnimationStream offsets_;
  std::array<double, 7> waveNoise_;
  std::array<AnimationStream, 13> shimmer_;
};

AuroraColumnLevels::AuroraColumnLevels(std::int64_t phase)
    : phase_(static_cast<double>(phase)),
      waveShift_(0.018 * phase_),
      shimmerShift_(phase_ / 92),
      offsets_(animationStream(kAurora, 3)) {
  for (std::size_t k = 0; k < waveNoise_.size(); ++k) {
    waveNoise_[k] = signedOrganicNoise(kAurora, 20 + k, phase_ / 63);
  }
  for (std::size_t k = 0; k < shimmer_.size(); ++k) shimmer_[k] = animationStream(kAurora, 40 + k);
}

double AuroraColumnLevels::curtain(std::int64_t column, double drift) const {
  // The remainder modulo 1 with the sign of the dividend: exactly the fraction toward zero. Past
  // 2^52 every double is whole and the fraction is 0; inf and NaN give NaN, as fmod does.
  const double sum = animationRandom(offsets_, column) + drift;
  const double m = std::abs(sum) < 0x1p52 ? sum - static_cast<double>(static_cast<std::int64_t>(sum))
                   : std::isfinite(sum)   ? 0.0 * sum
                                          : sum - sum;
  // Each column rises slowly over 74 % of its cycle and falls quickly.
  return m < 0.74 ? smoothstep(m / 0.74) : 1 - 0.82 * smoothstep((m - 0.74) / 0.26);
}

// The bar steps of columns 0, 1, 2, ... of one phase, asked for in that order: each equals
// rampStep(count, levels(column, drift)), for less work than a column-by-column call.
//
// Every seventh column shares a wave noise, so within each of the seven groups the wave's angle
// advances by 7 × 0.19: a rotation per group carries an enclosure of its sine, and the library's
// sine is needed only where the two ends of the enclosure fall in different steps. The thirteen
// shimmer streams are each read at positions 0.39 apart, so a walk per stream draws lattice
// values only when its position enters another cell.
class AuroraBarSweep {
 public:
  AuroraBarSweep(const AuroraColumnLevels& levels, double drift, std::size_t count)
      : AuroraBarSweep(levels, drift, count, std::make_index_sequence<7>{}, std::make_index_sequence<13>{}) {}

  std::size_t operator()(std::int64_t column) {
    const double c = static_cast<double>(column);
    const double curtain = levels_.curtain(column, drift_);
    const double shimmer = shimmers_[shimmerGroup_](0.03 * c + levels_.shimmerShift_);
    const double angle = levels_.waveAngle(levels_.waveNoise_[waveGroup_], c);
    SineEnclosureWalk& wave = waves_[waveGroup_];
    const SineEnclosure sine = wave.at(angle);
    wave.advance();
    waveGroup_ = waveGroup_ + 1 == waves_.size() ? 0 : waveGroup_ + 1;
    shimmerGroup_ = shimmerGroup_ + 1 == shimmers_.size() ? 0 : shimmerGroup_ + 1;
    return chooseWithin(
        AuroraColumnLevels::level(curtain, sine.low, shimmer), AuroraColumnLevels::level(curtain, sine.high, shimmer),
        [this](double level) { return rampStep(count_, level); },
        [&] { return AuroraColumnLevels::level(curtain, std::sin(angle), shimmer); });
  }

 private:
  template <std::size_t... wave, std::size_t... shimmer>
  AuroraBarSweep(const AuroraColumnLevels& levels, double drift, std::size_t count, std::index_sequence<wave...>,
                 std::index_sequence<shimmer...>)
      : levels_(levels),
        drift_(drift),
        count_(count),
        waves_{firstWave(levels).restartedAt(levels.waveAngle(levels.waveNoise_[wave], static_cast<double>(wave)))...},
        shimmers_{OrganicNoiseWalk(levels.shimmer_[shimmer])...} {}

  // The walk of group 0; the other groups share its step, 7 × 0.19.
  static SineEnclosureWalk firstWave(const AuroraColumnLevels& levels) {
    return SineEnclosureWalk(levels.waveAngle(levels.waveNoise_[0], 0), 7 * 0.19);
  }

  const AuroraColumnLevels& levels_;
  double drift_;
  std::size_t count_;
  std::array<SineEnclosureWalk, 7> waves_;
  std::array<OrganicNoiseWalk, 13> shimmers_;
  std::size_t waveGroup_ = 0;
  std::size_t shimmerGroup_ = 0;
};

}  // namespace

std::string auroraArtFast(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const double drift = auroraDrift(p);
  const AuroraEvents events(n, p);
  const AuroraColumnLevels levels(phase);
  const GlyphSet& bars = glyphs.auroraBars;
  AuroraBarSweep barSteps(levels, drift, bars.size());
  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) out.put(events.over(c, bars[barSteps(c)]));
  return std::move(out).finish();
}

}  // namespace quorvex
