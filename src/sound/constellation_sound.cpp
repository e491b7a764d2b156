/*
 * Draws one row of star art that reacts to a sound snapshot, or the plain art while the snapshot
 * is inactive. The plain art is decoded into a strip of code points, which four steps then edit in
 * place: spectrum light, beat pulse, supernova and shooting star. The first two decide by the
 * glyph already in a cell, while the last two overwrite cells whatever they hold, so the order
 * settles what stays visible.
 */
#include "sound/constellation_sound.hpp"

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "engine/timebase.hpp"
#include "presets/radar_constellation.hpp"

#include <algorithm>
#include <cmath>

namespace quorvex {

namespace {

constexpr AnimationName kConstellationSound = animationName("constellation_sound");
// The pulse has a name of its own because both loops number their noise i + 100; under one name a
// column's glow and its swelling would draw on the same noise.
constexpr AnimationName kConstellationSoundBeat = animationName("constellation_sound_beat");

constexpr char32_t kSpace = U' ';
constexpr char32_t kDot = U'\u00B7';           // ·
constexpr char32_t kBullet = U'\u2022';        // •
constexpr char32_t kBigDot = U'\u25CF';        // ●
constexpr char32_t kStar = U'\u2726';          // ✦
constexpr char32_t kOpenStar = U'\u2727';      // ✧
constexpr char32_t kSixStar = U'\u2736';       // ✶
constexpr char32_t kTrail = U'\u2500';         // ─
constexpr char32_t kTrailEnd = U'\u2574';      // ╴

constexpr std::chrono::nanoseconds kSupernovaLife = std::chrono::milliseconds(1200);

std::int64_t rounded(double x) { return saturatingFloor(std::round(x)); }

// The code points of `text` in `cells`, cut or padded with spaces to the strip's width.
void fillFitted(RuneStrip& cells, std::string_view text) {
  std::size_t pos = 0;
  for (std::int64_t c = 0; c < cells.size() && pos < text.size(); ++c) cells[c] = decodeUtf8At(text, pos);
}

void addStarLight(RuneStrip& cells, std::int64_t frame, const audioSnapshot& s) {
  const std::int64_t n = cells.size();
  // Maps the last column to band 31; the lower bound of 1 avoids a division by zero on a
  // one-column strip.
  const double columnsToBands = 31.0 / static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  const AnimationStream kindle = animationStream(kConstellationSound, 10);
  const double position = static_cast<double>(frame) / 7.5;
  for (std::int64_t i = 0; i < n; ++i) {
    char32_t& cell = cells[i];
    // A space can only kindle where the column's fixed draw is high (about 14 in 100 columns);
    // elsewhere its glow would decide nothing, so it is not worked out.
    const double r = cell == kSpace ? animationRandom(kindle, i) : 1;
    if (r <= 0.86) continue;
    const double b = interpolatedAudioBand(static_cast<double>(i) * columnsToBands, s.Bands);
    const double v = organicNoise(kConstellationSound, static_cast<std::uint64_t>(i + 100), position);
    // With v = 0.5, b = 0.6 and Level = 0.5 this gives 0.9 * 0.6 + 0.05 = 0.59: a star becomes a
    // bullet, a space with r = 0.95 an open star, and one with r = 0.9 a dot.
    const double glow = std::min(1.0, (0.76 + 0.28 * v) * b + 0.1 * s.Level);
    if (cell != kSpace) {
      if (glow > 0.68) {
        cell = kStar;
      } else if (glow > 0.42) {
        cell = kBullet;
      }
    } else if (r > 0.94 && glow > 0.48) {
      cell = kOpenStar;
    } else if (glow > 0.3) {
      cell = kDot;
    }
  }
}

}  // namespace

void addConstellationSoundPointPulse(RuneStrip& cells, std::int64_t frame, double pulse) {
  if (pulse <= 0) return;
  const double position = static_cast<double>(frame) / 24;
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    char32_t& cell = cells[i];
    const bool faint = cell == kDot || cell == kOpenStar;
    const bool star = faint || cell == kBullet || cell == kStar || cell == kSixStar;
    // Skip the noise where no rule can fire for this cell at this pulse.
    const bool canChange = cell == kSpace || (faint && pulse > 0.3) || (star && pulse > 0.68);
    if (!canChange) continue;
    const double v = organicNoise(kConstellationSoundBeat, static_cast<std::uint64_t>(i + 100), position);
    // Faint cells count as stars too, so above 0.68 this rule takes them first, and the bullet
    // rule below matters only for pulses between 0.3 and 0.68.
    if (star && pulse > 0.68 && v > 0.28) {
      cell = kBigDot;
    } else if (faint && pulse > 0.3 && v > 0.42) {
      cell = kBullet;
    } else if (cell == kSpace && v > 0.94 - 0.18 * pulse) {
      cell = pulse > 0.68 ? kBigDot : kBullet;
    }
  }
}

void addConstellationSupernova(RuneStrip& cells, const audioSnapshot& s) {
  const std::int64_t n = cells.size();
  const auto onset = newestSoundOnset(s, audioRegion::audioRegionGeneral);
  if (!onset || onset->Strength < 0.7 || onset->Age < std::chrono::nanoseconds::zero() ||
      onset->Age >= kSupernovaLife || n <= 0) {
    return;
  }
  const double age = static_cast<double>(onset->Age.count()) / static_cast<double>(kSupernovaLife.count());
  // Full left and full right land at 12% and 88% of the strip: columns 12 and 88 when n is 101.
  const std::int64_t centre = rounded((0.38 * std::clamp(onset->Position, -1.0, 1.0) + 0.5) * static_cast<double>(n - 1));
  // Shrinks with age: at strength 1 it is 2 at the onset, 1 at half life and 0 near the end, when
  // only the star and its two neighbours remain.
  const std::int64_t radius = rounded((1 - age) * onset->Strength * 2);
  for (std::int64_t k = -(radius + 1); k <= radius + 1; ++k) {
    const std::int64_t column = centre + k;
    if (column < 0 || column >= n) continue;
    cells[column] = k == 0 ? kStar : (k == 1 || k == -1) ? kOpenStar : kDot;
  }
}

void addConstellationShootingStar(RuneStrip& cells, std::int64_t frame, const audioSnapshot& s) {
  const std::int64_t n = cells.size();
  if (s.SpectralFlux < 0.24 || n < 5) return;
  const double nn = static_cast<double>(n);
  // The head advances 0.18 columns a frame and wraps at the strip's width: for n = 40, frame 100
  // gives 4018 mod 40, column 18.
  const std::int64_t head = saturatingFloor(euclideanRemainder(0.18 * static_cast<double>(frame) + 100 * nn, nn));
  const std::int64_t direction = s.Balance < 0 ? -1 : 1;
  constexpr char32_t kTail[] = {kOpenStar, kTrail, kTrailEnd};
  for (std::int64_t j = 0; j < 3; ++j) {
    const std::int64_t column = head - direction * j;
    // The tail is cut at the edges, not wrapped round with the head.
    if (column >= 0 && column < n) cells[column] = kTail[j];
  }
}

std::string constellationSoundArt(std::int64_t width, std::int64_t frame) {
  return constellationSoundArtWithSnapshot(width, frame, currentSoundSnapshot());
}

std::string constellationSoundArtWithSnapshot(std::int64_t width, std::int64_t frame, const audioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active) return fitArt(constellationArt(n, frame), n);
  RuneStrip cells(n);
  fillFitted(cells, constellationArt(n, frame));
  // Must precede the pulse, which can then swell the dots and open stars kindled here.
  addStarLight(cells, frame, s);
  addConstellationSoundPointPulse(cells, frame, soundBeatPulse(s));
  addConstellationSupernova(cells, s);
  addConstellationShootingStar(cells, frame, s);
  return cells.encode();
}

}  // namespace quorvex
