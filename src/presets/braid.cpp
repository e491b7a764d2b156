// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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

// Draws a plait from the sum of two shifted sine waves and decorates it to follow sound. The plain
// strip is worked out column by column from the phase, slow noise and a few timed events, and
// comes out as text. For a sound frame that text is decoded into cells, which three steps then
// change in place before they are encoded again. The steps must keep their order, because a later
// one overwrites what an earlier one left.
constexpr AnimationName kBraid = animationName("braid");

constexpr std::array<std::string_view, 4> kNarrowFrames{"╱╲╱", "╲╱╲", "╱╳╲", "╲╳╱"};

constexpr char32_t kCrossing = U'\u2573';   // ╳
constexpr char32_t kRising = U'\u2571';     // ╱
constexpr char32_t kFalling = U'\u2572';    // ╲
constexpr char32_t kKnot = U'\u256C';       // ╬
constexpr char32_t kHighlight = U'\u2726';  // ✦

constexpr std::int64_t kFullStripWidth = 8;
constexpr std::chrono::nanoseconds kBeatKnotLife = std::chrono::milliseconds(1200);

std::string braidArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const double a = organicNoise(kBraid, 1, p / 112);
  const double b = signedOrganicNoise(kBraid, 2, p / 97);
  const double d = signedOrganicNoise(kBraid, 3, p / 109);
  const OrganicEventList events = organicEvents(kBraid, 4, p, 43, 16, 30);
  // What an event does depends on the column only through its distance from the centre.
  struct Widening {
    double centre;
    double reach;
    double factor;
  };
  std::array<Widening, OrganicEventList::kCapacity> widenings{};
  // The centre comes from the event's index and not from the phase, so it stays put while the
  // event lives. At envelope 1 the reach is 6.5 columns and the factor 0.54.
  for (std::size_t e = 0; e < events.size(); ++e) {
    const double envelope = events[e].Envelope;
    widenings[e] = {static_cast<double>(n - 1) * eventRandom(kBraid, 4, 2, events[e].Index), 4 * envelope + 2.5,
                    1 - 0.46 * envelope};
  }
  const double drift = 0.052 * p;
  const double stride = 0.34 + 0.1 * a;
  const double firstShift = b * 0.72;
  const double secondShift = d * 0.72;

  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    // With a at 0 the angle grows by 0.34 a column: a full wave takes about 18 columns, and the
    // summed waves pass zero about every 9.
    const double base = drift + column * stride;
    const double s1 = std::sin(firstShift + base);
    const double s2 = std::sin(secondShift + base + 0.72);
    double g = std::abs(s1 + s2);
    // An event widens the crossings around its centre.
    for (std::size_t e = 0; e < events.size(); ++e) {
      // A smaller g brings more columns under the 0.16 limit below: with a factor of 0.54, sums up
      // to about 0.29 become crossings. Overlapping events multiply their factors.
      if (widenings[e].reach > std::abs(column - widenings[e].centre)) g = widenings[e].factor * g;
    }
    out.put(g < 0.16 ? kCrossing : s1 > -s2 ? kRising : kFalling);
  }
  return std::move(out).finish();
}

void addBraidSoundKnots(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const std::int64_t knotEvery = soundSpacing(23, 8 * s.Bass, 11);
  const std::int64_t crossEvery = soundSpacing(18, 12 * mid, 7);
  const bool heavyBass = s.Bass > 0.42;
  const std::int64_t knotStep = frame / 13;
  const std::int64_t crossStep = frame / 11;
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    char32_t& cell = cells[i];
    const bool strand = cell == kRising || cell == kFalling;
    // Each cell is visited once, so a crossing made by the second branch is not turned into a knot
    // in the same pass.
    if (heavyBass && (cell == kCrossing || (strand && (i + knotStep) % knotEvery == 0))) {
      cell = kKnot;
    } else if (strand && (i + crossStep) % crossEvery == 0) {
      cell = kCrossing;
    }
  }
}

// The steps of a sound frame, in the order the renderer applies them to the strip.
void addBraidSoundCrossing(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const std::optional<AudioOnset> beat = newestSoundOnset(s, AudioRegion::general);
  // The negated comparison also turns away a NaN strength, which a plain "less than" would let
  // through.
  if (!beat || !(beat->Strength >= 0.58) || !onsetLifeFraction(beat->Age, kBeatKnotLife) || n < 1) return;
  const std::int64_t centre = roundHalfAway(static_cast<double>(n - 1) * (0.4 * stereoPosition(beat->Position) + 0.5));
  const OffsetRange arms = offsetsOnStrip(centre, roundedCount(2 * beat->Strength) + 1, n);
  for (std::int64_t i = arms.first; i <= arms.last; ++i) {
    // The cells are written without a bounds check, so the offsets must already be cut to the
    // strip. The result reads ╱╳╲ around the centre.
    cells[centre + i] = i == 0 ? kCrossing : i < 0 ? kRising : kFalling;
  }
}

void addBraidSoundHighlight(RuneStrip& cells, std::int64_t frame, double treble, double balance) {
  const std::int64_t n = cells.size();
  if (!(treble >= 0.34) || n == 0) return;
  const double w = static_cast<double>(n);
  // Adding 100 whole strips leaves the column unchanged. At width 40, frame 100 gives column 16,
  // or 23 when mirrored for a sound on the left. The clamp keeps a remainder rounded up to w on
  // the strip.
  const std::int64_t k = std::clamp<std::int64_t>(
      saturatingFloor(euclideanRemainder(0.16 * static_cast<double>(frame) + 100 * w, w)), 0, n - 1);
  cells[stereoPosition(balance) < 0 ? n - k - 1 : k] = kHighlight;
}

void braidPlainCells(RuneStrip& cells, std::int64_t phase) { fillFitted(cells, braidArt(cells.size(), phase)); }

// Knots go first because they react to the plain glyphs; run after the beat's crossing, heavy bass
// would turn that crossing into a knot. The highlight goes last so that nothing covers it.
std::string braidSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  addBraidSoundKnots(cells, frame, s);
  addBraidSoundCrossing(cells, s);
  addBraidSoundHighlight(cells, frame, s.Treble, s.Balance);
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily braid{.name = "braid",
                         .plain = braidArt,
                         .sound = soundOverOwnPlainStrip<braidArt, braidPlainCells, braidSoundOverPlain>,
                         .narrowFrames = kNarrowFrames,
                         .plainCells = braidPlainCells,
                         .soundOverPlain = braidSoundOverPlain};
}  // namespace families

}  // namespace quorvex
