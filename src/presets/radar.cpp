// SPDX-License-Identifier: MIT
#include "presets/radar.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "common/sine_enclosure.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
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
constexpr char32_t kMiddleDot = U'\u00B7';
constexpr char32_t kSoundBlip = U'\u25CF';  // ●

constexpr std::chrono::nanoseconds kEchoLife = std::chrono::milliseconds(1650);

}  // namespace

double radarHeadPosition(std::int64_t n, std::int64_t phase) {
  if (n <= 0) return 0;
  const double width = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  // Euclidean so that the head stays on the circle even if the sum ever went below zero.
  return euclideanRemainder(signedOrganicNoise(kRadar, 1, p / 54) * 7 + 1.05 * p + 100 * width, width);
}

namespace {

// The head's glyph from the sweep set: it turns one step every 3 phase steps.
char32_t sweepGlyph(std::int64_t phase) {
  const GlyphSet& sweep = glyphs.radarSweep;
  return sweep[static_cast<std::size_t>(wrapIndex(phase / 3, static_cast<std::int64_t>(sweep.size())))];
}

// The baseline ripple's glyph as a rank that never falls as the sine rises, and the glyph of a rank.
int baselineRank(double ripple) { return ripple > 0.72 ? 2 : ripple > 0.35 ? 1 : 0; }
constexpr std::array<char32_t, 3> kBaselineGlyphs{U' ', kDashedHorizontal, kLightHorizontal};

// The columns of a strip of n that lie within some reach of given points on its circle, each
// range a column wider on either side than its bounds, so that rounding in a distance never
// leaves out a column within reach. A point that is no number marks every column, and so does
// a strip wider than the store.
class CircleNeighbourhood {
 public:
  explicit CircleNeighbourhood(std::int64_t n)
      : n_(n), everywhere_(n > static_cast<std::int64_t>(RuneStrip::kInlineCapacity)) {
    if (!everywhere_) std::fill_n(near_.begin(), n, false);
  }

  // Marks the columns within `reach` (≥ 0) of `at`, a point on [0, n]: around it, and across the
  // seam at each end. A reach of the strip's width or more (a snapshot's bass can make it any
  // size) covers every column, and is kept out of the integer bounds, where it would overflow.
  void mark(double at, double reach) {
    if (everywhere_) return;
    if (!std::isfinite(at) || !(reach < static_cast<double>(n_))) {
      markAll();
      return;
    }
    const double w = static_cast<double>(n_);
    markRange(0, saturatingFloor(at - w + reach) + 1);
    markRange(saturatingFloor(at - reach) - 1, saturatingFloor(at + reach) + 1);
    markRange(saturatingFloor(at + w - reach) - 1, n_ - 1);
  }

  void markAll() { everywhere_ = true; }

  bool operator()(std::int64_t column) const { return everywhere_ || near_[static_cast<std::size_t>(column)]; }

 private:
  void markRange(std::int64_t first, std::int64_t last) {
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min(last, n_ - 1);
    for (std::int64_t c = from; c <= to; ++c) near_[static_cast<std::size_t>(c)] = true;
  }

  std::int64_t n_;
  bool everywhere_;
  std::array<bool, RuneStrip::kInlineCapacity> near_;
};

// The full strip into `cells` (at least 8 of them).
void drawRadarStrip(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double w = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  const double echoA =
      euclideanRemainder(0.57 * w + 11 * signedOrganicNoise(kRadar, 2, p / 71) + 0.48 * p + 100 * w, w);
  // The second echo runs backwards, so after some hours its dividend turns negative: the
  // Euclidean remainder keeps it on the strip where a plain one would push it off.
  const double echoB = euclideanRemainder(w - 1 - (9 * signedOrganicNoise(kRadar, 3, p / 93) + 0.36 * p) + 100 * w, w);
  const double head = radarHeadPosition(n, phase);

  std::array<double, OrganicEventList::kCapacity> blips{};
  std::size_t blipCount = 0;
  for (const OrganicEvent& event : organicEvents(kRadar, 4, p, 29, 18, 34)) {
    if (event.Envelope > 0.42) blips[blipCount++] = eventRandom(kRadar, 4, 2, event.Index) * w;
  }
  const char32_t headGlyph = sweepGlyph(phase);

  // Only near the head, an echo or a blip can a column show more than a grid mark or the
  // baseline ripple: a term of g from a source 4 columns away (2 for the second echo) stays
  // below 0.38, where it decides no glyph and is never the largest of a g above 0.38, and a
  // blip or the head's own glyph needs less than a column. Those columns are marked, a column
  // more each side for rounding, and only they work out the distances.
  CircleNeighbourhood near(n);
  near.mark(head, 4);
  near.mark(echoA, 4);
  near.mark(echoB, 2);
  for (std::size_t k = 0; k < blipCount; ++k) near.mark(blips[k], 1);

  // The baseline ripple shows in most columns, one sine each, at angles 0.29 apart: a walk
  // carries an enclosure of the sine from column to column, and the library's sine is asked
  // only where a glyph threshold falls inside it, so every glyph is the one std::sin gives.
  SineEnclosureWalk ripple(0.29 * 0.0 - 0.1 * p, 0.29);
  ColumnRhythm gridMarks(0, 11);
  const auto baseline = [&](std::int64_t c) {
    const double angle = 0.29 * static_cast<double>(c) - 0.1 * p;
    const SineEnclosure sine = ripple.at(angle);
    const int rank = baselineRank(sine.low);
    return kBaselineGlyphs[rank == baselineRank(sine.high) ? rank : baselineRank(std::sin(angle))];
  };
  for (std::int64_t c = 0; c < n; ++c, ripple.advance()) {
    if (!near(c)) {
      cells[c] = gridMarks.marks(c) ? kGridMark : baseline(c);
      continue;
    }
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
    } else if (gridMarks.marks(c)) {
      glyph = kGridMark;
    } else if (g > 0.72) {
      glyph = rampPick(glyphs.radarLevels, g);
    } else if (g > 0.38) {
      glyph = kDoubleHorizontal;
    } else {
      // The baseline ripple shows only where nothing brighter is.
      glyph = baseline(c);
    }
    cells[c] = glyph;
  }
}

std::string radarArt(std::int64_t width, std::int64_t phase) {
  return drawnPlainArt(width, phase, kNarrowFrames, drawRadarStrip);
}

// Per-region spread of an echo across the stereo field; a region the meter does not make has
// no echo.
std::optional<double> echoSpread(AudioRegion region) {
  switch (region) {
    case AudioRegion::bass:
      return 0.3;
    case AudioRegion::high:
      return 0.86;
    case AudioRegion::general:
      return 0.58;
  }
  return std::nullopt;
}

struct RadarSoundEcho {
  bool active = false;
  double centre = 0;
  double radius = 0;
  double amplitude = 0;
};

RadarSoundEcho radarSoundEcho(std::int64_t n, const AudioOnset& onset, double mid) {
  const std::optional<double> spread = echoSpread(onset.Region);
  // An onset stamped in the future is not yet visible.
  if (n <= 0 || !spread || onset.Age < std::chrono::nanoseconds::zero() || onset.Age >= kEchoLife) return {};
  const double p = ageFraction(onset.Age, kEchoLife);
  const double q = stereoPosition(onset.Position);
  const double half = 0.5 * static_cast<double>(n - 1);
  // The echo drifts further toward its side as it ages; from the middle it drifts right.
  const double drift = q > 0 ? p * half * 0.1 : q < 0 ? -(p * half * 0.1) : p * half * 0.06;
  RadarSoundEcho echo;
  echo.active = true;
  echo.centre = std::clamp(half + *spread * q * half + drift, 0.0, static_cast<double>(n - 1));
  echo.radius = 0.65 + 3.4 * mid + (onset.Region == AudioRegion::bass ? 0.8 : 0.0);
  echo.amplitude = (1 - smoothstep(p)) * onset.Strength;
  return echo;
}

// The first and last column on a strip of n that can lie within `radius` of `centre`. A pulse or
// an echo covers a few columns of up to hundreds, so the loops visit only these; the span is a
// column wider each side than its bounds, so rounding never leaves out a column whose exact test
// passes, and the callers keep that test.
std::pair<std::int64_t, std::int64_t> columnsNear(std::int64_t n, double centre, double radius) {
  if (!std::isfinite(centre) || !std::isfinite(radius)) return {0, n - 1};
  const auto floorOnStrip = [n](double at) { return saturatingFloor(std::clamp(at, -1.0, static_cast<double>(n))); };
  return {std::max<std::int64_t>(floorOnStrip(centre - radius), 0), std::min(floorOnStrip(centre + radius) + 1, n - 1)};
}

// Where a cell's blip level comes from: the centre pulse and the echoes of the newest onsets.
void addRadarSoundLevels(LevelStrip& levels, const AudioSnapshot& s, double mid) {
  const std::int64_t n = levels.size();
  const double middle = 0.5 * static_cast<double>(n - 1);
  const double reach = 0.65 + 3.2 * mid;
  const double strength = 0.22 + 0.72 * s.Bass;
  const auto [firstPulsed, lastPulsed] = columnsNear(n, middle, reach);
  for (std::int64_t i = firstPulsed; i <= lastPulsed; ++i) {
    const double t = std::abs(static_cast<double>(i) - middle);
    if (t <= reach) levels[i] = std::max(levels[i], (1 - t / (0.5 + reach)) * strength);
  }
  for (const AudioOnset& onset : newestTwoOnsets(s)) {
    const RadarSoundEcho echo = radarSoundEcho(n, onset, mid);
    if (!echo.active) continue;
    const auto [firstEchoed, lastEchoed] = columnsNear(n, echo.centre, echo.radius);
    for (std::int64_t j = firstEchoed; j <= lastEchoed; ++j) {
      const double u = std::abs(static_cast<double>(j) - echo.centre);
      if (u <= echo.radius) levels[j] = std::max(levels[j], (1 - u / (0.4 + echo.radius)) * echo.amplitude);
    }
  }
}

void radarPlainCells(RuneStrip& cells, std::int64_t phase) {
  drawPlainCells(cells, phase, kNarrowFrames, drawRadarStrip);
}

std::string radarSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  LevelStrip levels(n);
  addRadarSoundLevels(levels, s, (s.LowMid + s.HighMid) * 0.5);

  const double w = static_cast<double>(n);
  const double head = radarHeadPosition(n, frame);
  const char32_t headGlyph = sweepGlyph(frame);
  // The wake behind the head grows with the bass.
  const double wakeLength = 6 + 8 * s.Bass;
  const bool treble = s.Treble > 0.32;
  const std::int64_t dotPeriod = treble ? std::max<std::int64_t>(25 - roundHalfAway(8 * s.Treble), 11) : 1;
  // The treble's dots, every dotPeriod columns, drifting with the frame.
  ColumnRhythm dots(frame / 4, dotPeriod);
  // Farther from the head than the wake's length (and a column), the wake is 0 and the head's
  // glyph is not drawn: there only the levels and the dots can change a cell. A wake that is no
  // positive length reaches everywhere.
  CircleNeighbourhood nearHead(n);
  if (wakeLength > 0 && std::isfinite(wakeLength)) {
    nearHead.mark(head, std::max(wakeLength, 1.0));
  } else {
    nearHead.markAll();
  }
  for (std::int64_t j = 0; j < n; ++j) {
    char32_t& cell = cells[j];
    if (!nearHead(j)) {
      if (levels[j] > 0.78) {
        cell = kBlip;
      } else if (levels[j] > 0.48) {
        cell = kSoundBlip;
      } else if (treble && cell == U' ' && dots.marks(j)) {
        cell = kMiddleDot;
      }
      continue;
    }
    const double distance = wrappedDistance(static_cast<double>(j), head, w);
    const double wake = std::max(0.0, 1 - distance / wakeLength);
    const bool space = cell == U' ';
    const bool faint = space || cell == kDashedHorizontal || cell == kLightHorizontal;
    if (levels[j] > 0.78) {
      cell = kBlip;
    } else if (levels[j] > 0.48) {
      cell = kSoundBlip;
    } else if (distance < 0.55) {
      cell = headGlyph;
    } else if (wake > 0.72 && (faint || cell == kDoubleHorizontal)) {
      cell = kDoubleHorizontal;
    } else if (wake > 0.38 && faint) {
      cell = kLightHorizontal;
    } else if (wake > 0.14 && space) {
      cell = kDashedHorizontal;
    } else if (treble && space && dots.marks(j)) {
      cell = kMiddleDot;
    }
  }
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily radar{.name = "radar",
                         .plain = radarArt,
                         .sound = soundOverOwnPlainStrip<radarArt, radarPlainCells, radarSoundOverPlain>,
                         .narrowFrames = kNarrowFrames,
                         .plainCells = radarPlainCells,
                         .soundOverPlain = radarSoundOverPlain};
}  // namespace families

}  // namespace quorvex
