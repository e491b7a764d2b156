// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/families.hpp"
#include "presets/sound_spans.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kWave = animationName("wave");

constexpr std::array<std::string_view, 5> kNarrowFrames{"▁▃▅", "▂▅▇", "▃▆◟", "▅█╲", "▇▅▂"};

constexpr std::int64_t kFullStripWidth = 8;

constexpr std::array<char32_t, 4> kCurl{U'\u25DC', U'\u25DD', U'\u25DE', U'\u25DF'};  // ◜ ◝ ◞ ◟
constexpr std::array<char32_t, 3> kCrest{U'\u2587', U'\u2588', U'\u2587'};            // ▇ █ ▇
constexpr char32_t kRisingBreak = U'\u2571';                                          // ╱
constexpr char32_t kFallingBreak = U'\u2572';                                         // ╲
constexpr char32_t kLowerEighth = U'\u2581';                                          // ▁
constexpr char32_t kLowerQuarter = U'\u2582';                                         // ▂
constexpr char32_t kLowerThreeEighths = U'\u2583';                                    // ▃
constexpr char32_t kLowerFiveEighths = U'\u2585';                                     // ▅
constexpr char32_t kLowerSevenEighths = U'\u2587';                                    // ▇
constexpr char32_t kFullBlock = U'\u2588';                                            // █

// The bars the music lifts, lowest first; the plain wave's water and crest glyphs are all among them.
constexpr std::array<char32_t, 6> kSoundBars{kLowerEighth,      kLowerQuarter,      kLowerThreeEighths,
                                             kLowerFiveEighths, kLowerSevenEighths, kFullBlock};
constexpr char32_t kRipple = U'\u2248';       // ≈
constexpr char32_t kSparkle = U'\u00B7';      // ·
constexpr char32_t kSurgeCentre = U'\u224B';  // ≋

constexpr std::chrono::nanoseconds kSurgeLife = std::chrono::milliseconds(720);

// exp(−((x − centre) / radius)²): the bell of a crest or a surge.
double bell(double x, double centre, double radius) {
  const double d = (x - centre) / radius;
  return std::exp(-(d * d));
}

// The full strip (at least kFullStripWidth columns) into `cells`, which the sound form then
// edits in place.
void drawWave(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double w = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  const double t = 22 * signedOrganicNoise(kWave, 1, p / 82) + p;
  // Both crests run leftwards for ever, so after a few hours their dividends turn negative: the
  // Euclidean remainder keeps them on the strip where a plain one would push them off it.
  const double A = euclideanRemainder(0.82 * w - 0.34 * t + 100 * w, w);
  const double B =
      euclideanRemainder(0.33 * w - 0.18 * t + signedOrganicNoise(kWave, 2, p / 59) * w * 0.23 + 100 * w, w);
  const double swell = organicNoise(kWave, 3, p / 73);
  const OrganicEventList events = organicEvents(kWave, 4, p, 46, 16, 29);
  std::array<double, OrganicEventList::kCapacity> eventCrests{};
  for (std::size_t e = 0; e < events.size(); ++e) eventCrests[e] = (w - 1) * eventRandom(kWave, 4, 2, events[e].Index);

  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double s1 = std::sin(0.115 * column - 0.073 * t);
    const double s2 = std::sin(0.041 * column + 0.029 * t + 1.4);
    double a = bell(column, A, 6.5);
    for (std::size_t e = 0; e < events.size(); ++e)
      a = std::max(a, events[e].Envelope * bell(column, eventCrests[e], 5.2));
    const double b = 0.58 * bell(column, B, 10);
    const double top = std::max(a, b);
    const bool odd = (phase % 2 != 0) != (c % 2 != 0);  // phase + c is odd, without the sum
    char32_t glyph;
    if (a > 0.91) {
      glyph = kCurl[static_cast<std::size_t>(wrapIndex(c + phase / 3, 4))];
    } else if (a > 0.7) {
      glyph = kCrest[static_cast<std::size_t>(wrapIndex(c + phase / 3, 3))];
    } else if (a > 0.46) {
      glyph = odd ? kFallingBreak : kRisingBreak;
    } else if (b > 0.36 && wrapIndex(c + phase / 2, 3) == 0) {
      glyph = odd ? kLowerThreeEighths : kLowerQuarter;  // foam behind crest B
    } else {
      const double level = (0.1 + 0.46 * (s1 + 1) / 2 + 0.18 * (s2 + 1) / 2 + 0.3 * top) * (0.72 + 0.38 * swell);
      glyph = level > 0.76   ? kFullBlock
              : level > 0.64 ? kLowerSevenEighths
              : level > 0.52 ? kLowerFiveEighths
              : level > 0.4  ? kLowerThreeEighths
              : level > 0.28 ? kLowerEighth
                             : U' ';
    }
    cells[c] = glyph;
  }
}

std::string waveArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kFullStripWidth, kNarrowFrames, drawWave);
}

// The swell that a general onset sends out from its stereo position, widening and fading over
// 720 ms.
struct WaveSurge {
  double centre = 0;
  double width = 0;
  double amplitude = 0;
};

std::optional<WaveSurge> waveSoundSurge(std::int64_t n, const std::optional<AudioOnset>& onset) {
  if (n <= 0 || !onset || onset->Region != AudioRegion::general || onset->Age < std::chrono::nanoseconds::zero() ||
      onset->Age >= kSurgeLife) {
    return std::nullopt;
  }
  const double progress = ageFraction(onset->Age, kSurgeLife);
  // The position comes from the meter: anything that is not a number on the row counts as the middle.
  const double position = std::isfinite(onset->Position) ? std::clamp(onset->Position, -1.0, 1.0) : 0.0;
  return WaveSurge{
      .centre = static_cast<double>(std::max<std::int64_t>(n - 1, 0)) * (0.5 + 0.34 * position),
      .width = (1 + 0.55 * progress) * std::max(3.0, 0.045 * static_cast<double>(n)),
      .amplitude = (1 - smoothstep(progress)) * onset->Strength,
  };
}

// The index of a bar glyph in kSoundBars, or nothing for any other glyph.
std::optional<std::int64_t> soundBarIndex(char32_t glyph) {
  const auto* found = std::find(kSoundBars.begin(), kSoundBars.end(), glyph);
  if (found == kSoundBars.end()) return std::nullopt;
  return found - kSoundBars.begin();
}

void wavePlainCells(RuneStrip& cells, std::int64_t phase) {
  drawPlainStrip(cells, phase, kFullStripWidth, kNarrowFrames, drawWave);
}

std::string waveSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const std::optional<WaveSurge> surge = waveSoundSurge(n, newestSoundOnset(s, AudioRegion::general));
  const std::int64_t rippleEvery = soundSpacing(11, 6 * s.HighMid, 5);
  const std::int64_t sparkleEvery = soundSpacing(23, 10 * s.Treble, 11);
  for (std::int64_t j = 0; j < n; ++j) {
    char32_t& cell = cells[j];
    const double band = interpolatedAudioBand(
        static_cast<double>(31 * j) / static_cast<double>(std::max<std::int64_t>(n - 1, 1)), s.Bands);
    const double swell = surge ? bell(static_cast<double>(j), surge->centre, surge->width) * surge->amplitude : 0.0;
    // Lift.
    if (const std::optional<std::int64_t> bar = soundBarIndex(cell)) {
      double r = 0.34 * s.Bass + 0.18 * s.LowMid + 0.48 * band;
      if (surge) r += swell;
      // A lift of any size tops out at the highest bar (and a negative one at the lowest).
      const std::int64_t steps = roundHalfAwayWithin(2 * r, 5);
      cell = kSoundBars[static_cast<std::size_t>(std::clamp<std::int64_t>(*bar + steps, 0, 5))];
    }
    // Ripples.
    const bool crestOrCurl =
        cell == kLowerSevenEighths || cell == kFullBlock || std::find(kCurl.begin(), kCurl.end(), cell) != kCurl.end();
    if (s.HighMid > 0.34 && crestOrCurl && (j + frame / 7) % rippleEvery == 0) cell = kRipple;
    // Sparkles.
    if (s.Treble > 0.3 && cell != U' ' && (j + frame / 9) % sparkleEvery == 0) cell = kSparkle;
    // Surge fill.
    if (surge) {
      if (cell == U' ' && swell > 0.28) {
        cell = rampPick(kSoundBars, (swell - 0.28) * 0.82);
      } else if (swell > 0.68 && (cell == kLowerSevenEighths || cell == kFullBlock) && (j + frame / 11) % 5 == 0) {
        cell = kRipple;
      }
    }
  }
  if (surge && surge->amplitude > 0.5)
    cells[std::clamp<std::int64_t>(roundHalfAway(surge->centre), 0, n - 1)] = kSurgeCentre;
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily wave{.name = "wave",
                        .plain = waveArt,
                        .sound = soundOverOwnPlainStrip<waveArt, wavePlainCells, waveSoundOverPlain>,
                        .narrowFrames = kNarrowFrames,
                        .plainCells = wavePlainCells,
                        .soundOverPlain = waveSoundOverPlain};
}  // namespace families

}  // namespace quorvex
