// SPDX-License-Identifier: MIT
#include "presets/constellation.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/families.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

// Draws a one-row night sky and lets sound disturb it. The plain picture is worked out afresh for
// each phase from seeded noise: star columns twinkle under two slow visibility waves, while timed
// flares light the columns around them. ConstellationSky holds what all columns share, and a
// single pass then picks one glyph per column. The sound steps rewrite that finished picture in
// place and react to the glyphs already there, so their order shapes the result.
constexpr AnimationName kConstellation = animationName("constellation");
constexpr AnimationName kConstellationSound = animationName("constellation_sound");
constexpr AnimationName kConstellationSoundBeat = animationName("constellation_sound_beat");

constexpr char32_t kSpace = U' ';
constexpr char32_t kDot = U'\u00B7';       // ·
constexpr char32_t kBigDot = U'\u25CF';    // ●
constexpr char32_t kStar = U'\u2726';      // ✦
constexpr char32_t kOpenStar = U'\u2727';  // ✧
constexpr char32_t kSixStar = U'\u2736';   // ✶
constexpr char32_t kTrail = U'\u2500';     // ─
constexpr char32_t kTrailEnd = U'\u2574';  // ╴

constexpr std::chrono::nanoseconds kSupernovaLife = std::chrono::milliseconds(1200);

// constellation_fast.cpp has its own copy of these frames and of kFullStripWidth; change both
// together, or the two paths differ below eight columns.
constexpr std::array<std::string_view, 5> kNarrowFrames{" ✦ ", "  ✧", "·  ", " ✶ ", "  ·"};

constexpr char32_t kBullet = U'\u2022';  // •
constexpr char32_t kHalo = U'\u2574';    // ╴

constexpr std::int64_t kFullStripWidth = 8;

}  // namespace

ConstellationSky::ConstellationSky(std::int64_t n, double phase)
    : drift(static_cast<double>(n) * signedOrganicNoise(kConstellation, 1, phase / 68) * 0.1),
      sky(signedOrganicNoise(kConstellation, 3, phase / 81)),
      events(organicEvents(kConstellation, 2, phase, 47, 16, 31)) {
  // Where each flare is centred does not depend on the column.
  for (std::size_t e = 0; e < events.size(); ++e) {
    flareCentres[e] = eventRandom(kConstellation, 2, 3, events[e].Index) * static_cast<double>(n - 1);
  }
}

// The fast path in constellation_fast.cpp keeps the preview's refresh with music within its
// wake-up; the tests hold the two to the same glyphs.
std::string constellationArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const ConstellationSky night(n, p);
  const double drift = night.drift;
  const double sky = night.sky;
  const OrganicEventList& events = night.events;
  const auto& flareCentres = night.flareCentres;
  const GlyphSet& stars = glyphs.constellationStars;
  const AnimationStream starDraws = animationStream(kConstellation, 10);

  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double star = animationRandom(starDraws, c);
    const double twinkle = organicNoise(kConstellation, static_cast<std::uint64_t>(100 + c), p / 6.5);
    // Two waves of different length are added, so the sum lies between -2 and 2 and its clear and
    // dark regions shift against each other as the phase advances.
    const double visible = std::sin(0.11 * (drift + column)) + std::sin(sky + 0.037 * column - 0.041 * p);
    double flare = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      const double offset = (column - flareCentres[e]) / 6.5;
      // The strongest flare wins rather than the sum. At envelope 1 the glow passes 0.72 up to 3
      // columns from the centre, 0.46 up to 5 and 0.22 up to 7.
      flare = std::max(flare, events[e].Envelope * std::exp(-(offset * offset)));
    }
    char32_t glyph;
    // The tests run from brightest to faintest and the first match decides. A flare above 0.72
    // shows a star even where the visibility waves are dark.
    if ((star > 0.82 && twinkle > 0.89 && visible > 0.08) || flare > 0.72) {
      const double pick = animationRandom(kConstellation, 11, c);
      // The remainder keeps the index in range should the scaled draw reach the set's size; the
      // set must not be empty.
      glyph = stars[static_cast<std::size_t>(saturatingFloor(pick * static_cast<double>(stars.size()))) % stars.size()];
    } else if ((star > 0.9 || flare > 0.46) && visible > -0.28) {
      glyph = kBullet;
    } else if (star > 0.82 && twinkle > 0.46 && visible > 0.22) {
      glyph = kDot;
    } else if (c > 0 && c < n - 1 && flare > 0.22) {
      glyph = kHalo;
    } else {
      glyph = U' ';
    }
    out.put(glyph);
  }
  return std::move(out).finish();
}

namespace {

// Brightens each column by the band above it. A lit cell may also be lowered: a star whose glow is
// between 0.42 and 0.68 becomes a bullet.
void addStarLight(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const AnimationStream kindle = animationStream(kConstellationSound, 10);
  for (std::int64_t i = 0; i < n; ++i) {
    // Column 0 reads band 0 and the last column band 31; the lower limit of 1 avoids dividing by
    // zero on a one-column strip.
    const double b = interpolatedAudioBand(
        static_cast<double>(i) / static_cast<double>(std::max<std::int64_t>(n - 1, 1)) * 31, s.Bands);
    const double v =
        organicNoise(kConstellationSound, static_cast<std::uint64_t>(100 + i), static_cast<double>(frame) / 7.5);
    // With v 0.5, band 0.5 and level 0.6 this gives 0.9 * 0.5 + 0.06 = 0.51: a lit cell becomes a
    // bullet, and an empty one needs r above 0.94 to open a star.
    const double glow = std::min(1.0, (0.76 + 0.28 * v) * b + 0.1 * s.Level);
    // Only the same few columns (about 14 in 100) can ever kindle new stars in one run.
    const double r = animationRandom(kindle, i);
    char32_t& cell = cells[i];
    if (cell != kSpace) {
      if (glow > 0.68) {
        cell = kStar;
      } else if (glow > 0.42) {
        cell = kBullet;
      }
    } else if (r > 0.94 && glow > 0.48) {
      cell = kOpenStar;
    } else if (r > 0.86 && glow > 0.3) {
      cell = kDot;
    }
  }
}

// The steps of a sound frame, in the order the renderer applies them to the strip.
void addConstellationSoundPointPulse(RuneStrip& cells, std::int64_t frame, double pulse) {
  // Without this return a zero pulse would still light empty cells whose noise exceeds 0.94.
  if (pulse <= 0) return;
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    const double v =
        organicNoise(kConstellationSoundBeat, static_cast<std::uint64_t>(100 + i), static_cast<double>(frame) / 24);
    char32_t& cell = cells[i];
    // The halo glyph is in neither group, so a beat leaves it as it is.
    const bool faint = cell == kDot || cell == kOpenStar;
    const bool star = faint || cell == kBullet || cell == kStar || cell == kSixStar;
    if (star && pulse > 0.68 && v > 0.28) {
      cell = kBigDot;
    } else if (faint && pulse > 0.3 && v > 0.42) {
      cell = kBullet;
    } else if (cell == kSpace && v > 0.94 - 0.18 * pulse) {
      cell = pulse > 0.68 ? kBigDot : kBullet;
    }
  }
}

// A burst around the newest strong general onset that shrinks as it ages. It overwrites whatever
// it covers, stars included.
void addConstellationSupernova(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const auto onset = newestSoundOnset(s, AudioRegion::general);
  if (!onset || onset->Strength < 0.7 || onset->Age < std::chrono::nanoseconds::zero() ||
      onset->Age >= kSupernovaLife || n <= 0) {
    return;
  }
  const double age = static_cast<double>(onset->Age.count()) / static_cast<double>(kSupernovaLife.count());
  // The centre stays within 12 to 88 percent of the strip: with 41 columns, position -1 gives
  // column 5 and position 1 gives column 35.
  const std::int64_t centre =
      roundHalfAway((0.38 * std::clamp(onset->Position, -1.0, 1.0) + 0.5) * static_cast<double>(n - 1));
  // A strength from outside may be huge or infinite: a radius past the strip's width already
  // covers every column, so it is capped there, and the offsets are clipped to the strip.
  const std::int64_t reach = roundHalfAwayWithin((1 - age) * onset->Strength * 2, n) + 1;
  // At strength 1 the reach is 3 columns at age 0, 2 at half life and 1 near the end. Both limits
  // are cut to the strip, so the write needs no check of its own.
  for (std::int64_t k = std::max(-reach, -centre); k <= std::min(reach, n - 1 - centre); ++k) {
    cells[centre + k] = k == 0 ? kStar : (k == 1 || k == -1) ? kOpenStar : kDot;
  }
}

void addConstellationShootingStar(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  if (s.SpectralFlux < 0.24 || n < 5) return;
  const double nn = static_cast<double>(n);
  // Adding 100 strip widths does not change the remainder. On 40 columns, frame 250 gives 45 and
  // so column 5.
  const std::int64_t head = saturatingFloor(euclideanRemainder(0.18 * static_cast<double>(frame) + 100 * nn, nn));
  const std::int64_t direction = s.Balance < 0 ? -1 : 1;
  constexpr char32_t kTail[] = {kOpenStar, kTrail, kTrailEnd};
  for (std::int64_t j = 0; j < 3; ++j) {
    const std::int64_t column = head - direction * j;
    // Tail cells past an edge are dropped, not wrapped to the other side.
    if (column >= 0 && column < n) cells[column] = kTail[j];
  }
}

void constellationPlainCells(RuneStrip& cells, std::int64_t phase) {
  fillFitted(cells, constellationArtFast(cells.size(), phase));
}

// Expects the plain picture in the cells. The pulse reads glyphs that the star light may just have
// changed; the supernova and the shooting star write without looking, so they come last and stay
// on top.
std::string constellationSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  addStarLight(cells, frame, s);
  addConstellationSoundPointPulse(cells, frame, soundBeatPulse(s));
  addConstellationSupernova(cells, s);
  addConstellationShootingStar(cells, frame, s);
  return cells.encode();
}

}  // namespace

namespace families {
// The plain picture comes from the fast path, both alone and under the sound steps, so any change
// to constellationArt's thresholds or streams must be repeated there.
const PresetFamily constellation{
    .name = "constellation",
    .plain = constellationArtFast,
    .sound = soundOverOwnPlainStrip<constellationArtFast, constellationPlainCells, constellationSoundOverPlain>,
    .narrowFrames = kNarrowFrames,
    .plainCells = constellationPlainCells,
    .soundOverPlain = constellationSoundOverPlain};
}  // namespace families

}  // namespace quorvex
