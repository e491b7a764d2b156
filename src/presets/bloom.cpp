// SPDX-License-Identifier: MIT
#include "presets/bloom.hpp"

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

constexpr AnimationName kBloom = animationName("bloom");
constexpr AnimationName kBloomSound = animationName("bloom_sound");
constexpr std::uint64_t kGolden = 0x9e3779b9;

constexpr std::array<std::string_view, 5> kNarrowFrames{" · ", "╴⌁ ", "⌁•╶", "❧⌁✦", " ⌁ "};

constexpr std::array<char32_t, 3> kFlowerHeads{U'\u2726', U'\u2727', U'\u2022'};  // ✦ ✧ •
constexpr char32_t kLeaf = U'\u2767';                                             // ❧
constexpr char32_t kBud = U'\u2301';                                              // ⌁
constexpr char32_t kStemTip = U'\u2574';                                          // ╴
constexpr char32_t kStem = U'\u2500';                                             // ─
constexpr char32_t kThickStem = U'\u2501';                                        // ━
constexpr char32_t kPollen = U'\u00B7';                                           // ·
constexpr char32_t kBigPollen = U'\u2022';                                        // •
constexpr char32_t kOpenFlower = U'\u2726';                                       // ✦

constexpr std::chrono::nanoseconds kFlowerLife = std::chrono::milliseconds(1500);

}  // namespace

// A stem grows from its root, carries leaves and buds, opens a flower at its tip once grown, then
// withers back. A later stem overwrites an earlier one.
void drawBloomStem(RuneStrip& cells, const OrganicEvent& event) {
  const std::int64_t n = cells.size();
  const std::int64_t index = event.Index;
  const std::int64_t root = saturatingFloor(static_cast<double>(n - 1) * animationRandom(kBloom, kGolden + 4, index));
  const std::int64_t direction = animationRandom(kBloom, 2 * kGolden + 4, index) < 0.5 ? -1 : 1;
  const std::int64_t reach =
      saturatingFloor((0.16 + 0.38 * animationRandom(kBloom, 3 * kGolden + 4, index)) * static_cast<double>(n));
  double grow = smoothstep(std::min(1.0, event.Progress / 0.68));
  if (event.Progress > 0.78) grow = grow * (1 - smoothstep((event.Progress - 0.78) / 0.22));
  const std::int64_t length = std::max<std::int64_t>(1, saturatingFloor(grow * static_cast<double>(reach)));
  const bool flowering = event.Progress > 0.38 && event.Envelope > 0.48;
  const char32_t flower =
      kFlowerHeads[scaledIndex(kFlowerHeads.size(), animationRandom(kBloom, 4 * kGolden + 5, index))];
  for (std::int64_t j = 0; j <= length; ++j) {
    const std::int64_t column = root + direction * j;
    if (column < 0 || column >= n) break;
    // A real ratio: the tip is the last fifth of the stem, not only its last cell.
    const double g = static_cast<double>(j) / static_cast<double>(length);
    char32_t glyph;
    if (j == length && flowering) {
      glyph = flower;
    } else if (j >= 3 && (index + j) % 9 == 0 && event.Envelope > 0.36) {
      glyph = kLeaf;
    } else if (j >= 2 && (index + j) % 5 == 0) {
      glyph = kBud;
    } else if (g > 0.82) {
      glyph = kStemTip;
    } else {
      glyph = kStem;
    }
    cells[column] = glyph;
  }
}

namespace {

// The full strip into `cells` (at least 8 of them, all spaces).
void drawBloomStrip(RuneStrip& cells, std::int64_t phase) {
  const double p = static_cast<double>(phase);
  for (const OrganicEventList& events :
       {organicEvents(kBloom, 1, p, 58, 72, 108), organicEvents(kBloom, 2, 31 + p, 83, 82, 126)}) {
    for (const OrganicEvent& event : events) drawBloomStem(cells, event);
  }
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == U' ' && organicNoise(kBloom, static_cast<std::uint64_t>(200 + i), p / 35) > 0.988)
      cells[i] = kPollen;
  }
}

std::string bloomArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kDrawnStripFullWidth, kNarrowFrames, drawBloomStrip);
}

// Stems thicken with the bass, tips bud and buds leaf with the mids, pollen swells with the treble.
void addBloomSoundReactions(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s, double mid) {
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    char32_t& cell = cells[i];
    if (cell == kStem) {
      if (s.Bass > 0.4) cell = kThickStem;
    } else if (cell == kStemTip) {
      if (mid > 0.38 && (i + frame / 9) % 3 == 0) cell = kBud;
    } else if (cell == kBud) {
      if (mid > 0.52 && (i + frame / 11) % 4 == 0) cell = kLeaf;
    } else if (cell == kPollen) {
      if (s.Treble > 0.38) cell = kBigPollen;
    }
  }
}

struct BloomOpenness {
  AudioOnset onset;
  double openness;
};

// The general onset that opens a flower, with how far open it is; nothing when the newest one is
// too weak or not within its life.
std::optional<BloomOpenness> bloomSoundOpenness(std::int64_t frame, const AudioSnapshot& s) {
  const double drift =
      std::sin((2 * organicNoise(kBloomSound, 1, 0.47) - 1) * 0.8 + 0.018 * static_cast<double>(frame));
  const double base = 0.56 * s.Level + 0.12 + 0.2 * (0.5 + 0.5 * drift);
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::general);
  if (!onset || !(onset->Strength >= 0.48) || onset->Age < std::chrono::nanoseconds::zero() ||
      onset->Age >= kFlowerLife) {
    return std::nullopt;
  }
  const double fading = (1 - smoothstep(ageFraction(onset->Age, kFlowerLife))) * onset->Strength;
  return BloomOpenness{*onset, std::min(1.0, std::max(base, fading))};
}

struct FlowerSpan {
  std::int64_t left;
  std::int64_t right;
};

FlowerSpan addBloomSoundFlower(RuneStrip& cells, const BloomOpenness& bloom, double mid) {
  const std::int64_t n = cells.size();
  const double last = static_cast<double>(n - 1);
  const std::int64_t h =
      std::clamp<std::int64_t>(roundHalfAway((0.5 + 0.4 * stereoPosition(bloom.onset.Position)) * last), 0, n - 1);
  // Past twice the strip a radius covers the same cells and marks none of them as petals (their
  // ratio stays below 0.72), so a wild mid level is bounded there without changing the picture.
  const std::int64_t bound = 2 * n + 4;
  const std::int64_t r = std::clamp<std::int64_t>(
      roundHalfAway((2 + std::min(8.0, 0.1 * static_cast<double>(n)) * mid) * bloom.openness), -bound, bound);
  const FlowerSpan span{std::max<std::int64_t>(h - r - 2, 0), std::min<std::int64_t>(h + r + 2, n - 1)};
  const double petalScale = static_cast<double>(std::max<std::int64_t>(r + 2, 1));
  for (std::int64_t i = span.left; i <= span.right; ++i) {
    if (i == h) {
      cells[i] = kOpenFlower;
    } else if (static_cast<double>(std::abs(i - h)) / petalScale > 0.72) {
      cells[i] = kBud;
    } else if (cells[i] == U' ') {
      cells[i] = kStem;
    }
  }
  return span;
}

void addBloomSoundPollen(RuneStrip& cells, std::int64_t frame, const std::optional<BloomOpenness>& bloom,
                         FlowerSpan span, const AudioSnapshot& s) {
  if (!(s.Treble >= 0.36)) return;
  const std::int64_t n = cells.size();
  // The span lies within [−2n − 2, 3n + 2], so from this grain on every offset falls off both
  // ends: a wild treble level costs no more than a loud one.
  const std::int64_t lastGrain = std::min<std::int64_t>(roundHalfAway(3 * s.Treble), 2 * n + 4);
  const std::int64_t jitter = bloom ? static_cast<std::int64_t>(bloom->onset.ID % 3) - 1 : 0;
  for (std::int64_t k = 0; k <= lastGrain; ++k) {
    const std::int64_t o = 3 * k + (frame / 12) % 4;
    const std::int64_t c = (k % 2 != 0 ? span.right + o + 2 : span.left - o - 2) + jitter;
    if (c >= 0 && c < n) cells[c] = kPollen;
  }
}

void bloomPlainCells(RuneStrip& cells, std::int64_t phase) {
  drawPlainStrip(cells, phase, kDrawnStripFullWidth, kNarrowFrames, drawBloomStrip);
}

std::string bloomSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const double mid = (s.LowMid + s.HighMid) * 0.5;
  addBloomSoundReactions(cells, frame, s, mid);
  const std::optional<BloomOpenness> bloom = bloomSoundOpenness(frame, s);
  const FlowerSpan span = bloom ? addBloomSoundFlower(cells, *bloom, mid) : FlowerSpan{n / 2, n / 2};
  addBloomSoundPollen(cells, frame, bloom, span, s);
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily bloom{.name = "bloom",
                         .plain = bloomArt,
                         .sound = soundOverOwnPlainStrip<bloomArt, bloomPlainCells, bloomSoundOverPlain>,
                         .narrowFrames = kNarrowFrames,
                         .plainCells = bloomPlainCells,
                         .soundOverPlain = bloomSoundOverPlain};
}  // namespace families

}  // namespace quorvex
