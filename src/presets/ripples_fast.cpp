// SPDX-License-Identifier: MIT
// ripples' rings raised only near each ring: the same levels wherever they decide a glyph, for a
// fraction of raising every cell.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"
#include "presets/ripples.hpp"

namespace quorvex {
namespace {

// A level at or below this draws a space or a glint whatever its value, and an accent needs more
// (0.35): a glow that cannot rise above it decides no glyph.
constexpr double kFaintestLevel = 0.2;

}  // namespace

// Cells where the glow cannot exceed kFaintestLevel skip the exp: they would change no glyph,
// and most cells of a strip lie far from any ring.
void raiseNearTheRing(LevelStrip& levels, LevelStrip* accents, const PondRing& ring) {
  const double centre = ring.centre;
  const double radius = ring.radius;
  const double thickness = ring.thickness;
  const double weight = ring.weight;
  const double amplitude = ring.amplitude;
  const double peak = weight * amplitude;
  if (!(peak > kFaintestLevel)) return;  // also NaN, which a max would ignore anyway
  // exp(−x²) × peak ≤ kFaintestLevel once x² ≥ log(peak / kFaintestLevel); the margin covers rounding.
  const double reach = std::log(peak / kFaintestLevel) + 1e-6;
  const std::int64_t n = levels.size();
  const auto raiseColumns = [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t j = std::max<std::int64_t>(first, 0); j <= std::min(last, n - 1); ++j) {
      const double x = (std::abs(static_cast<double>(j) - centre) - radius) / thickness;
      if (x * x > reach) continue;
      const double glow = weight * std::exp(-(x * x)) * amplitude;
      levels[j] = std::max(levels[j], glow);
      if (accents != nullptr) (*accents)[j] = std::max((*accents)[j], glow);
    }
  };
  // The test above keeps only columns whose distance from the centre lies within
  // |thickness| × √reach of the radius: a span either side of the centre, or one across it while
  // the ring is small. A ring is a few columns wide on a strip of up to hundreds, so only those
  // spans are visited; each is widened by a column and a relative hair, so that rounding in its
  // bounds never leaves out a column the test keeps.
  const double band = std::abs(thickness) * std::sqrt(reach) + 1 + 1e-9 * (std::abs(centre) + std::abs(radius));
  if (!std::isfinite(centre) || !std::isfinite(radius) || !std::isfinite(band)) {
    raiseColumns(0, n - 1);
    return;
  }
  const auto below = [n](double at) { return saturatingFloor(std::clamp(at, -1.0, static_cast<double>(n))); };
  const auto above = [&](double at) { return below(at) + 1; };
  const double inner = radius - band;
  const double outer = radius + band;
  if (inner <= 0) {
    raiseColumns(below(centre - outer), above(centre + outer));
  } else {
    // Where the two spans touch, a column is raised twice to the same glow: no change.
    raiseColumns(below(centre - outer), above(centre - inner));
    raiseColumns(below(centre + inner), above(centre + outer));
  }
}

}  // namespace quorvex
