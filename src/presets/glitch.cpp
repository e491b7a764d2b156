// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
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

constexpr AnimationName kGlitch = animationName("glitch");
constexpr AnimationName kGlitchSound = animationName("glitch_sound");
constexpr AnimationName kGlitchSoundBeat = animationName("glitch_sound_beat");
constexpr std::uint64_t kGolden = 0x9e3779b9;

constexpr std::array<std::string_view, 4> kNarrowFrames{"───", "╍╪─", "░╳▓", "─┄╴"};

constexpr char32_t kLine = U'\u2500';         // ─
constexpr char32_t kDashes = U'\u2504';       // ┄
constexpr char32_t kHeavyDashes = U'\u254D';  // ╍
constexpr char32_t kCross = U'\u2573';        // ╳

// Numbered 0 to 6: a burst cycles through them from an offset per event.
constexpr std::array<char32_t, 7> kCorruption{U'\u2574', U'\u2576', U'\u256A', U'\u2573',
                                              U'\u2591', U'\u2592', U'\u2593'};  // ╴ ╶ ╪ ╳ ░ ▒ ▓
constexpr std::array<char32_t, 3> kLineEnds{U'\u2574', U'\u2576', U'\u256A'};    // ╴ ╶ ╪
constexpr std::array<char32_t, 6> kWindow{U'\u2574', U'\u2576', U'\u256A',
                                          U'\u2573', U'\u2591', U'\u2592'};             // ╴ ╶ ╪ ╳ ░ ▒
constexpr std::array<char32_t, 4> kBlocks{U'\u2591', U'\u2592', U'\u2593', U'\u2573'};  // ░ ▒ ▓ ╳

constexpr std::chrono::nanoseconds kBlockLife = std::chrono::milliseconds(1100);
constexpr std::chrono::nanoseconds kBurstLife = std::chrono::milliseconds(920);

// A short tear of corrupted cells around a random centre, densest at its middle and at the peak
// of its envelope.
void drawBurst(RuneStrip& cells, const OrganicEvent& event) {
  const std::int64_t n = cells.size();
  const std::int64_t index = event.Index;
  const std::int64_t centre =
      saturatingFloor(static_cast<double>(n - 1) * animationRandom(kGlitch, kGolden + 4, index));
  const std::int64_t half = saturatingFloor(animationRandom(kGlitch, 2 * kGolden + 4, index) *
                                            static_cast<double>(std::max<std::int64_t>(n / 8, 3)));
  const std::int64_t shift = saturatingFloor(7 * animationRandom(kGlitch, 3 * kGolden + 4, index));
  const AnimationStream keep = animationStream(kGlitch, static_cast<std::uint64_t>(index) + 100);
  const double falloff = static_cast<double>(half + 2);
  const std::int64_t last = std::min(centre + half + 2, n - 1);
  for (std::int64_t j = std::max<std::int64_t>(centre - half - 2, 0); j <= last; ++j) {
    // A real ratio, so that the burst thins out toward its edges.
    const double density = (1 - 0.62 * static_cast<double>(std::abs(j - centre)) / falloff) * event.Envelope;
    if (animationRandom(keep, j) > density) continue;
    cells[j] = kCorruption[static_cast<std::size_t>(std::abs(index + shift + j - 3) % 7)];
  }
}

// The full strip into `cells` (at least 8 of them): a dashed line whose two marks drift in
// opposite directions, torn by the bursts.
void drawGlitchStrip(RuneStrip& cells, std::int64_t phase) {
  for (std::int64_t c = 0; c < cells.size(); ++c) {
    if ((c + phase / 7) % 29 == 0) {
      cells[c] = kHeavyDashes;
    } else if ((c - phase / 11) % 17 == 0) {
      cells[c] = kDashes;
    } else {
      cells[c] = kLine;
    }
  }
  const double p = static_cast<double>(phase);
  for (const OrganicEventList& events :
       {organicEvents(kGlitch, 1, p, 33, 5, 13), organicEvents(kGlitch, 2, p + 17, 57, 4, 9)}) {
    for (const OrganicEvent& event : events) drawBurst(cells, event);
  }
}

std::string glitchArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kDrawnStripFullWidth, kNarrowFrames, drawGlitchStrip);
}

// |k + id| mod `count` of the signed sum, for any id: no wrap of the unsigned id decides it.
std::size_t absoluteSumModulo(std::int64_t k, std::uint64_t id, std::uint64_t count) {
  const std::uint64_t magnitude = k >= 0 ? 0 : static_cast<std::uint64_t>(-k);
  if (k >= 0) return static_cast<std::size_t>((static_cast<std::uint64_t>(k) % count + id % count) % count);
  if (id >= magnitude) return static_cast<std::size_t>((id - magnitude) % count);
  return static_cast<std::size_t>((magnitude - id) % count);
}

// Flux and level break the line into dashes; treble scatters broken line ends.
void addGlitchSoundDashes(RuneStrip& cells, std::int64_t frame, std::int64_t q, const AudioSnapshot& s) {
  const std::int64_t step = frame / 5;
  const std::int64_t dashEvery = std::max<std::int64_t>(19 - q, 5);
  const std::int64_t endsEvery = soundSpacing(19, s.Treble * 9, 7);
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    if ((step + i) % dashEvery == 0 && cells[i] == kLine) cells[i] = kDashes;
    if (s.Treble > 0.32 && (step + 3 * i) % endsEvery == 0) {
      cells[i] = kLineEnds[static_cast<std::size_t>(wrapIndex(step + i, 3))];
    }
  }
}

// A corrupted window that drifts along the strip with slow noise.
void addGlitchSoundWindow(RuneStrip& cells, std::int64_t frame, double amount) {
  if (!(amount >= 0.16)) return;
  const std::int64_t n = cells.size();
  // Real division: the window drifts between lattice points instead of jumping every 58 frames.
  const double drift = organicNoise(kGlitchSound, 8, static_cast<double>(frame) / 58);
  const std::int64_t centre = std::clamp<std::int64_t>(saturatingFloor(static_cast<double>(n - 1) * drift), 0, n - 1);
  const std::int64_t half = roundHalfAway(std::min(10.0, 0.1 * static_cast<double>(n)) * amount);
  const AnimationStream corrupt = animationStream(kGlitchSound, 80);
  const std::int64_t last = std::min(centre + half + 2, n - 1);
  for (std::int64_t i = std::max<std::int64_t>(centre - half - 2, 0); i <= last; ++i) {
    if (animationRandom(corrupt, i + frame / 9) <= amount) {
      cells[i] = kWindow[static_cast<std::size_t>(std::abs(i + frame / 7) % 6)];
    }
  }
}

struct GlitchBlock {
  std::int64_t centre;
  std::int64_t half;
};

std::optional<GlitchBlock> glitchSoundBlock(std::int64_t n, const AudioOnset& onset) {
  if (n < 1 || onset.Region != AudioRegion::bass || onset.Age < std::chrono::nanoseconds::zero() ||
      onset.Age >= kBlockLife) {
    return std::nullopt;
  }
  const double p = stereoPosition(onset.Position);
  const double last = static_cast<double>(n - 1);
  const std::int64_t base = roundHalfAway((0.5 + 0.4 * p) * last);
  // Slides by up to a tenth of the strip toward the side of the sound; the middle counts as right.
  const double slide = 0.1 * static_cast<double>(n) * ageFraction(onset.Age, kBlockLife);
  const double drift = std::trunc(p < 0 ? -slide : slide);
  const std::int64_t centre = std::clamp<std::int64_t>(base + static_cast<std::int64_t>(drift), 0, n - 1);
  // Beyond the strip's width a wider block covers no more cells, and one of negative width none.
  const std::int64_t half =
      std::clamp<std::int64_t>(roundHalfAway(std::min(5.0, 0.06 * static_cast<double>(n)) * onset.Strength), -n - 1,
                               n) +
      1;
  return GlitchBlock{centre, half};
}

// A bass onset displaces a block of shaded cells.
void addGlitchSoundDisplacement(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::bass);
  if (!onset || n == 0) return;
  const std::optional<GlitchBlock> block = glitchSoundBlock(n, *onset);
  if (!block) return;
  const std::int64_t first = std::max(-block->half, -block->centre);
  const std::int64_t last = std::min(block->half, n - 1 - block->centre);
  for (std::int64_t k = first; k <= last; ++k) {
    cells[block->centre + k] = kBlocks[absoluteSumModulo(k, onset->ID, kBlocks.size())];
  }
}

struct GlitchBurst {
  std::int64_t centre;
  std::int64_t half;
  double intensity;
};

std::optional<GlitchBurst> glitchSoundBeatPulse(std::int64_t n, const AudioOnset& onset) {
  if (n < 1 || onset.Region != AudioRegion::general || onset.Age < std::chrono::nanoseconds::zero() ||
      onset.Age >= kBurstLife) {
    return std::nullopt;
  }
  const double l = ageFraction(onset.Age, kBurstLife);
  const std::int64_t centre = roundHalfAway((0.34 * stereoPosition(onset.Position) + 0.5) * static_cast<double>(n - 1));
  const std::int64_t spread =
      std::max<std::int64_t>(std::min<std::int64_t>(roundHalfAway(0.11 * static_cast<double>(n)), 12), 2) - 1;
  // Widens from one cell each side to spread + 1 as the onset ages.
  const std::int64_t half = roundHalfAway(smoothstep(l) * static_cast<double>(spread)) + 1;
  const double flicker = std::sin(3 * std::numbers::pi * l);
  const double intensity = (1 - smoothstep(l)) * onset.Strength * (0.42 * (flicker * flicker) + 0.58);
  return GlitchBurst{centre, half, intensity};
}

// A general onset bursts into a ring of noise around a ╳.
void addGlitchSoundBeatPulse(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::general);
  if (!onset) return;
  const std::optional<GlitchBurst> burst = glitchSoundBeatPulse(n, *onset);
  if (!burst) return;
  const auto index = static_cast<std::int64_t>(onset->ID);
  const double halfWidth = static_cast<double>(std::max<std::int64_t>(burst->half, 1));
  const std::int64_t first = std::max(-burst->half, -burst->centre);
  const std::int64_t last = std::min(burst->half, n - 1 - burst->centre);
  for (std::int64_t j = first; j <= last; ++j) {
    // Real division: the burst fades toward its rim.
    const double d = (1 - static_cast<double>(std::abs(j)) / halfWidth * 0.55) * burst->intensity;
    const std::uint64_t stream = static_cast<std::uint64_t>(burst->half + j + 1) * 2654435769ULL + 1;
    if (animationRandom(kGlitchSoundBeat, stream, index) <= d) {
      cells[burst->centre + j] = kBlocks[static_cast<std::size_t>(std::min<std::int64_t>(saturatingFloor(4 * d), 3))];
    }
  }
  cells[burst->centre] = kCross;
}

void glitchPlainCells(RuneStrip& cells, std::int64_t phase) {
  drawPlainStrip(cells, phase, kDrawnStripFullWidth, kNarrowFrames, drawGlitchStrip);
}

std::string glitchSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const double mixed = 0.82 * s.SpectralFlux + 0.18 * s.Level;
  const double amount = std::isnan(mixed) ? 0.0 : std::clamp(mixed, 0.0, 1.0);
  addGlitchSoundDashes(cells, frame, roundHalfAway(12 * amount), s);
  addGlitchSoundWindow(cells, frame, amount);
  addGlitchSoundDisplacement(cells, s);
  addGlitchSoundBeatPulse(cells, s);
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily glitch{.name = "glitch",
                          .plain = glitchArt,
                          .sound = soundOverOwnPlainStrip<glitchArt, glitchPlainCells, glitchSoundOverPlain>,
                          .narrowFrames = kNarrowFrames,
                          .plainCells = glitchPlainCells,
                          .soundOverPlain = glitchSoundOverPlain};
}  // namespace families

}  // namespace quorvex
