// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/bounds.hpp"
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
constexpr char32_t kFacingLeft = U'\u25D0';                                                        // ◐
constexpr char32_t kFacingRight = U'\u25D1';                                                       // ◑
constexpr char32_t kEdgeOn = U'\u25D2';                                                            // ◒
constexpr char32_t kSpark = U'\u2726';                                                             // ✦
constexpr char32_t kGlint = U'\u2588';                                                             // █

constexpr std::uint64_t kGlintSalt = 4;  // glint positions: stream 3 + 4 × 0x9e3779b9
constexpr std::uint64_t kShimmerStreams = 9;
constexpr std::chrono::nanoseconds kPulseLife = std::chrono::milliseconds(680);

// Which half disc an edge-on stretch shows. Kept out of line: beside the sine of the same angle
// the compiler would fuse both into one sincos for every column, where only these few need it.
[[gnu::noinline]] char32_t edgeOnGlyph(double g) { return std::cos(g) >= 0 ? kFacingLeft : kFacingRight; }

// How a column of the band faces the viewer, from the sine of its twist angle.
enum class Facing { halfDisc, edgeOn, shaded };

Facing facingOf(double twist) {
  const double across = std::abs(twist);
  return across < 0.105 ? Facing::halfDisc : across < 0.2 ? Facing::edgeOn : Facing::shaded;
}

// The shade level of a facing column: rises with the twist's sine and both shading waves.
double shadeLevel(double twist, double waveA, double waveC) {
  return 0.08 + (0.42 * waveA + twist + 1.42) * 0.66 / 2.84 + (1 + waveC) * 0.2 * 0.5;
}

// The glyph of one column before glints, for its twist angle g, the shading-wave angles and the
// library's sines of them.
char32_t ribbonGlyph(double g, Facing facing, double twist, double argA, double argC) {
  if (facing == Facing::halfDisc) return edgeOnGlyph(g);
  if (facing == Facing::edgeOn) return kEdgeOn;
  return rampPick(kShades, shadeLevel(twist, std::sin(argA), std::sin(argC)));
}

// The same glyph, mostly without the library's sines: an enclosure of each sine decides the
// facing (|sine| is monotone on either side of 0, and both ends near 0 agree) and the shade (the
// level rises with every sine, so equal shades at both ends hold for everything between). Only
// when a threshold falls inside the enclosures, about once in 10^6 columns, are the sines needed.
// The walks carry the enclosures of the shading waves, whose angles advance evenly along the strip.
char32_t ribbonGlyph(double g, double argA, double argC, const SineEnclosureWalk& waveA,
                     const SineEnclosureWalk& waveC) {
  const SineEnclosure twist = sineEnclosure(g);
  const Facing facing = facingOf(twist.low);
  if (facing != facingOf(twist.high)) {
    const double exact = std::sin(g);
    return ribbonGlyph(g, facingOf(exact), exact, argA, argC);
  }
  if (facing != Facing::shaded) return ribbonGlyph(g, facing, 0, argA, argC);
  const SineEnclosure a = waveA.at(argA);
  const SineEnclosure c = waveC.at(argC);
  const char32_t darkest = rampPick(kShades, shadeLevel(twist.low, a.low, c.low));
  if (darkest == rampPick(kShades, shadeLevel(twist.high, a.high, c.high))) return darkest;
  return ribbonGlyph(g, facing, std::sin(g), argA, argC);
}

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
  // Nine interleaved noise streams; each meets its next column 0.108 further on, so it mostly
  // stays within one lattice cell from column to column.
  std::array<OrganicNoiseWalk, kShimmerStreams> shimmer{};
  for (std::uint64_t s = 0; s < kShimmerStreams; ++s) shimmer[s] = OrganicNoiseWalk(animationStream(kRibbon, 10 + s));

  const auto angleA = [&](double l) { return 0.47 * l - 0.61 * h; };
  const auto angleC = [&](double l) { return 1.83 * l - 0.41 * h + 0.8 * w; };
  SineEnclosureWalk waveA(angleA(0), 0.47 * k);
  SineEnclosureWalk waveC(angleC(0), 1.83 * k);

  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double l = k * column;
    const double g =
        h + l + 0.55 * (2 * shimmer[static_cast<std::size_t>(c) % kShimmerStreams](0.012 * column + p / 83) - 1);
    char32_t glyph = ribbonGlyph(g, angleA(l), angleC(l), waveA, waveC);
    waveA.advance();
    waveC.advance();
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
  return plainStrip(width, phase, kFullStripWidth, kNarrowFrames, drawRibbon);
}

// The shades by the low byte of their code point, which tells them apart from each other and from
// every other glyph of the ribbon; -1 for the rest.
constexpr std::array<std::int8_t, 256> kShadeByLowByte = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kShades.size(); ++i) table[kShades[i] & 0xFF] = static_cast<std::int8_t>(i);
  return table;
}();
static_assert(kShadeByLowByte[kFacingLeft & 0xFF] < 0 && kShadeByLowByte[kFacingRight & 0xFF] < 0 &&
              kShadeByLowByte[kEdgeOn & 0xFF] < 0 && kShadeByLowByte[kSpark & 0xFF] < 0);

// The index of a cell's glyph in kShades, or -1: a table look-up and one comparison in place of a
// search whose branches the mix of shades along the strip would keep mispredicting.
std::int64_t shadeIndexOf(char32_t cell) noexcept {
  const std::int64_t index = kShadeByLowByte[cell & 0xFF];
  return index >= 0 && kShades[static_cast<std::size_t>(index)] == cell ? index : -1;
}

// 0..1: the newest general onset's strength, easing to 0 over 680 ms.
double ribbonSoundPulse(const AudioSnapshot& s) {
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::general);
  if (!onset || onset->Age < std::chrono::nanoseconds::zero() || onset->Age >= kPulseLife) return 0;
  const double age = static_cast<double>(onset->Age.count()) / static_cast<double>(kPulseLife.count());
  return (1 - smoothstep(age)) * onset->Strength;
}

std::string ribbonSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active) return fitArt(ribbonArt(n, frame), n);

  RuneStrip cells(n);
  drawPlainStrip(cells, frame, kFullStripWidth, kNarrowFrames, drawRibbon);
  const double pulse = ribbonSoundPulse(s);
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const double f = static_cast<double>(frame);
  const double denominator = static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  // The spacing of treble sparks, 0 while the treble is too quiet for them (worked out only above
  // that threshold, so no meter value can overflow the subtraction).
  ColumnRhythm trebleSparks(frame / 7,
                            s.Treble > 0.46 ? std::max<std::int64_t>(19 - roundHalfAway(7 * s.Treble), 9) : 0);
  ColumnRhythm beatSparks(frame / 11, pulse > 0.66 ? 23 : 0);
  const auto waveAngle = [&](double column) { return 0.21 * column - 0.052 * f; };
  SineEnclosureWalk wave(waveAngle(0), 0.21);

  for (std::int64_t i = 0; i < n; ++i) {
    char32_t& cell = cells[i];
    const std::int64_t index = shadeIndexOf(cell);
    if (index >= 0) {
      const double column = static_cast<double>(i);
      const double steady =
          0.55 * interpolatedAudioBand(column / denominator * 31, s.Bands) + 0.25 * s.Bass + 0.2 * mid;
      // The shade after the music's step, and whether the beat's crest inverts it, for a value w
      // of the travelling wave.
      const auto shadeFor = [&](double w) {
        const double lift = steady + (0.18 + 0.68 * w) * pulse - 0.38;
        // However loud the meter claims to be, the shade moves at most across the whole ramp.
        const std::int64_t step = roundHalfAwayWithin(2.6 * lift, 4);
        return std::pair{std::clamp<std::int64_t>(index + step, 0, 4), w * pulse > 0.62};
      };
      // Without a beat any finite w gives the same shade. With one, both the step and the
      // inversion rise with w, so equal outcomes at the ends of the sine's enclosure hold for the
      // sine itself; only a threshold inside the enclosure needs the library's sine.
      std::int64_t shaded;
      bool inverted;
      if (pulse == 0) {
        std::tie(shaded, inverted) = shadeFor(0.5);
      } else {
        const double angle = waveAngle(column);
        const SineEnclosure sine = wave.at(angle);
        std::tie(shaded, inverted) = shadeFor(0.5 + 0.5 * sine.low);
        if (!(pulse > 0) || shadeFor(0.5 + 0.5 * sine.high) != std::pair{shaded, inverted}) {
          std::tie(shaded, inverted) = shadeFor(0.5 + 0.5 * std::sin(angle));
        }
      }
      cell = kShades[static_cast<std::size_t>(inverted ? 4 - shaded : shaded)];
    }
    wave.advance();
    const bool trebleSpark = trebleSparks.marks(i);
    const bool beatSpark = beatSparks.marks(i);
    if (trebleSpark || beatSpark) cell = kSpark;
  }
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily ribbon{"ribbon", ribbonArt, ribbonSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
