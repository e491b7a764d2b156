// SPDX-License-Identifier: MIT
// constellation's plain strip, deciding from bounds where it can: the same glyphs as
// constellation.cpp's steps for a third of their work, which keeps the preview's refresh with
// music within its wake-up.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/bounds.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/constellation.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kConstellation = animationName("constellation");

constexpr char32_t kDot = U'\u00B7';     // ·
constexpr char32_t kBullet = U'\u2022';  // •
constexpr char32_t kHalo = U'\u2574';    // ╴

constexpr std::array<std::string_view, 5> kNarrowFrames{" ✦ ", "  ✧", "·  ", " ✶ ", "  ·"};
constexpr std::int64_t kFullStripWidth = 8;

// A flare's glow decides a glyph only above this (the halo); every higher threshold is above it.
constexpr double kFaintestFlare = 0.22;

// How visible the sky is at a column: sin(a) + sin(b), compared only with 0.08, −0.28 and 0.22.
// The quick sines answer where their sum clears every threshold by far more than their error; the
// C library's answer elsewhere. So the value may differ from std::sin's sum in its last bits, but
// every comparison a caller makes comes out the same.
double skyVisibility(double a, double b) {
  constexpr double kMargin = 1e-8;
  static_assert(kMargin >= 1000 * kQuickTrigError);
  std::array<double, 2> sines{a, b};
  quickSinInPlace(sines);
  const double quick = sines[0] + sines[1];
  const auto near = [quick](double threshold) { return std::abs(quick - threshold) < kMargin; };
  if (near(0.08) || near(-0.28) || near(0.22)) return std::sin(a) + std::sin(b);
  return quick;
}

}  // namespace

std::string constellationArtFast(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const ConstellationSky night(n, p);
  const double drift = night.drift;
  const double sky = night.sky;
  const OrganicEventList& events = night.events;
  const auto& flareCentres = night.flareCentres;
  // A flare whose glow at a column cannot exceed kFaintestFlare decides nothing there: the
  // flare is the largest glow, and a glow at or below that threshold passes none of its tests.
  // Envelope × exp(−offset²) stays below it once offset² exceeds log(envelope / kFaintestFlare)
  // (the margin covers rounding), so those columns skip the exp; a faint flare skips every one.
  std::array<double, OrganicEventList::kCapacity> flareReach{};
  for (std::size_t e = 0; e < events.size(); ++e) {
    flareReach[e] = events[e].Envelope > kFaintestFlare ? std::log(events[e].Envelope / kFaintestFlare) + 1e-6
                                                        : -std::numeric_limits<double>::infinity();
  }
  const GlyphSet& stars = glyphs.constellationStars;
  const AnimationStream starDraws = animationStream(kConstellation, 10);
  const ColumnNoise twinkles(kConstellation, 100, p / 6.5);

  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double star = animationRandom(starDraws, c);
    double flare = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      const double offset = (column - flareCentres[e]) / 6.5;
      if (offset * offset > flareReach[e]) continue;
      flare = std::max(flare, events[e].Envelope * std::exp(-(offset * offset)));
    }
    // Twinkle and visibility only matter to a column that can hold a star or lies in a bright
    // flare; the others (most of the sky) are a halo or empty whatever they are, so their draws
    // and sines are skipped without changing the picture. Visibility is worked out at its first
    // use, so a column the flare alone decides, or whose twinkle rules out every test that reads
    // it, takes no sine either.
    const bool starColumn = star > 0.82;
    const double twinkle = starColumn ? twinkles(c) : 0.0;
    double visibility = 0;
    bool visibilityKnown = false;
    const auto visible = [&] {
      if (!visibilityKnown) {
        visibility = skyVisibility(0.11 * (drift + column), sky + 0.037 * column - 0.041 * p);
        visibilityKnown = true;
      }
      return visibility;
    };
    char32_t glyph;
    if (flare > 0.72 || (starColumn && twinkle > 0.89 && visible() > 0.08)) {
      const double pick = animationRandom(kConstellation, 11, c);
      glyph = stars[static_cast<std::size_t>(saturatingFloor(pick * static_cast<double>(stars.size()))) % stars.size()];
    } else if ((star > 0.9 || flare > 0.46) && visible() > -0.28) {
      glyph = kBullet;
    } else if (starColumn && twinkle > 0.46 && visible() > 0.22) {
      glyph = kDot;
    } else if (c > 0 && c < n - 1 && flare > kFaintestFlare) {
      glyph = kHalo;
    } else {
      glyph = U' ';
    }
    out.put(glyph);
  }
  return std::move(out).finish();
}

}  // namespace quorvex
