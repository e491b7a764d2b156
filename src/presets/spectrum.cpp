// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

// Draws bars mirrored about a heavy vertical divider, one column wide at odd widths and two at
// even ones. The plain form shapes them from sines, noise and timed events, with two bright
// markers that swing toward and away from the divider. The sound form reads bands, level, peak and
// centroid from the snapshot, and shows a small sweeping highlight when the snapshot is inactive.
// Both write cells in pairs at equal distance from the divider, and below eight columns both
// switch to a compact drawing.
constexpr AnimationName kSpectrum = animationName("spectrum");
constexpr AnimationName kSpectrumSound = animationName("spectrum_sound");

constexpr std::array<std::string_view, 5> kNarrowFrames{"⟨█⟩", "(▓)", "[▒]", "{░}", "<·>"};

constexpr char32_t kHeavyVertical = U'\u2503';    // ┃
constexpr char32_t kHeavyHorizontal = U'\u2501';  // ━
constexpr char32_t kLightHorizontal = U'\u2500';  // ─
constexpr char32_t kQuietCell = U'\u00B7';        // ·
constexpr char32_t kLeftEnd = U'\u27E8';          // ⟨
constexpr char32_t kRightEnd = U'\u27E9';         // ⟩

constexpr std::int64_t kFullStripWidth = 8;

std::string spectrumArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  // A faint shimmer of the ramp's low glyphs behind everything.
  RuneStrip cell(n);
  for (std::int64_t c = 0; c < n; ++c) {
    cell[c] = rampPick(glyphs.shadeRamp, std::sin(static_cast<double>(c) * 0.55 + p * 0.03) * 0.08 + 0.15);
  }
  // At n = 10 the divider takes cells 4 and 5 and the pairs reach cells 0 and 9. At n = 9 it takes
  // cell 4 and the pairs stop at 1 and 7, so the outermost cells keep the shimmer.
  const bool even = n % 2 == 0;
  const std::int64_t mid = n / 2;
  const std::int64_t half = mid - 1;
  cell[mid] = kHeavyVertical;
  if (even) cell[mid - 1] = kHeavyVertical;

  // The noise makes this clock run ahead of or behind the phase, so the motion is not strictly
  // periodic.
  const double t = signedOrganicNoise(kSpectrum, 1, p / 72) * 17 + p;
  double a = 0.52 + 0.48 * std::sin(0.051 * t);
  double b = 0.5 + 0.5 * std::sin(1.7 + 0.079 * t);
  // An event pushes one marker outward, chosen by its index so that the choice holds for the
  // event's whole life. The maximum means it can only extend a swing, not shorten it.
  for (const OrganicEvent& event : organicEvents(kSpectrum, 2, p, 31, 14, 26)) {
    if (eventRandom(kSpectrum, 2, 2, event.Index) > 0.5) {
      a = std::max(a, event.Envelope);
    } else {
      b = std::max(b, event.Envelope);
    }
  }
  const double halfWidth = static_cast<double>(half);
  // With n = 100, half is 49, and the sines alone carry h from 18 to 45 and l from 4 to 25, so the
  // two can cross. On a very short strip l may be 0, which the loop below does not visit, and the
  // inner marker is then absent.
  const std::int64_t h = saturatingFloor((0.36 + 0.56 * a) * halfWidth);
  const std::int64_t l = saturatingFloor((0.1 + 0.42 * b) * halfWidth);

  const GlyphSet& lefts = glyphs.spectrumLeft;
  const GlyphSet& rights = glyphs.spectrumRight;
  for (std::int64_t i = 1; i <= half; ++i) {
    const std::int64_t left = even ? mid - i - 1 : mid - i;
    const std::int64_t right = mid + i;
    if (left < 0 || right >= n) continue;
    const double distance = static_cast<double>(i);
    const double highOffset = (distance - static_cast<double>(h)) / std::max(2.0, 0.045 * static_cast<double>(n));
    const double lowOffset = (distance - static_cast<double>(l)) / std::max(2.0, 0.032 * static_cast<double>(n));
    // The travelling sine tops out at 0.58, so by itself it gets no further than the light line;
    // heavy lines and bars appear only around the two markers.
    const double m = std::max({(1 + std::sin(distance * 0.48 + 0.11 * t)) * 0.5 * 0.58,
                               std::exp(-(highOffset * highOffset)), 0.92 * std::exp(-(lowOffset * lowOffset))});
    if (i == h || i == l) {
      const std::size_t k = std::min(lefts.size(), rights.size());
      // One index serves both sets, limited to the shorter one, so the two sides show matching
      // glyphs. Adding i changes the glyph as the marker moves: with k = 4, i = 7 and a pick of 2,
      // j is 9 % 4 = 1.
      const auto j =
          static_cast<std::size_t>((i + static_cast<std::int64_t>(scaledIndex(k, organicNoise(kSpectrum, 3, p / 13)))) %
                                   static_cast<std::int64_t>(k));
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
      glyph = rampPick(glyphs.shadeRamp, m * 0.42);
    }
    cell[left] = glyph;
    cell[right] = glyph;
  }
  return cell.encode();
}

// The sound form for 1 <= n <= 7.
std::string spectrumSoundSmallArt(std::int64_t n, std::int64_t frame, const AudioSnapshot& s) {
  // The bound also keeps every index inside the fixed array below, and a width of 0 from
  // spectrumSoundArt ends here as an empty string.
  if (n < 1 || n >= kFullStripWidth) return {};
  // Idle, the bars breathe slowly between 0.18 and 0.26.
  const double v = s.Active ? s.Level : (0.5 + 0.5 * std::sin(0.025 * static_cast<double>(frame))) * 0.08 + 0.18;
  std::array<char32_t, kFullStripWidth> cells;
  cells.fill(rampPick(glyphs.spectrumBars, v));
  cells[n / 2] = kHeavyVertical;
  if (n % 2 == 0) cells[n / 2 - 1] = kHeavyVertical;
  // The end brackets leave little room: n = 3 is a bracketed divider, n = 4 a bracketed double
  // one, and the bars first show at n = 5.
  if (n > 2) {
    cells[0] = kLeftEnd;
    cells[n - 1] = kRightEnd;
  }
  // Appended to an unreserved string: a few glyphs stay within its inline buffer.
  std::string out;
  for (std::int64_t i = 0; i < n; ++i) appendUtf8(out, cells[i]);
  return out;
}

std::string spectrumSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < kFullStripWidth) return spectrumSoundSmallArt(n, frame, s);

  RuneStrip cells(n, kQuietCell);
  cells[0] = kLeftEnd;
  cells[n - 1] = kRightEnd;
  const std::int64_t half = n / 2;
  const std::int64_t d = n % 2 == 0 ? 1 : 0;
  for (std::int64_t c = half - d; c <= half; ++c) cells[c] = kHeavyVertical;
  // The number of pairs that fit between divider and brackets. At n = 10 it is 3, so the pairs run
  // from cells 3 and 6 out to cells 1 and 8.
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
    const std::int64_t k = roundHalfAway((1 - std::clamp(s.Centroid, 0.0, 1.0)) * g);
    const double phase = 0.35 * signedOrganicNoise(kSpectrumSound, 1, f / 181) + 0.012 * f;
    const double spread = std::max(1.5, 0.08 * static_cast<double>(m));
    for (std::int64_t i = 1; i <= m; ++i) {
      // Position 1, next to the divider, shows band 31; position m shows band 0.
      const double band = interpolatedAudioBand(31 * (1 - static_cast<double>(i - 1) / g), s.Bands);
      const double wobble = std::sin(phase + 0.31 * static_cast<double>(i)) * 0.5 + 0.5;
      const double offset = static_cast<double>(i - k - 1) / spread;
      // The weights add up to 1, so inputs within 0..1 give a height within 0..1. With every input
      // silent the wobble adds at most 0.08, under the 0.16 needed for a line, so the strip rests
      // on quiet dots.
      const double v = std::clamp(
          0.75 * band + 0.1 * s.Level + 0.08 * wobble + 0.07 * s.Peak * std::exp(-(offset * offset)), 0.0, 1.0);
      setPair(i, v < 0.16   ? kQuietCell
                 : v < 0.3  ? kLightHorizontal
                 : v < 0.48 ? kHeavyHorizontal
                            : rampPick(glyphs.spectrumBars, v));
    }
    // Set after the loop, which would otherwise draw a bar over the marker.
    if (s.Peak >= 0.7) setPair(std::min(k + 1, m), kHeavyVertical);
    return cells.encode();
  }

  // Idle: a short highlight sweeps near the divider.
  const std::int64_t e = std::min<std::int64_t>(m - 1, 3);
  const double sweep = std::sin(2.2 * signedOrganicNoise(kSpectrumSound, 2, f / 167) + 0.025 * f +
                                std::numbers::pi * signedOrganicNoise(kSpectrumSound, 3, 0.29)) *
                           0.5 +
                       0.5;
  // With e = 3 and a sweep of 0.5, 1.5 rounds to l = 2: position 3 is heavy, 2 and 4 are light,
  // and the rest keep the quiet dot.
  const std::int64_t l = roundHalfAway(static_cast<double>(e) * sweep);
  for (std::int64_t i = 1; i <= m; ++i) {
    if (i == l + 1) {
      setPair(i, kHeavyHorizontal);
    } else if (std::abs(i - l - 1) <= 1) {
      setPair(i, kLightHorizontal);
    }
  }
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily spectrum{"spectrum", spectrumArt, spectrumSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
