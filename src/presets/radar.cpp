#include "presets/radar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kRadar = animationName("radar");

constexpr std::array<std::string_view, 6> kNarrowFrames{"╶◜╴", "─◠─", "╶◝╴", "╶◞╴", "─◡─", "╶◟╴"};

constexpr char32_t kBlip = U'\u25C6';
constexpr char32_t kGridMark = U'\u254B';
constexpr char32_t kDoubleHorizontal = U'\u2550';
constexpr char32_t kLightHorizontal = U'\u2500';
constexpr char32_t kDashedHorizontal = U'\u2504';
constexpr char32_t kBullet = U'\u2022';
constexpr char32_t kMiddleDot = U'\u00B7';
constexpr char32_t kHalo = U'\u2574';

constexpr std::int64_t kFullStripWidth = 8;

}  // namespace

double radarHeadPosition(std::int64_t n, std::int64_t phase) {
  if (n <= 0) return 0;
  const double width = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  // Euclidean so that the head stays on the circle even if the sum ever went below zero.
  return euclideanRemainder(signedOrganicNoise(kRadar, 1, p / 54) * 7 + 1.05 * p + 100 * width, width);
}

namespace {

std::string radarArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double w = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  const double echoA = euclideanRemainder(0.57 * w + 11 * signedOrganicNoise(kRadar, 2, p / 71) + 0.48 * p + 100 * w, w);
  // The second echo runs backwards, so after some hours its dividend turns negative: the
  // Euclidean remainder keeps it on the strip where a plain one would push it off.
  const double echoB = euclideanRemainder(w - 1 - (9 * signedOrganicNoise(kRadar, 3, p / 93) + 0.36 * p) + 100 * w, w);
  const double head = radarHeadPosition(n, phase);

  std::array<double, OrganicEventList::kCapacity> blips{};
  std::size_t blipCount = 0;
  for (const organicEvent& event : organicEvents(kRadar, 4, p, 29, 18, 34)) {
    if (event.Envelope > 0.42) blips[blipCount++] = eventRandom(kRadar, 4, 2, event.Index) * w;
  }
  const GlyphSet& sweep = glyphs.radarSweep;
  std::int64_t sweepStep = (phase / 3) % static_cast<std::int64_t>(sweep.size());
  if (sweepStep < 0) sweepStep += static_cast<std::int64_t>(sweep.size());
  const char32_t headGlyph = sweep[static_cast<std::size_t>(sweepStep)];

  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double toHead = wrappedDistance(column, head, w);
    const double a = std::max(0.0, 1 - toHead / 6);
    const double b = std::max(0.0, 1 - wrappedDistance(column, echoA, w) / 9);
    const double e = std::max(0.0, 1 - wrappedDistance(column, echoB, w) / 13);
    const double g = std::max({a, 0.64 * b, 0.42 * e});
    const bool blip = std::any_of(blips.begin(), blips.begin() + static_cast<std::ptrdiff_t>(blipCount),
                                  [&](double at) { return wrappedDistance(column, at, w) < 0.65; });
    char32_t glyph;
    if (blip) {
      glyph = kBlip;
    } else if (toHead < 0.55) {
      glyph = headGlyph;
    } else if (c % 11 == 0) {
      glyph = kGridMark;
    } else if (g > 0.72) {
      glyph = rampPick(glyphs.radarLevels, g);
    } else if (g > 0.38) {
      glyph = kDoubleHorizontal;
    } else {
      // The baseline ripple shows only where nothing brighter is: its sine is taken only there.
      const double ripple = std::sin(0.29 * column - 0.1 * p);
      glyph = ripple > 0.72 ? kLightHorizontal : ripple > 0.35 ? kDashedHorizontal : U' ';
    }
    out.put(glyph);
  }
  return std::move(out).finish();
}

}  // namespace

namespace families {
const PresetFamily radar{"radar", radarArt, nullptr, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
