// SPDX-License-Identifier: MIT
#include "presets/loom.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"
#include "presets/sound_spans.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

// Draws a strip of woven cloth, one glyph per column, in a plain form that follows the phase and a
// sound form that follows an audio snapshot. The plain form takes the frame's shared values from
// LoomFrame, then turns a few sines per column into a glyph. The sound form lays warp and weft
// into a RuneStrip, then overlays the beat's shuttle and last the treble glints, an order its
// spark depends on. The registered plain renderer is loomArtFast, which has its own copy of the
// formulas and thresholds in loomArt, so a change to either must be made in both.
constexpr AnimationName kLoom = animationName("loom");
constexpr AnimationName kLoomSound = animationName("loom_sound");

constexpr std::array<std::string_view, 6> kNarrowFrames{"≈⌁░", "░≋▒", "▒⌁▓", "▓✦▒", "▒≋░", "░⌁≈"};

constexpr char32_t kSpark = U'\u2726';       // ✦
constexpr char32_t kShuttle = U'\u2301';     // ⌁
constexpr char32_t kWaveThread = U'\u224B';  // ≋
constexpr char32_t kBrightWeft = U'\u2248';  // ≈
constexpr char32_t kHeavyWarp = U'\u2593';   // ▓
constexpr char32_t kLightWarp = U'\u2592';   // ▒
constexpr char32_t kLowWeft = U'\u2591';     // ░
constexpr char32_t kGlint = U'\u00B7';       // ·

// loom_fast.cpp has its own copy, and the two must agree: raised here alone, the widths in between
// would still be drawn as full strips by loomArtFast.
constexpr std::int64_t kFullStripWidth = 8;
constexpr std::chrono::nanoseconds kShuttleFlight = std::chrono::milliseconds(1600);

// exp(−((column − centre) / spread)²): a shuttle's brightness.
double bell(double column, double centre, double spread) {
  const double x = (column - centre) / spread;
  return std::exp(-(x * x));
}

}  // namespace

// Each centre wanders within its own stretch of the strip, and the different divisors of the phase
// keep the three out of step. With n = 100 and noise of 0.5 they stand at columns 26, 53 and 80.5.
// The angle f advances steadily by 0.041 per phase step, with a slow sway added.
LoomFrame::LoomFrame(std::int64_t n, double phase) {
  const double w = static_cast<double>(n);
  const double a = signedOrganicNoise(kLoom, 1, phase / 83);
  shuttleCentres = {(0.12 + 0.28 * organicNoise(kLoom, 2, phase / 69)) * w,
                    (0.39 + 0.28 * organicNoise(kLoom, 3, phase / 91)) * w,
                    (0.68 + 0.25 * organicNoise(kLoom, 4, phase / 77)) * w};
  f = a * 1.3 + 0.041 * phase;
}

std::string loomArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double p = static_cast<double>(phase);
  const LoomFrame frame(n, p);
  const double f = frame.f;
  const auto [A, B, C] = frame.shuttleCentres;
  const double bend = 2.2 * std::sin(0.31 * f);  // the same for every column

  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double s = std::sin(0.17 * column + f);
    const double s2 = std::sin(0.043 * column - 0.82 * f + bend);
    const double s3 = std::sin(0.31 * column - 1.17 * f);
    const double k = std::cos(0.47 * f + 0.071 * column);
    const double weave = std::sin(1.1 * k * s3 + 1.7 * (s2 + s));
    const double grain = organicNoise(kLoom, static_cast<std::uint64_t>(100 + c), p / 8.5);
    // The peaks decide what a shuttle can show: the third, at 0.86, passes 0.78 within about 1.3
    // columns of its centre but never reaches the 0.91 a spark needs.
    const double shuttle = std::max({bell(column, A, 4.8), 0.94 * bell(column, B, 5.8), 0.86 * bell(column, C, 4.2)});
    // Weave and grain both have to be high for a bright weft away from the shuttles: weave 1 with
    // grain 0.5 gives 0.715 and stays on the ramp, with grain 0.8 it gives 0.748 and passes 0.74.
    const double level = std::max(0.11 * grain + 0.5 * (1 + weave) * 0.54 + 0.12, shuttle);
    const double thread = std::sin(0.4 * f + s2 + s);
    const bool spark = shuttle > 0.91 && organicNoise(kLoom, static_cast<std::uint64_t>(300 + c), p / 11) > 0.58;
    // The order of the tests is the priority of the glyphs, and each column puts exactly one, so
    // the strip comes out n glyphs long.
    if (spark) {
      out.put(kSpark);
    } else if (shuttle > 0.78) {
      out.put(kShuttle);
    } else if (std::abs(thread) < 0.075 && std::abs(k * s3) > 0.38) {
      out.put(kWaveThread);
    } else if (level > 0.74) {
      out.put(kBrightWeft);
    } else {
      out.put(rampPick(glyphs.shadeRamp, level));
    }
  }
  return std::move(out).finish();
}

namespace {

struct LoomSoundShuttle {
  std::int64_t centre = 0;
  double half = 0;
  bool active = false;
};

// Smoothstep eases the flight at both ends. With n = 80 at half the flight, travel is 39.5 rounded
// to 40, so the centre is column 40 for a beat on the right or in the middle and column 39 for one
// on the left. The half width grows with the mids: n = 50 and both bands at 0.5 give 2 + 2 = 4.
LoomSoundShuttle loomSoundShuttle(std::int64_t n, const AudioOnset& onset, const AudioSnapshot& s) {
  const std::optional<double> age = onsetLifeFraction(onset.Age, kShuttleFlight);
  if (n < 1 || onset.Region != AudioRegion::general || !age) return {};
  const std::int64_t travel = roundHalfAway(smoothstep(*age) * static_cast<double>(n - 1));
  // The shuttle flies from the opposite edge toward the side of the beat.
  const std::int64_t centre = stereoPosition(onset.Position) >= 0 ? travel : n - travel - 1;
  const double half = 2 + roundedCount(0.5 * (s.LowMid + s.HighMid) * std::min(7.0, 0.08 * static_cast<double>(n)));
  return {centre, half, true};
}

// The steps of a sound frame, in the order the renderer applies them to the cloth.
void addLoomSoundShuttle(RuneStrip& cells, const AudioSnapshot& s) {
  const std::optional<AudioOnset> beat = newestSoundOnset(s, AudioRegion::general);
  if (!beat || cells.size() == 0) return;
  const LoomSoundShuttle shuttle = loomSoundShuttle(cells.size(), *beat, s);
  if (!shuttle.active) return;
  const OffsetRange body = offsetsOnStrip(shuttle.centre, shuttle.half, cells.size());
  for (std::int64_t i = body.first; i <= body.last; ++i) {
    // Offsets left of the centre are negative and an odd one leaves -1, hence the test against 0
    // rather than 1.
    cells[shuttle.centre + i] = i == 0 ? kSpark : i % 2 != 0 ? kShuttle : kWaveThread;
  }
}

void addLoomSoundGlints(RuneStrip& cells, std::int64_t frame, double treble) {
  // Written as a negation so that a NaN treble draws no glints either.
  if (!(treble >= 0.52)) return;
  const std::int64_t every = soundSpacing(22, 7 * treble, 11);
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    // The glints move one column to the left every 6 frames. Sparing the spark keeps the shuttle's
    // centre visible, which works only because the shuttle is drawn first.
    if ((i + frame / 6) % every == 0 && cells[i] != kSpark) cells[i] = kGlint;
  }
}

// The loom weaves its own cloth, with or without sound; silence takes quiet defaults.
std::string loomSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  const double treble = s.Active ? s.Treble : 0;
  const double bass = s.Active ? s.Bass : 0.16;
  const double mid = s.Active ? 0.5 * (s.LowMid + s.HighMid) : 0.18;

  const std::int64_t warpEvery = soundSpacing(13, 5 * bass, 5);
  const char32_t warp = bass > 0.55 ? kHeavyWarp : kLightWarp;
  const double phase =
      0.65 * signedOrganicNoise(kLoomSound, 1, static_cast<double>(frame) / 206) + 0.014 * static_cast<double>(frame);
  RuneStrip cells(n);
  for (std::int64_t i = 0; i < n; ++i) {
    // Warps stay at fixed columns, starting with column 0, while the weft's wave slides left
    // between them as the phase grows.
    if (i % warpEvery == 0) {
      cells[i] = warp;
      continue;
    }
    // Stronger mids tighten the wave: the silent 0.18 gives about 0.173 radians per column, a wave
    // of some 36 columns, and 1 gives 0.37, about 17 columns.
    const double v = 0.5 + 0.5 * std::sin(phase + static_cast<double>(i) * (0.13 + 0.24 * mid));
    cells[i] = v > 0.78 ? kBrightWeft : v > 0.52 ? kWaveThread : v > 0.28 ? kShuttle : kLowWeft;
  }
  addLoomSoundShuttle(cells, s);
  addLoomSoundGlints(cells, frame, treble);
  return cells.encode();
}

}  // namespace

namespace families {
// The quick sines (loom_fast.cpp) draw the plain strip for half the cost of the steps. The sound
// form's silent cloth differs from the plain loom; the registered renderer shows the plain loom
// whenever its snapshot falls silent, as the dispatcher does, so the end of the music never
// flashes the silent cloth for a frame.
const PresetFamily loom{.name = "loom", .plain = loomArtFast, .sound = loomSoundArt, .narrowFrames = kNarrowFrames};
}  // namespace families

}  // namespace quorvex
