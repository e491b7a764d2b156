// SPDX-License-Identifier: MIT
#include "presets/ribbon.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/families.hpp"
#include "presets/sound_spans.hpp"

namespace quorvex {
namespace {

// Draws a shaded band that twists as it runs along the strip, and recolours it to sound. The
// RibbonFrame built for a phase holds what does not vary by column; drawRibbon then takes each
// column's glyph from the sine of its twist angle and passes it through glinted. The sound form
// works on cells that already hold such a strip, shifting shades and adding sparks before encoding
// them. The family's entries draw through drawRibbonFast, which must give the same glyphs as
// drawRibbon, so their formulas have to change together.
constexpr AnimationName kRibbon = animationName("ribbon");

constexpr std::array<std::string_view, 5> kNarrowFrames{"░▒▓", "▒▓█", "▓█▓", "█▓▒", "▓▒░"};

constexpr std::int64_t kFullStripWidth = 8;

constexpr char32_t kSpark = U'\u2726';  // ✦
constexpr char32_t kGlint = U'\u2588';  // █

constexpr std::uint64_t kGlintSalt = 4;  // glint positions: stream 3 + 4 × 0x9e3779b9
constexpr std::chrono::nanoseconds kPulseLife = std::chrono::milliseconds(680);

}  // namespace

RibbonFrame::RibbonFrame(std::int64_t n, double phase)
    : h(0.068 * phase + 1.35 * signedOrganicNoise(kRibbon, 1, phase / 67)),
      k(0.105 + 0.055 * organicNoise(kRibbon, 2, phase / 91)),
      w(signedOrganicNoise(kRibbon, 4, phase / 79)),
      events(organicEvents(kRibbon, 3, phase, 43, 16, 28)) {
  for (std::size_t e = 0; e < events.size(); ++e) {
    glintCentres[e] = static_cast<double>(n - 1) * eventRandom(kRibbon, 3, kGlintSalt, events[e].Index);
  }
}

char32_t RibbonFrame::glinted(double column, char32_t glyph) const {
  // A later event's glint overrides an earlier one's.
  for (std::size_t e = 0; e < events.size(); ++e) {
    // Centres are fractional, so columns around one differ in distance: with a centre at 10.2 and
    // an envelope of 0.6, column 10 gets the spark and 8, 9, 11 and 12 the block. At an envelope
    // of 0.4 column 10 falls through to the block too.
    const double r = std::abs(column - glintCentres[e]);
    if (r < 0.7 && events[e].Envelope > 0.48) {
      glyph = kSpark;
    } else if (r < 2.4 && events[e].Envelope > 0.34) {
      glyph = kGlint;
    }
  }
  return glyph;
}

void drawRibbon(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double p = static_cast<double>(phase);
  const RibbonFrame ribbon(n, p);
  const double h = ribbon.h;
  const double k = ribbon.k;
  const double w = ribbon.w;
  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double l = k * column;
    // Streams 10 to 18 take turns by column, so neighbours shimmer separately.
    const double g =
        h + l + 0.55 * signedOrganicNoise(kRibbon, static_cast<std::uint64_t>(10 + c % 9), 0.012 * column + p / 83);
    const double twist = std::sin(g);
    // The first bracket spans 0 to 2.84 and the last term 0 to 0.2, so the level stays within 0.08
    // to 0.94.
    const double level = 0.08 + (0.42 * std::sin(0.47 * l - 0.61 * h) + twist + 1.42) * 0.66 / 2.84 +
                         (1 + std::sin(1.83 * l - 0.41 * h + 0.8 * w)) * 0.2 * 0.5;
    char32_t glyph;
    if (std::abs(twist) < 0.105) {
      // The sine is near 0 at both crossings of a turn; the cosine tells them apart, left at g = 0
      // and right at g = π.
      glyph = std::cos(g) >= 0 ? kRibbonFacingLeft : kRibbonFacingRight;
    } else if (std::abs(twist) < 0.2) {
      glyph = kRibbonEdgeOn;
    } else {
      glyph = rampPick(kRibbonShades, level);
    }
    cells[c] = ribbon.glinted(column, glyph);
  }
}

std::string ribbonArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kFullStripWidth, kNarrowFrames, drawRibbon);
}

std::string ribbonArtFast(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kFullStripWidth, kNarrowFrames, drawRibbonFast);
}

namespace {

void ribbonPlainCells(RuneStrip& cells, std::int64_t phase) {
  drawPlainStrip(cells, phase, kFullStripWidth, kNarrowFrames, drawRibbonFast);
}

// 0..1: the newest general onset's strength, easing to 0 over 680 ms.
double ribbonSoundPulse(const AudioSnapshot& s) {
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::general);
  // The cutoff falls where the easing reaches 0, so the pulse ends without a jump.
  if (!onset || onset->Age < std::chrono::nanoseconds::zero() || onset->Age >= kPulseLife) return 0;
  return (1 - smoothstep(ageFraction(onset->Age, kPulseLife))) * onset->Strength;
}

std::string ribbonSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const double pulse = ribbonSoundPulse(s);
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const double f = static_cast<double>(frame);
  const std::int64_t sparkEvery = soundSpacing(19, 7 * s.Treble, 9);
  for (std::int64_t i = 0; i < n; ++i) {
    char32_t& cell = cells[i];
    const auto* const shade = std::find(kRibbonShades.begin(), kRibbonShades.end(), cell);
    // Half discs, edge-on cells and sparks are not shades and keep their glyph here; a glint's
    // block is also the darkest shade, so it is shifted like the band.
    if (shade != kRibbonShades.end()) {
      const double column = static_cast<double>(i);
      const double w = 0.5 + 0.5 * std::sin(0.21 * column - 0.052 * f);
      const double b =
          interpolatedAudioBand(column / static_cast<double>(std::max<std::int64_t>(n - 1, 1)) * 31, s.Bands);
      // However loud the meter claims to be, the shade moves at most across the whole ramp.
      const std::int64_t step =
          roundHalfAwayWithin(2.6 * (0.55 * b + 0.25 * s.Bass + 0.2 * mid + (0.18 + 0.68 * w) * pulse - 0.38), 4);
      const std::int64_t shaded = std::clamp<std::int64_t>(shade - kRibbonShades.begin() + step, 0, 4);
      // The shade inverts on the crest of a strong beat.
      cell = kRibbonShades[static_cast<std::size_t>(w * pulse > 0.62 ? 4 - shaded : shaded)];
    }
    // Sparks come last and may replace any glyph. The frame term moves them left: beat sparks sit
    // at columns 0 and 23 at frame 0, and at 22 and 45 from frame 11.
    const bool trebleSpark = s.Treble > 0.46 && (i + frame / 7) % sparkEvery == 0;
    const bool beatSpark = pulse > 0.66 && (i + frame / 11) % 23 == 0;
    if (trebleSpark || beatSpark) cell = kSpark;
  }
  return cells.encode();
}

}  // namespace

namespace families {
// The enclosures (ribbon_fast.cpp) draw the plain strip for 1.7× less; the preview's refresh needs it.
const PresetFamily ribbon{.name = "ribbon",
                          .plain = ribbonArtFast,
                          .sound = soundOverOwnPlainStrip<ribbonArtFast, ribbonPlainCells, ribbonSoundOverPlain>,
                          .narrowFrames = kNarrowFrames,
                          .plainCells = ribbonPlainCells,
                          .soundOverPlain = ribbonSoundOverPlain};
}  // namespace families

}  // namespace quorvex
