/*
 * Draws two text strips of a given width for a given phase. Each entry point normalises the width,
 * returns an empty string for 0 and a ready-made short frame below 8 cells, and otherwise picks a
 * glyph for each cell. The aurora strip turns a brightness per column into a bar and then lets
 * events draw over it. The spectrum strip is mirrored about its centre: it writes the centre, then
 * pairs of cells outwards, and fills what is left last. Nothing is carried from one frame to the
 * next, so motion comes from the phase alone.
 */
#include "presets/aurora_spectrum.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "engine/random.hpp"
#include "engine/timebase.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kAurora = animationName("aurora");
constexpr AnimationName kSpectrum = animationName("spectrum");

constexpr std::array<std::string_view, 8> kAuroraShortFrames{
    "▁▂▃", "▂▃▄", "▃▄▅", "▄▅▆", "▅▆▇", "▆▇█", "▇█▇", "█▇▆",
};
constexpr std::array<std::string_view, 5> kSpectrumShortFrames{"⟨█⟩", "(▓)", "[▒]", "{░}", "<·>"};

constexpr char32_t kHeavyVertical = U'\u2503';
constexpr char32_t kHeavyHorizontal = U'\u2501';
constexpr char32_t kLightHorizontal = U'\u2500';

constexpr std::int64_t kFullStripWidth = 8;

// The index of a glyph set for a value in [0, 1) scaled by the set's size.
std::size_t scaledIndex(std::size_t count, double unit) {
  // The count must not be zero. With 5 glyphs, 0.5 gives 2.5 and so index 2; a product that
  // reaches 5 wraps to 0 instead of running past the end.
  return static_cast<std::size_t>(saturatingFloor(static_cast<double>(count) * unit)) % count;
}

}  // namespace

AuroraColumnLevels::AuroraColumnLevels(std::int64_t phase)
    : phase_(static_cast<double>(phase)), offsets_(animationStream(kAurora, 3)) {
  for (std::size_t k = 0; k < waveNoise_.size(); ++k) {
    waveNoise_[k] = signedOrganicNoise(kAurora, 20 + k, phase_ / 63);
  }
  // The shimmer's position depends on the column, so only its streams can be prepared here; the
  // wave noise depends on the phase alone and is stored as values.
  for (std::size_t k = 0; k < shimmer_.size(); ++k) shimmer_[k] = animationStream(kAurora, 40 + k);
}

double AuroraColumnLevels::operator()(std::int64_t column, double drift) const {
  const double c = static_cast<double>(column);
  // The remainder modulo 1 with the sign of the dividend: exactly the fraction toward zero. Past
  // 2^52 every double is whole and the fraction is 0; inf and NaN give NaN, as fmod does.
  const double sum = animationRandom(offsets_, column) + drift;
  // The bound also keeps the cast to a 64-bit integer in range. A sum of 2.9 leaves 0.9, and −0.3
  // stays −0.3.
  const double m = std::abs(sum) < 0x1p52 ? sum - static_cast<double>(static_cast<std::int64_t>(sum))
                   : std::isfinite(sum)   ? 0.0 * sum
                                          : sum - sum;
  // Each column rises slowly over 74 % of its cycle and falls quickly.
  const double curtain = m < 0.74 ? smoothstep(m / 0.74) : 1 - 0.82 * smoothstep((m - 0.74) / 0.26);
  const auto wrap = [column](std::int64_t period) {  // column mod period as the stream offset it picks
    const std::int64_t r = column % period;
    return static_cast<std::size_t>(r < 0 ? r + period : r);
  };
  double noise;
  double shimmer;
  // Column 15 takes wave noise 1 (stream 21) and shimmer stream 2 (stream 42).
  if (column >= 0) {
    noise = waveNoise_[wrap(7)];
    shimmer = organicNoise(shimmer_[wrap(13)], 0.03 * c + phase_ / 92);
  } else {  // a negative column draws from streams below 20 and 40, wrapping as streams do
    noise = signedOrganicNoise(kAurora, static_cast<std::uint64_t>(20 + column % 7), phase_ / 63);
    shimmer = organicNoise(kAurora, static_cast<std::uint64_t>(40 + column % 13), 0.03 * c + phase_ / 92);
  }
  // At a fixed noise the wave repeats about every 33 columns (2π / 0.19).
  const double wave = std::sin(noise * 0.9 + 0.018 * phase_ + 0.19 * c);
  // The weights 0.12, 0.64, 0.16 and 0.08 add up to 1, so full parts just reach the top. A curtain
  // of 1, a wave of 0 and a shimmer of 0.5 give 0.88.
  const double level = 0.12 + curtain * 0.64 + 0.5 * (1 + wave) * 0.16 + 0.08 * shimmer;
  return std::clamp(level, 0.0, 1.0);
}

double auroraColumnLevel(std::int64_t column, std::int64_t phase, double drift) {
  // This prepares every stream for a single column; a loop over columns should keep one
  // AuroraColumnLevels, as auroraArt does.
  return AuroraColumnLevels(phase)(column, drift);
}

std::string auroraArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kAuroraShortFrames);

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
    // The draws are keyed by the event's index and not by the phase, so at one width an event
    // keeps its centre and sparkle while its envelope changes.
    marks[e] = {index, events[e].Envelope, static_cast<double>(n - 1) * eventRandom(kAurora, 2, 4, index),
                sparkles[scaledIndex(sparkles.size(), eventRandom(kAurora, 2, 5, index))]};
  }

  const AuroraColumnLevels levels(phase);
  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    char32_t glyph = rampPick(glyphs.auroraBars, levels(c, drift));
    // Events are applied in list order, so where two overlap the later one wins.
    for (std::size_t e = 0; e < events.size(); ++e) {
      const EventMark& mark = marks[e];
      const double d = std::abs(static_cast<double>(c) - mark.centre);
      // For a centre of 10.4 and a strong envelope, columns 10 and 11 get the sparkle and 9 and 12
      // get dots. With an envelope from above 0.34 up to 0.62 the core falls through to dots as
      // well.
      if (d < 0.65 && mark.envelope > 0.62) {
        glyph = mark.sparkle;
      } else if (d < 2.2 && mark.envelope > 0.34) {
        // Taking the absolute value after the remainder keeps the index inside the set even for a
        // negative sum.
        const std::int64_t dot = std::abs((mark.index + c) % static_cast<std::int64_t>(dots.size()));
        glyph = dots[static_cast<std::size_t>(dot)];
      }
    }
    out.put(glyph);
  }
  return std::move(out).finish();
}

std::string spectrumArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kSpectrumShortFrames);

  const double p = static_cast<double>(phase);
  // Only cells that the centre and the bars leave untouched show the background shimmer (the two
  // end cells of an odd strip), so it is drawn last, into those cells alone.
  constexpr char32_t kUnwritten = 0;
  RuneStrip cell(n, kUnwritten);
  const bool even = n % 2 == 0;
  // A width of 10 has its centre in cells 4 and 5 and 4 cells on each side; a width of 9 has its
  // centre in cell 4 and 3 on each side, which leaves cells 0 and 8.
  const std::int64_t mid = n / 2;
  const std::int64_t half = mid - 1;
  cell[mid] = kHeavyVertical;
  if (even) cell[mid - 1] = kHeavyVertical;

  const double t = signedOrganicNoise(kSpectrum, 1, p / 72) * 17 + p;
  double a = 0.52 + 0.48 * std::sin(0.051 * t);
  double b = 0.5 + 0.5 * std::sin(1.7 + 0.079 * t);
  for (const organicEvent& event : organicEvents(kSpectrum, 2, p, 31, 14, 26)) {
    // The draw depends on the event's index, so an event pushes the same peak for its whole life.
    // Taking the maximum means it can only raise that peak.
    if (eventRandom(kSpectrum, 2, 2, event.Index) > 0.5) {
      a = std::max(a, event.Envelope);
    } else {
      b = std::max(b, event.Envelope);
    }
  }
  const double halfWidth = static_cast<double>(half);
  // With a width of 40, half is 19; a and b at 0.5 put the peaks at distances 12 and 5. On a
  // narrow strip low can be 0, and then no cell matches it.
  const std::int64_t high = saturatingFloor((0.36 + 0.56 * a) * halfWidth);
  const std::int64_t low = saturatingFloor((0.1 + 0.42 * b) * halfWidth);
  const double highSpread = std::max(2.0, 0.045 * static_cast<double>(n));
  const double lowSpread = std::max(2.0, 0.032 * static_cast<double>(n));

  const GlyphSet& lefts = glyphs.spectrumLeft;
  const GlyphSet& rights = glyphs.spectrumRight;
  // One index serves both sets, so it has to stay within the smaller one for the brackets to pair
  // up.
  const std::size_t bracketCount = std::min(lefts.size(), rights.size());
  const auto bracketShift = static_cast<std::int64_t>(
      scaledIndex(bracketCount, organicNoise(kSpectrum, 3, p / 13)));

  for (std::int64_t i = 1; i <= half; ++i) {
    const std::int64_t left = even ? mid - i - 1 : mid - i;
    const std::int64_t right = mid + i;
    if (left < 0 || right >= n) continue;
    const double distance = static_cast<double>(i);
    const double highOffset = (distance - static_cast<double>(high)) / highSpread;
    const double lowOffset = (distance - static_cast<double>(low)) / lowSpread;
    // The ripple tops out at 0.58, so by itself it gives at most a light line; heavy lines and
    // bars appear only near the two peaks.
    const double m = std::max({(1 + std::sin(distance * 0.48 + 0.11 * t)) * 0.5 * 0.58,
                               std::exp(-(highOffset * highOffset)), 0.92 * std::exp(-(lowOffset * lowOffset))});
    // This comes before the thresholds, since a peak's own cell would otherwise be drawn as a bar.
    if (i == high || i == low) {
      const auto j = static_cast<std::size_t>((i + bracketShift) % static_cast<std::int64_t>(bracketCount));
      cell[left] = lefts[j];
      cell[right] = rights[j];
      continue;
    }
    char32_t glyph;
    if (m > 0.76) {
      glyph = rampPick(glyphs.spectrumBars, m);
    } else if (m > 0.58) {
      glyph = kHeavyHorizontal;
    } else if (m > 0.42) {
      glyph = kLightHorizontal;
    } else {
      // Here m is at most 0.42, so the scaled value stays below 0.18, in the low part of the ramp.
      glyph = rampPick(glyphs.shadeRamp, m * 0.42);
    }
    cell[left] = glyph;
    cell[right] = glyph;
  }
  for (std::int64_t c = 0; c < n; ++c) {
    if (cell[c] != kUnwritten) continue;
    cell[c] = rampPick(glyphs.shadeRamp, std::sin(static_cast<double>(c) * 0.55 + p * 0.03) * 0.08 + 0.15);
  }
  return cell.encode();
}

}  // namespace quorvex
