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
#include "presets/families.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kRibbon = animationName("ribbon");

constexpr std::array<std::string_view, 5> kNarrowFrames{"░▒▓", "▒▓█", "▓█▓", "█▓▒", "▓▒░"};

constexpr std::int64_t kFullStripWidth = 8;

// The ribbon's own shades, lightest first; not the configurable shade ramp, whose first glyph is a
// space and would punch holes in the band.
constexpr std::array<char32_t, 5> kShades{U'\u00B7', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};  // · ░ ▒ ▓ █
constexpr char32_t kFacingLeft = U'\u25D0';   // ◐
constexpr char32_t kFacingRight = U'\u25D1';  // ◑
constexpr char32_t kEdgeOn = U'\u25D2';       // ◒
constexpr char32_t kSpark = U'\u2726';        // ✦
constexpr char32_t kGlint = U'\u2588';        // █

constexpr std::uint64_t kGlintSalt = 4;  // glint positions: stream 3 + 4 × 0x9e3779b9
constexpr std::uint64_t kShimmerStreams = 9;
constexpr std::chrono::nanoseconds kPulseLife = std::chrono::milliseconds(680);

// Which half disc an edge-on stretch shows. Kept out of line: beside the sine of the same angle
// the compiler would fuse both into one sincos for every column, where only these few need it.
[[gnu::noinline]] char32_t edgeOnGlyph(double g) { return std::cos(g) >= 0 ? kFacingLeft : kFacingRight; }

// The full strip (at least kFullStripWidth columns) into `cells`, which the sound form then
// edits in place.
void drawRibbon(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double p = static_cast<double>(phase);
  const double h = 0.068 * p + 1.35 * signedOrganicNoise(kRibbon, 1, p / 67);
  const double k = 0.105 + 0.055 * organicNoise(kRibbon, 2, p / 91);
  const double w = signedOrganicNoise(kRibbon, 4, p / 79);
  const OrganicEventList events = organicEvents(kRibbon, 3, p, 43, 16, 28);
  std::array<double, OrganicEventList::kCapacity> glintCentres{};
  for (std::size_t e = 0; e < events.size(); ++e) {
    glintCentres[e] = static_cast<double>(n - 1) * eventRandom(kRibbon, 3, kGlintSalt, events[e].Index);
  }
  std::array<AnimationStream, kShimmerStreams> shimmer{};
  for (std::uint64_t s = 0; s < kShimmerStreams; ++s) shimmer[s] = animationStream(kRibbon, 10 + s);

  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double l = k * column;
    const double g = h + l + 0.55 * signedOrganicNoise(shimmer[static_cast<std::size_t>(c) % kShimmerStreams], 0.012 * column + p / 83);
    const double twist = std::sin(g);
    char32_t glyph;
    if (std::abs(twist) < 0.105) {  // edge-on: a half disc showing which way the band turns
      glyph = edgeOnGlyph(g);
    } else if (std::abs(twist) < 0.2) {
      glyph = kEdgeOn;
    } else {
      const double level = 0.08 + (0.42 * std::sin(0.47 * l - 0.61 * h) + twist + 1.42) * 0.66 / 2.84 +
                           (1 + std::sin(1.83 * l - 0.41 * h + 0.8 * w)) * 0.2 * 0.5;
      glyph = rampPick(kShades, level);
    }
    for (std::size_t e = 0; e < events.size(); ++e) {
      const double r = std::abs(column - glintCentres[e]);
      if (r < 0.7 && events[e].Envelope > 0.48) {
        glyph = kSpark;
      } else if (r < 2.4 && events[e].Envelope > 0.34) {
        glyph = kGlint;
      }
    }
    cells[c] = glyph;
  }
}

std::string ribbonArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);
  RuneStrip cells(n);
  drawRibbon(cells, phase);
  return cells.encode();
}

// 0..1: the newest general onset's strength, easing to 0 over 680 ms.
double ribbonSoundPulse(const audioSnapshot& s) {
  const std::optional<audioOnset> onset = newestSoundOnset(s, audioRegion::general);
  if (!onset || onset->Age < std::chrono::nanoseconds::zero() || onset->Age >= kPulseLife) return 0;
  const double age = static_cast<double>(onset->Age.count()) / static_cast<double>(kPulseLife.count());
  return (1 - smoothstep(age)) * onset->Strength;
}

std::string ribbonSoundArt(std::int64_t width, std::int64_t frame, const audioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active) return fitArt(ribbonArt(n, frame), n);

  // The plain ribbon, drawn straight into the cells the music then edits.
  RuneStrip cells(n);
  if (n < kFullStripWidth) {
    cells.assignFitted(shortFrame(n, frame, kNarrowFrames));
  } else {
    drawRibbon(cells, frame);
  }
  const double pulse = ribbonSoundPulse(s);
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const double f = static_cast<double>(frame);
  const double denominator = static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  // The spacing of treble sparks, 0 while the treble is too quiet for them (worked out only above
  // that threshold, so no meter value can overflow the subtraction).
  const std::int64_t sparkEvery = s.Treble > 0.46 ? std::max<std::int64_t>(19 - roundHalfAway(7 * s.Treble), 9) : 0;
  const std::int64_t sparkStep = sparkEvery > 0 ? (frame / 7) % sparkEvery : 0;
  const std::int64_t beatStep = (frame / 11) % 23;

  for (std::int64_t i = 0; i < n; ++i) {
    char32_t& cell = cells[i];
    const auto* shade = std::find(kShades.begin(), kShades.end(), cell);
    if (shade != kShades.end()) {
      const double column = static_cast<double>(i);
      // The travelling wave only weights the pulse: without a beat any finite w gives the same
      // shade, so its sine is spared on most frames.
      const double w = pulse == 0 ? 0.5 : 0.5 + 0.5 * std::sin(0.21 * column - 0.052 * f);
      const double b = interpolatedAudioBand(column / denominator * 31, s.Bands);
      const double lift = 0.55 * b + 0.25 * s.Bass + 0.2 * mid + (0.18 + 0.68 * w) * pulse - 0.38;
      // However loud the meter claims to be, the shade moves at most across the whole ramp.
      const std::int64_t step = std::clamp<std::int64_t>(roundHalfAway(2.6 * lift), -4, 4);
      const auto shaded = static_cast<std::size_t>(std::clamp<std::int64_t>((shade - kShades.begin()) + step, 0, 4));
      // On the crest of a strong beat the shade inverts.
      cell = w * pulse > 0.62 ? kShades[4 - shaded] : kShades[shaded];
    }
    const bool trebleSpark = sparkEvery > 0 && wrapIndex(i + sparkStep, sparkEvery) == 0;
    const bool beatSpark = pulse > 0.66 && wrapIndex(i + beatStep, 23) == 0;
    if (trebleSpark || beatSpark) cell = kSpark;
  }
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily ribbon{"ribbon", ribbonArt, ribbonSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
