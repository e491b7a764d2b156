// SPDX-License-Identifier: MIT
#include "presets/ripples.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

// Paints a pond as one brightness level per cell, which rings raise and a fixed set of thresholds
// then turns into glyphs. The plain form takes its rings from timed random events; the sound form
// lays those same drops first, then adds a ring for each live onset and tracks the sound rings in
// a second strip of accents. How a ring is raised is a template parameter, so the every-cell and
// near-the-ring routes share all the rest. Rings must all be raised before the glyphs are chosen,
// and accents are drawn over the glyphs last.
constexpr AnimationName kRipples = animationName("ripples");
constexpr AnimationName kRipplesSoundCentre = animationName("ripples_sound_center");
constexpr std::uint64_t kGolden = 0x9e3779b9;

constexpr std::array<std::string_view, 4> kNarrowFrames{" · ", "╴●╶", "─ ·", "   "};

constexpr char32_t kCrest = U'\u25CF';         // ●
constexpr char32_t kDoubleRing = U'\u2550';    // ═
constexpr char32_t kRing = U'\u2500';          // ─
constexpr char32_t kLeftEdge = U'\u2574';      // ╴
constexpr char32_t kRightEdge = U'\u2576';     // ╶
constexpr char32_t kGlint = U'\u00B7';         // ·
constexpr char32_t kStrongAccent = U'\u25C9';  // ◉
constexpr char32_t kAccent = U'\u25CE';        // ◎

// Drops on the pond: rings spreading from random centres, each with a brief splash as it lands.
template <RaiseRing raise>
void ripplesBaseLevels(LevelStrip& levels, std::int64_t phase) {
  const std::int64_t n = levels.size();
  const double p = static_cast<double>(phase);
  for (const OrganicEventList& events :
       {organicEvents(kRipples, 1, p, 24, 26, 42), organicEvents(kRipples, 2, p, 39, 30, 52)}) {
    for (const OrganicEvent& event : events) {
      // The three draws are keyed by the event's index and not by the phase, so a drop keeps its
      // centre, reach and thickness from frame to frame while Progress and Envelope animate it.
      const double a = animationRandom(kRipples, kGolden + 5, event.Index);
      const double b = animationRandom(kRipples, 2 * kGolden + 5, event.Index);
      const double w = animationRandom(kRipples, 3 * kGolden + 5, event.Index);
      const double centre = static_cast<double>(n - 1) * a;
      // With n = 100, b = 0.5 and Progress 0.5 the radius is 100 × 0.68 × 0.5 × 0.72, about 24.5
      // cells.
      const double radius = static_cast<double>(n) * (0.42 + 0.52 * b) * event.Progress * 0.72;
      const double thickness = 1.1 + 1.9 * w;
      raise(levels, nullptr, {centre, radius, thickness, event.Envelope, 1});
      // The splash of the drop.
      if (event.Progress < 0.12) raise(levels, nullptr, {centre, 0, 2.2, 1 - event.Progress / 0.12, 1});
    }
  }
}

// The thresholds are strict, so a level of exactly 0.88 still draws the double ring. The lowest
// one, 0.2, is repeated as kFaintestLevel in ripples_fast.cpp: the fast route drops glows up to
// that value, so lowering it here alone would make the two routes draw different strips.
void ripplesLevelsArt(RuneStrip& cells, const LevelStrip& levels, std::int64_t phase) {
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    const double x = levels[i];
    char32_t glyph;
    if (x > 0.88) {
      glyph = kCrest;
    } else if (x > 0.68) {
      glyph = kDoubleRing;
    } else if (x > 0.43) {
      glyph = kRing;
    } else if (x > 0.2) {
      glyph = i % 2 == 0 ? kLeftEdge : kRightEdge;
    } else {
      // The glint ignores the level, which is why glows of 0.2 or less may be skipped without
      // changing the picture.
      const double glint = organicNoise(kRipples, static_cast<std::uint64_t>(100 + i), static_cast<double>(phase) / 19);
      glyph = glint > 0.975 ? kGlint : U' ';
    }
    cells[i] = glyph;
  }
}

template <RaiseRing raise>
void drawRipplesStrip(RuneStrip& cells, std::int64_t phase) {
  LevelStrip levels(cells.size());
  ripplesBaseLevels<raise>(levels, phase);
  ripplesLevelsArt(cells, levels, phase);
}

}  // namespace

std::string ripplesArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kDrawnStripFullWidth, kNarrowFrames, drawRipplesStrip<raiseEveryCell>);
}

std::string ripplesArtFast(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kDrawnStripFullWidth, kNarrowFrames, drawRipplesStrip<raiseNearTheRing>);
}

// The glow peaks where a cell's distance from the centre equals the radius. With centre 10, radius
// 4 and thickness 2, cell 14 gets the full weight × amplitude, cell 16 about 0.37 of it and cell
// 10 about 0.02.
void raiseEveryCell(LevelStrip& levels, LevelStrip* accents, const PondRing& ring) {
  for (std::int64_t j = 0; j < levels.size(); ++j) {
    const double x = (std::abs(static_cast<double>(j) - ring.centre) - ring.radius) / ring.thickness;
    const double glow = ring.weight * std::exp(-(x * x)) * ring.amplitude;
    // Taking the maximum instead of a sum keeps crossing rings from adding up to a brighter glyph.
    // The old level must stay the first argument: std::max then returns it when the glow is NaN.
    levels[j] = std::max(levels[j], glow);
    if (accents != nullptr) (*accents)[j] = std::max((*accents)[j], glow);
  }
}

namespace {

// Speed is the share of the strip's width that the radius covers over a whole life.
struct RippleShape {
  std::chrono::nanoseconds life;
  double widthFactor;
  double speed;
};

// Bass rings are wide, slow and long-lived; high rings narrow and short. An onset of a region
// the meter does not make has no ring.
std::optional<RippleShape> rippleShape(AudioRegion region) {
  using std::chrono::milliseconds;
  switch (region) {
    case AudioRegion::bass:
      return RippleShape{milliseconds(2100), 3.2, 0.34};
    case AudioRegion::high:
      return RippleShape{milliseconds(1200), 1.05, 0.58};
    case AudioRegion::general:
      return RippleShape{milliseconds(1550), 1.8, 0.58};
  }
  return std::nullopt;
}

struct SoundRipple {
  bool active = false;
  double centre = 0;
  double radius = 0;
  double width = 0;
  double amplitude = 0;
};

// Works out where an onset's ring stands at its present age. The inactive default is returned for
// an empty strip, a region without a shape, a negative age, or an age that has reached the ring's
// life.
SoundRipple soundRipple(std::int64_t n, const AudioOnset& onset) {
  const std::optional<RippleShape> shape = rippleShape(onset.Region);
  if (n <= 0 || !shape || onset.Age < std::chrono::nanoseconds::zero() || onset.Age >= shape->life) return {};
  const double p = ageFraction(onset.Age, shape->life);
  // Seeded by the onset's ID, so the ring keeps its centre as it ages.
  double c = 0.12 + 0.76 * eventRandom(kRipplesSoundCentre, 1, 1, static_cast<std::int64_t>(onset.ID));
  // Shifted toward the side of the stereo field the sound came from.
  const double q = stereoPosition(onset.Position);
  // Bass centres are squeezed toward the middle and shifted least, high ones shifted most: from c
  // = 0.5 with q = 1, bass lands at 0.55, general at 0.6 and high at 0.64.
  switch (onset.Region) {
    case AudioRegion::bass:
      c = 0.075 + 0.85 * c + 0.05 * q;
      break;
    case AudioRegion::high:
      c = c + 0.14 * q;
      break;
    case AudioRegion::general:
      c = c + 0.1 * q;
      break;
  }
  c = std::clamp(c, 0.06, 0.94);
  SoundRipple ripple;
  ripple.active = true;
  ripple.centre = static_cast<double>(std::max<std::int64_t>(n - 1, 0)) * c;
  ripple.radius = shape->speed * p * static_cast<double>(n);
  ripple.width = (0.55 * onset.Strength + 0.65) * shape->widthFactor;
  // The fade reaches zero just as the life runs out, so a ring does not vanish abruptly.
  ripple.amplitude = (1 - smoothstep(p)) * onset.Strength;
  return ripple;
}

template <RaiseRing raise>
std::string ripplesSoundArtWith(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  // Too narrow for a ring: the plain drops, whatever plays.
  if (n < kDrawnStripFullWidth || !s.Active) {
    return fitArt(plainStrip(n, frame, kDrawnStripFullWidth, kNarrowFrames, drawRipplesStrip<raise>), n);
  }

  LevelStrip levels(n);
  // The plain drops go into the levels only, so accents mark nothing but sound.
  ripplesBaseLevels<raise>(levels, frame);
  LevelStrip accents(n);
  for (const AudioOnset& onset : newestTwoOnsets(s)) {
    const SoundRipple ripple = soundRipple(n, onset);
    if (!ripple.active) continue;
    raise(levels, &accents, {ripple.centre, ripple.radius, ripple.width, 1, ripple.amplitude});
    // While the ring is young, the stone's splash at the centre.
    if (ripple.radius < 0.8 * ripple.width) {
      // The splash weakens linearly as the ring grows: at width 3 it has half its weight at radius
      // 1.2 and is gone at 2.4.
      raise(
          levels, &accents,
          {ripple.centre, 0, std::max(1.0, ripple.width), 1 - ripple.radius / (0.8 * ripple.width), ripple.amplitude});
    }
  }
  RuneStrip cells(n);
  ripplesLevelsArt(cells, levels, frame);
  for (std::int64_t j = 0; j < n; ++j) {
    // Accents replace whatever glyph the level chose; at 0.35 or less that glyph stays. This limit
    // has to remain above the fast route's 0.2 cut-off, or accents would go missing there.
    if (accents[j] > 0.68) {
      cells[j] = kStrongAccent;
    } else if (accents[j] > 0.35) {
      cells[j] = kAccent;
    }
  }
  return cells.encode();
}

}  // namespace

std::string ripplesSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return ripplesSoundArtWith<raiseEveryCell>(width, frame, s);
}

std::string ripplesSoundArtFast(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return ripplesSoundArtWith<raiseNearTheRing>(width, frame, s);
}

namespace families {
// Raising only the cells near each ring (ripples_fast.cpp) costs a fifth of raising every cell;
// the preview's refresh needs it.
const PresetFamily ripples{"ripples", ripplesArtFast, ripplesSoundArtFast, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
