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
#include "common/exp_enclosure.hpp"
#include "common/numeric.hpp"
#include "common/sine_enclosure.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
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

// auroraColumnLevel for every column of one phase, with what the columns share (the seven wave
// noises, the random streams) worked out once: a strip costs a fraction of column-by-column calls.
class AuroraColumnLevels {
 public:
  explicit AuroraColumnLevels(std::int64_t phase);
  double operator()(std::int64_t column, double drift) const;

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

double AuroraColumnLevels::operator()(std::int64_t column, double drift) const {
  const double c = static_cast<double>(column);
  const auto wrap = [column](std::int64_t period) {  // column mod period as the stream offset it picks
    return static_cast<std::size_t>(wrapIndex(column, period));
  };
  double noise;
  double shimmer;
  if (column >= 0) {
    noise = waveNoise_[wrap(7)];
    shimmer = organicNoise(shimmer_[wrap(13)], 0.03 * c + shimmerShift_);
  } else {  // a negative column draws from streams below 20 and 40, wrapping as streams do
    noise = signedOrganicNoise(kAurora, static_cast<std::uint64_t>(20 + column % 7), phase_ / 63);
    shimmer = organicNoise(kAurora, static_cast<std::uint64_t>(40 + column % 13), 0.03 * c + shimmerShift_);
  }
  return level(curtain(column, drift), std::sin(waveAngle(noise, c)), shimmer);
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
    const std::size_t low = rampStep(count_, AuroraColumnLevels::level(curtain, sine.low, shimmer));
    if (low == rampStep(count_, AuroraColumnLevels::level(curtain, sine.high, shimmer))) return low;
    return rampStep(count_, AuroraColumnLevels::level(curtain, std::sin(angle), shimmer));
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

std::string auroraArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const double drift = signedOrganicNoise(kAurora, 1, p / 86) * 0.72 + 0.022 * p;
  const OrganicEventList events = organicEvents(kAurora, 2, p, 41, 10, 22);
  // What an event draws does not depend on the column: work it out once per frame.
  struct EventMark {
    std::int64_t index;
    double envelope;
    double centre;
    char32_t sparkle;
  };
  std::array<EventMark, OrganicEventList::kCapacity> marks{};
  const GlyphSet& sparkles = glyphs.auroraSparkles;
  const GlyphSet& dots = glyphs.auroraDots;
  for (std::size_t e = 0; e < events.size(); ++e) {
    const std::int64_t index = events[e].Index;
    marks[e] = {index, events[e].Envelope, static_cast<double>(n - 1) * eventRandom(kAurora, 2, 4, index),
                sparkles[scaledIndex(sparkles.size(), eventRandom(kAurora, 2, 5, index))]};
  }

  const AuroraColumnLevels levels(phase);
  const GlyphSet& bars = glyphs.auroraBars;
  AuroraBarSweep barSteps(levels, drift, bars.size());
  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    char32_t glyph = bars[barSteps(c)];
    for (std::size_t e = 0; e < events.size(); ++e) {
      const EventMark& mark = marks[e];
      const double d = std::abs(static_cast<double>(c) - mark.centre);
      if (d < 0.65 && mark.envelope > 0.62) {
        glyph = mark.sparkle;
      } else if (d < 2.2 && mark.envelope > 0.34) {
        const std::int64_t dot = std::abs((mark.index + c) % static_cast<std::int64_t>(dots.size()));
        glyph = dots[static_cast<std::size_t>(dot)];
      }
    }
    out.put(glyph);
  }
  return std::move(out).finish();
}

// The streams of aurora_sound's shimmer, one per three columns (streams 100, 101, ...). The part
// of their keys that depends on the stream number alone is worked out at compile time for the
// streams of an inline strip; the rest of a key is two XORs per frame.
class AuroraShimmerStreams {
 public:
  AnimationStream operator()(std::int64_t group) const noexcept {
    const auto stream = static_cast<std::uint64_t>(group) + kFirstStream;
    const auto g = static_cast<std::size_t>(group);
    return animationStreamOfMixedNumber(kAuroraSound, g < kMixed.size() ? kMixed[g] : mixedStreamNumber(stream));
  }

 private:
  static constexpr std::uint64_t kFirstStream = 100;
  static constexpr std::array<std::uint64_t, RuneStrip::kInlineCapacity / 3 + 1> kMixed = [] {
    std::array<std::uint64_t, RuneStrip::kInlineCapacity / 3 + 1> mixed{};
    for (std::size_t g = 0; g < mixed.size(); ++g) mixed[g] = mixedStreamNumber(g + kFirstStream);
    return mixed;
  }();
};

std::string auroraSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  if (!s.Active) return fitArt(auroraArt(n, frame), n);

  double glow = 0;
  double centre = 0;
  if (const auto beat = newestSoundOnset(s, AudioRegion::general); beat && beat->Age < kBeatGlowLength) {
    const double age = static_cast<double>(beat->Age.count()) / static_cast<double>(kBeatGlowLength.count());
    glow = (1 - smoothstep(age)) * beat->Strength;
    centre = 0.5 * (1 + std::clamp(beat->Position, -1.0, 1.0)) * static_cast<double>(n - 1);
  }
  const double glowRadius = std::max(2.0, 0.045 * static_cast<double>(n));
  const double drift = static_cast<double>(frame) / 22;
  GaussianEnclosureWalk glowCurve(centre, glowRadius);

  RuneStrip cells(n);
  const GlyphSet& bars = glyphs.auroraBars;
  const AuroraShimmerStreams shimmerStreams;
  // Every column reads its shimmer at 0.7 × g + drift, which rises with the column and spans
  // less than one lattice cell: the mixed lattice indices change a time or two per strip.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::int64_t cell = 0;
  double cellEnd = -kInfinity;
  std::int64_t mixedCell = 0;
  std::uint64_t mixedBelow = 0;
  std::uint64_t mixedAbove = 0;
  bool mixed = false;
  // Three neighbouring columns share one shimmer stream; its two lattice values are drawn again
  // only when a column's position enters another cell, as OrganicNoiseWalk would.
  AnimationStream shimmerStream{};
  std::int64_t shimmerCell = 0;
  double shimmerBelow = 0;
  double shimmerAbove = 0;
  bool shimmerDrawn = false;
  std::int64_t columnOfStream = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (columnOfStream == 0) {
      shimmerStream = shimmerStreams(i / 3);
      shimmerDrawn = false;
    }
    columnOfStream = columnOfStream == 2 ? 0 : columnOfStream + 1;
    const double g = n < 2 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
    // The exponent spreads the treble over fewer columns than the bass.
    const double band = interpolatedAudioBand(31 * std::pow(g, 0.72), s.Bands);
    const double position = 0.7 * g + drift;
    // The positions never fall from column to column, so the floor stays until a position
    // reaches the next whole number (while whole numbers there are exact).
    if (!(position < cellEnd)) {
      cell = saturatingFloor(position);
      cellEnd = std::abs(position) < 0x1p52 ? static_cast<double>(cell) + 1 : -kInfinity;
    }
    if (!mixed || cell != mixedCell) {
      mixedCell = cell;
      // Index arithmetic wraps like the stream's, so cell + 1 never overflows.
      mixedBelow = mix64(static_cast<std::uint64_t>(cell));
      mixedAbove = mix64(static_cast<std::uint64_t>(cell) + 1);
      mixed = true;
    }
    if (!shimmerDrawn || cell != shimmerCell) {
      shimmerCell = cell;
      shimmerBelow = animationRandomOfMixedIndex(shimmerStream, mixedBelow);
      shimmerAbove = animationRandomOfMixedIndex(shimmerStream, mixedAbove);
      shimmerDrawn = true;
    }
    // organicNoise's quintic fade, step for step, so the value is the same double. Beyond the
    // int64 range the floor saturates; keeping t in [0, 1] keeps the noise in range.
    const double t = std::clamp(position - static_cast<double>(cell), 0.0, 1.0);
    const double t3 = t * t * t;
    const double noise = shimmerBelow + (shimmerAbove - shimmerBelow) * t3 * (t * (6 * t - 15) + 10);
    const double shimmer = 2 * noise - 1;  // signedOrganicNoise's scale
    double h = 0.92 * band + 0.08 * s.Level + (0.09 * band + 0.045) * shimmer;
    if (glow > 0) {
      const double distance = std::abs(static_cast<double>(i) - centre) / glowRadius;
      // Beyond distance^2 = 40 the term is below 1e-18, under half an ulp of any h that can reach
      // a glyph boundary, so leaving it out changes no glyph and spares most columns an exp.
      if (distance * distance <= 40) {
        const double exponent = distance * distance;
        // Each step from the exponential to the bar keeps order (glow > 0), so when both ends
        // of an enclosure of the library's exp land on one bar, that bar is the one its exact
        // value gives; the library is asked only when a bar boundary falls in between. rampStep
        // clamps the level as the clamp below does, NaN included.
        const ExpEnclosure e = glowCurve.at(i, exponent);
        const std::size_t low = rampStep(bars.size(), h + e.low * glow * 0.2);
        if (low == rampStep(bars.size(), h + e.high * glow * 0.2)) {
          cells[i] = bars[low];
          continue;
        }
        h += std::exp(-exponent) * glow * 0.2;
      }
    }
    cells[i] = rampPick(bars, std::clamp(h, 0.0, 1.0));
  }
  return cells.encode();
}

}  // namespace

double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift) {
  return AuroraColumnLevels(phase)(column, drift);
}

namespace families {
const PresetFamily aurora{"aurora", auroraArt, auroraSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
