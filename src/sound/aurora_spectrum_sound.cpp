#include "sound/aurora_spectrum_sound.hpp"

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "engine/timebase.hpp"
#include "presets/aurora_spectrum.hpp"
#include "settings/settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quorvex {

namespace {

constexpr AnimationName kAuroraSound = animationName("aurora_sound");
constexpr AnimationName kSpectrumSound = animationName("spectrum_sound");

constexpr char32_t kQuietCell = U'\u00B7';      // ·
constexpr char32_t kFaintBar = U'\u2500';       // ─
constexpr char32_t kMediumBar = U'\u2501';      // ━
constexpr char32_t kDivider = U'\u2503';        // ┃
constexpr char32_t kLeftEnd = U'\u27E8';        // ⟨
constexpr char32_t kRightEnd = U'\u27E9';       // ⟩

constexpr std::chrono::nanoseconds kBeatGlowLength = std::chrono::milliseconds(420);
constexpr std::int64_t kSpectrumFullWidth = 8;

// rnd(x): the nearest integer, halves away from zero, saturated.
std::int64_t roundedColumn(double x) { return saturatingFloor(std::round(x)); }

}  // namespace

std::string auroraSoundArt(std::int64_t width, std::int64_t frame) {
  return auroraSoundArtWithSnapshot(width, frame, currentSoundSnapshot());
}

std::string auroraSoundArtWithSnapshot(std::int64_t width, std::int64_t frame, const audioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  if (!s.Active) return fitArt(auroraArt(n, frame), n);

  double glow = 0;
  double centre = 0;
  if (const auto beat = newestSoundOnset(s, audioRegion::audioRegionGeneral); beat && beat->Age < kBeatGlowLength) {
    const double age = static_cast<double>(beat->Age.count()) / static_cast<double>(kBeatGlowLength.count());
    glow = (1 - smoothstep(age)) * beat->Strength;
    centre = 0.5 * (1 + std::clamp(beat->Position, -1.0, 1.0)) * static_cast<double>(n - 1);
  }
  const double glowRadius = std::max(2.0, 0.045 * static_cast<double>(n));
  const double drift = static_cast<double>(frame) / 22;

  RuneStrip cells(n);
  AnimationStream shimmerStream{};
  for (std::int64_t i = 0; i < n; ++i) {
    // Three neighbouring columns share one shimmer stream.
    if (i % 3 == 0) shimmerStream = animationStream(kAuroraSound, static_cast<std::uint64_t>(i / 3 + 100));
    const double g = n < 2 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
    // The exponent spreads the treble over fewer columns than the bass.
    const double band = interpolatedAudioBand(31 * std::pow(g, 0.72), s.Bands);
    const double shimmer = signedOrganicNoise(shimmerStream, 0.7 * g + drift);
    double h = 0.92 * band + 0.08 * s.Level + (0.09 * band + 0.045) * shimmer;
    if (glow > 0) {
      const double distance = std::abs(static_cast<double>(i) - centre) / glowRadius;
      // Beyond distance^2 = 40 the term is below 1e-18, under half an ulp of any h that can reach
      // a glyph boundary, so leaving it out changes no glyph and spares most columns an exp.
      if (distance * distance <= 40) h += std::exp(-(distance * distance)) * glow * 0.2;
    }
    cells[i] = rampPick(glyphs.auroraBars, std::clamp(h, 0.0, 1.0));
  }
  return cells.encode();
}

std::string spectrumSoundArt(std::int64_t width, std::int64_t frame) {
  return spectrumSoundArtWithSnapshot(width, frame, currentSoundSnapshot());
}

std::string spectrumSoundSmallArt(std::int64_t n, std::int64_t frame, const audioSnapshot& s) {
  if (n < 1 || n >= kSpectrumFullWidth) return {};
  // Idle, the bars breathe slowly between 0.18 and 0.26.
  const double v = s.Active ? s.Level : (0.5 + 0.5 * std::sin(0.025 * static_cast<double>(frame))) * 0.08 + 0.18;
  std::array<char32_t, kSpectrumFullWidth> cells;
  cells.fill(rampPick(glyphs.spectrumBars, v));
  cells[n / 2] = kDivider;
  if (n % 2 == 0) cells[n / 2 - 1] = kDivider;
  if (n > 2) {
    cells[0] = kLeftEnd;
    cells[n - 1] = kRightEnd;
  }
  // Appended to an unreserved string: a few glyphs stay within its inline buffer.
  std::string out;
  for (std::int64_t i = 0; i < n; ++i) appendUtf8(out, cells[i]);
  return out;
}

std::string spectrumSoundArtWithSnapshot(std::int64_t width, std::int64_t frame, const audioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < kSpectrumFullWidth) return spectrumSoundSmallArt(n, frame, s);

  RuneStrip cells(n, kQuietCell);
  cells[0] = kLeftEnd;
  cells[n - 1] = kRightEnd;
  const std::int64_t half = n / 2;
  const std::int64_t d = n % 2 == 0 ? 1 : 0;
  for (std::int64_t c = half - d; c <= half; ++c) cells[c] = kDivider;
  const std::int64_t m = std::max<std::int64_t>(std::min(half - d - 1, n - half - 2), 1);
  const auto setPair = [&](std::int64_t i, char32_t glyph) {
    cells[half - i - d] = glyph;
    cells[half + i] = glyph;
  };
  const double f = static_cast<double>(frame);

  if (s.Active) {
    const double g = static_cast<double>(std::max<std::int64_t>(m - 1, 1));
    // The centroid is 0..1 in every snapshot the meter makes; clamping keeps a hand-made one from
    // placing the peak markers outside the strip.
    const std::int64_t k = roundedColumn((1 - std::clamp(s.Centroid, 0.0, 1.0)) * g);
    const double phase = 0.35 * signedOrganicNoise(kSpectrumSound, 1, f / 181) + 0.012 * f;
    const double spread = std::max(1.5, 0.08 * static_cast<double>(m));
    for (std::int64_t i = 1; i <= m; ++i) {
      // Position 1, next to the divider, shows band 31; position m shows band 0.
      const double band = interpolatedAudioBand(31 * (1 - static_cast<double>(i - 1) / g), s.Bands);
      const double wobble = std::sin(phase + 0.31 * static_cast<double>(i)) * 0.5 + 0.5;
      const double offset = static_cast<double>(i - k - 1) / spread;
      const double v = std::clamp(
          0.75 * band + 0.1 * s.Level + 0.08 * wobble + 0.07 * s.Peak * std::exp(-(offset * offset)), 0.0, 1.0);
      char32_t glyph;
      if (v < 0.16) {
        glyph = kQuietCell;
      } else if (v < 0.3) {
        glyph = kFaintBar;
      } else if (v < 0.48) {
        glyph = kMediumBar;
      } else {
        glyph = rampPick(glyphs.spectrumBars, v);
      }
      setPair(i, glyph);
    }
    if (s.Peak >= 0.7) setPair(std::min(k + 1, m), kDivider);
    return cells.encode();
  }

  // Idle: a short highlight sweeps near the divider.
  const std::int64_t e = std::min<std::int64_t>(m - 1, 3);
  const double sweep = std::sin(2.2 * signedOrganicNoise(kSpectrumSound, 2, f / 167) + 0.025 * f +
                                std::numbers::pi * signedOrganicNoise(kSpectrumSound, 3, 0.29)) *
                           0.5 +
                       0.5;
  const std::int64_t l = roundedColumn(static_cast<double>(e) * sweep);
  for (std::int64_t i = 1; i <= m; ++i) {
    if (i == l + 1) {
      setPair(i, kMediumBar);
    } else if (std::abs(i - l - 1) <= 1) {
      setPair(i, kFaintBar);
    }
  }
  return cells.encode();
}

}  // namespace quorvex
