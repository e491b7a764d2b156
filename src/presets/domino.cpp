// SPDX-License-Identifier: MIT
#include "presets/domino.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

// Draws a row of domino stones that topple in a chain, lie flat for a while and rise again, once
// per cycle of 192 phases. Nothing is carried from frame to frame: the layout follows from the
// strip's width, a cycle's timing from draws keyed by its number, and each stone's state from
// both. With sound, the plain frame is drawn first, and recent onsets then knock over stones
// around a starting point. Both stages take their columns from dominoPositions, which is what
// keeps the cascades on the stones.
constexpr AnimationName kDomino = animationName("domino");
constexpr AnimationName kDominoLayout = animationName("domino-layout");
constexpr AnimationName kDominoStagger = animationName("domino-stagger");
constexpr AnimationName kDominoSound = animationName("domino_sound");

constexpr std::uint64_t kPhi = 0x9e3779b9;  // the 32-bit golden-ratio constant of the seed helpers
constexpr std::int64_t kCycleLength = 192;
constexpr std::int64_t kFullStripWidth = 8;

constexpr char32_t kSpace = U' ';
constexpr char32_t kStanding = U'\u25AE';      // ▮
constexpr char32_t kLeanRight = U'\u2572';     // ╲
constexpr char32_t kLeanLeft = U'\u2571';      // ╱
constexpr char32_t kFlat = U'\u2501';          // ━
constexpr char32_t kImpact = U'\u2022';        // •
constexpr char32_t kGapMark = U'\u00B7';       // ·
constexpr char32_t kSpark = U'\u2726';         // ✦
constexpr char32_t kStrongOrigin = U'\u25A3';  // ▣
constexpr char32_t kFaintOrigin = U'\u25AF';   // ▯

constexpr std::array<std::string_view, 5> kNarrowFrames{"▮·▮", "━·╲", "━·━", "╱·━", "▮·▮"};

// Serves as both the cutoff and the divisor of an onset's age, which keeps the cascade's progress
// from 0 to just below 1.
constexpr std::chrono::nanoseconds kCascadeLife = std::chrono::milliseconds(1050);

// A rising stone leans the opposite way from one falling in a chain from the same end.
char32_t stoneGlyph(DominoStoneMotion motion) {
  switch (motion.state) {
    case DominoStone::standing:
      return kStanding;
    case DominoStone::falling:
      return motion.fromFirst ? kLeanRight : kLeanLeft;
    case DominoStone::flat:
      return kFlat;
    case DominoStone::rising:
      break;
  }
  return motion.fromFirst ? kLeanLeft : kLeanRight;
}

// The full strip of n >= 1 columns into `cells`, which holds n spaces.
void drawDominoFrame(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const DominoCycle cycle = dominoCycleAt(phase);
  const DominoRow stones = dominoPositions(n);
  for (std::int64_t i = 0; i + 1 < stones.size(); ++i) {
    const std::int64_t a = stones[i];
    const std::int64_t b = stones[i + 1];
    const std::int64_t mid = (a + b) / 2;
    // Neighbours at columns 1 and 4 get their mark at 2. Stones side by side would have no ground
    // between them, and the midpoint would fall on a stone. The marks go in before the stones
    // because the impact test below reads them.
    if (mid != a && mid != b) cells[mid] = kGapMark;
  }
  for (std::int64_t i = 0; i < stones.size(); ++i) {
    const std::int64_t x = stones[i];
    const DominoStoneMotion motion = dominoStoneMotion(cycle, i, stones.size());
    cells[x] = stoneGlyph(motion);
    if (motion.state != DominoStone::falling) continue;
    // The impact mark only lands on empty ground, never on a gap mark or a stone.
    const std::int64_t beside = motion.fromFirst ? x + 1 : x - 1;
    if (beside >= 0 && beside < n && cells[beside] == kSpace) cells[beside] = kImpact;
  }
}

std::string dominoArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) {
    // Unlike the other presets, the narrow form keeps the strip's full width.
    std::string narrow = shortFrame(n, phase, kNarrowFrames);
    // The frames are three columns wide, so a strip of 5 gets two spaces; a space is one byte, so
    // bytes and columns agree here.
    narrow.append(static_cast<std::size_t>(n - std::min<std::int64_t>(n, 3)), ' ');
    return narrow;
  }
  RuneStrip cells(n);
  drawDominoFrame(cells, phase);
  return cells.encode();
}

// A spark on the outer side of a stone the cascade is knocking over.
void addDominoCollisionSpark(RuneStrip& cells, std::int64_t column, bool leftOfOrigin, double energy,
                             const AudioSnapshot& s) {
  // Written as a negated test so that a treble or energy that is not a number also draws nothing.
  if (!(s.Treble >= 0.3 && energy >= 0.18)) return;
  const std::int64_t beside = leftOfOrigin ? column - 1 : column + 1;
  if (beside < 0 || beside >= cells.size()) return;
  // Treble 0.8 with energy 0.7 gives 0.56 and a spark; 0.5 with 0.6 gives 0.3 and the smaller
  // mark. Stones are at least two columns apart, so this cell never holds one.
  cells[beside] = s.Treble * energy > 0.48 ? kSpark : kImpact;
}

// Where along the strip (0..1) an onset's cascade starts.
double cascadeAnchor(const AudioOnset& onset) {
  // A position that is not a number stands for a centred sound.
  const double position = std::isfinite(onset.Position) ? onset.Position : 0.0;
  double anchor;
  if (std::abs(position) < 0.04) {
    // A centred sound starts at its own pseudo-random stone, the same one for the same onset.
    const std::uint64_t key = onset.ID != 0 ? onset.ID : std::max<std::uint64_t>(onset.Sequence, 1);
    anchor = 0.52 * animationRandom(kDominoSound, kPhi + 1, static_cast<std::int64_t>(key)) + 0.24;
  } else {
    // Positions from -1 to 1 map to 0.16 to 0.84 of the strip.
    anchor = 0.5 + 0.34 * std::clamp(position, -1.0, 1.0);
  }
  if (onset.Region == AudioRegion::bass) {
    // Both region formulas pull the anchor towards the middle and leave 0.5 where it is, bass more
    // strongly: 0.84 becomes 0.738 for bass and about 0.779 for high.
    anchor = anchor * 0.7 + 0.15;
  } else if (onset.Region == AudioRegion::high) {
    anchor = anchor * 0.82 + 0.09;
  }
  return std::clamp(anchor, 0.08, 0.92);
}

// Overwrites the stones within the cascade's reach of its origin; stones farther out keep the
// glyphs of the plain frame or of an earlier cascade.
void applyDominoSoundCascade(RuneStrip& cells, const DominoRow& stones, const AudioOnset& onset,
                             const AudioSnapshot& s) {
  const std::int64_t stoneCount = stones.size();
  // A strength that is not a positive number knocks nothing over.
  if (cells.size() == 0 || stoneCount == 0 || onset.Age < std::chrono::nanoseconds::zero() ||
      onset.Age >= kCascadeLife || !(onset.Strength > 0)) {
    return;
  }
  const double p = static_cast<double>(onset.Age.count()) / static_cast<double>(kCascadeLife.count());
  const double energy = (1 - smoothstep(p)) * onset.Strength;
  // The energy fades with age, so a weak onset ends here before its full life is over.
  if (energy < 0.035) return;

  const std::int64_t origin =
      nearestDominoPosition(stones, static_cast<double>(cells.size() - 1) * cascadeAnchor(onset));
  if (origin == -1) return;

  const double count = static_cast<double>(stoneCount);
  // Counted in stones, not columns. Strength 1 with bass and low-mid at 0.5 over 20 stones gives
  // 2.5 + 3.5 + 4.2 + 1.4 = 11.6, or about 7.2 for a high onset.
  double reach = 2.5 + 3.5 * onset.Strength + 0.42 * s.Bass * count + 0.14 * s.LowMid * count;
  if (onset.Region == AudioRegion::high) reach *= 0.62;
  // The cascade grows from nothing to its full reach, faster with more low-mid energy.
  reach *= smoothstep(std::min(1.0, (0.72 + 0.48 * s.LowMid) * p));

  for (std::int64_t i = 0; i < stoneCount; ++i) {
    const std::int64_t column = stones[i];
    const double d = static_cast<double>(std::abs(i - origin));
    // With a reach of 3, the origin and two stones on each side lie flat, the third leans and the
    // fourth is untouched.
    if (d < reach - 0.85) {
      cells[column] = kFlat;
    } else if (std::abs(d - reach) <= 0.85) {
      const bool leftOfOrigin = i < origin;
      cells[column] = leftOfOrigin ? kLeanLeft : kLeanRight;
      addDominoCollisionSpark(cells, column, leftOfOrigin, energy, s);
    }
  }
  // Drawn after the loop, which has already written the origin's own stone. It shows for about the
  // first 178 milliseconds.
  if (p < 0.17) cells[stones[origin]] = energy > 0.62 ? kStrongOrigin : kFaintOrigin;
}

std::string dominoSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active || n < kFullStripWidth) return dominoArt(n, frame);
  RuneStrip cells(n);
  drawDominoFrame(cells, frame);
  // The layout draws use a fixed index, so the same width gives the very columns drawDominoFrame
  // has just used.
  const DominoRow stones = dominoPositions(n);
  // The last three onsets of the list at most; a later cascade overwrites an earlier one.
  const std::int64_t m = std::clamp<std::int64_t>(s.OnsetCount, 0, kMaxSnapshotOnsets);
  for (std::int64_t k = std::max<std::int64_t>(m - 3, 0); k < m; ++k) {
    applyDominoSoundCascade(cells, stones, s.Onsets[static_cast<std::size_t>(k)], s);
  }
  return cells.encode();
}

}  // namespace

DominoRow dominoPositions(std::int64_t n) {
  if (n < 1) return {};
  // The lowest gap is 2, which always leaves ground between two stones.
  const std::int64_t gap = saturatingFloor(2 * animationRandom(kDominoLayout, kPhi + 1, 0)) + 2;
  const std::int64_t offset =
      saturatingFloor(animationRandom(kDominoLayout, 2 * kPhi + 1, 0) * static_cast<double>(gap));
  // A strip too narrow for the offset still gets one stone, moved onto its last column.
  if (n <= offset) return {std::min(offset, n - 1), gap, 1};
  // The division rounds up: 10 columns with offset 1 and gap 3 give (9 + 2) / 3 = 3 stones, at
  // columns 1, 4 and 7.
  return {offset, gap, (n - offset + gap - 1) / gap};
}

// Returns the stone's index, not its column, or -1 for an empty row. On a tie the earlier stone
// wins.
std::int64_t nearestDominoPosition(const DominoRow& stones, double x) {
  std::int64_t best = -1;
  double bestDistance = 0;
  for (std::int64_t i = 0; i < stones.size(); ++i) {
    const double distance = std::abs(static_cast<double>(stones[i]) - x);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

DominoCycle dominoCycleAt(std::int64_t phase) {
  DominoCycle cycle;
  // Floor division, without forming 192 × number (which could leave the range).
  cycle.t = wrapIndex(phase, kCycleLength);
  // Phase -1 belongs to cycle -1 at t 191, and phase -192 to the same cycle at t 0.
  cycle.number = phase / kCycleLength - (phase % kCycleLength < 0 ? 1 : 0);
  // Keyed by the cycle's number, so every phase of a cycle gets the same timing.
  const auto draw = [&](std::uint64_t salt) { return eventRandom(kDomino, 1, salt, cycle.number); };
  // If every draw were 0.5, the fall would start at 22 and last 83, the pause would take 21, and
  // the rise would run from 126 to the cycle's end.
  cycle.fallStart = saturatingFloor(17 * draw(1)) + 14;
  cycle.fallDuration = saturatingFloor(31 * draw(2)) + 68;
  cycle.pause = saturatingFloor(19 * draw(3)) + 12;
  cycle.fallFromFirst = draw(4) < 0.5;
  // About 65 times in 100 the rise starts from the end opposite to the fall.
  cycle.riseFromFirst = (draw(5) < 0.65) != cycle.fallFromFirst;
  return cycle;
}

double dominoStoneStagger(std::int64_t cycle, std::int64_t stone, std::uint64_t kind) {
  // The index wraps modulo 2^64 like every seed index, however long the daemon has run.
  const std::uint64_t index = static_cast<std::uint64_t>(stone) + 512 * static_cast<std::uint64_t>(cycle);
  return (2 * animationRandom(kDominoStagger, kind + kPhi, static_cast<std::int64_t>(index)) - 1) * 0.28;
}

DominoStoneMotion dominoStoneMotion(const DominoCycle& cycle, std::int64_t stone, std::int64_t count) {
  const std::int64_t t = cycle.t;
  if (count <= 0 || t < cycle.fallStart) return {DominoStone::standing, cycle.fallFromFirst};
  // How far the chain has passed this stone. With 10 stones, ease 0.5 and no stagger the front is
  // at 5.5: rank 4 gets 1.5 and is down, rank 5 gets 0.5 and is moving, rank 6 gets -0.5 and
  // waits. The extra 1 in the count takes the last rank to at least 1.72 at full ease, past the
  // 1.25 that ends a stone's movement.
  const auto chainFront = [&](std::int64_t elapsed, std::int64_t window, bool fromFirst, std::uint64_t kind) {
    const std::int64_t rank = fromFirst ? stone : count - stone - 1;
    const double ease = smoothstep(static_cast<double>(elapsed) / static_cast<double>(window));
    return ease * static_cast<double>(count + 1) -
           (dominoStoneStagger(cycle.number, stone, kind) + static_cast<double>(rank));
  };
  if (t < cycle.fallStart + cycle.fallDuration) {
    const double p = chainFront(t - cycle.fallStart, cycle.fallDuration, cycle.fallFromFirst, 1);
    const DominoStone state = p > 1.25 ? DominoStone::flat : p > 0 ? DominoStone::falling : DominoStone::standing;
    return {state, cycle.fallFromFirst};
  }
  const std::int64_t riseStart = cycle.fallStart + cycle.fallDuration + cycle.pause;
  if (t < riseStart) return {DominoStone::flat, cycle.riseFromFirst};
  // The rise takes whatever the cycle has left, so its speed depends on the earlier draws; the
  // lower limit of 1 keeps the divisor positive.
  const double p =
      chainFront(t - riseStart, std::max<std::int64_t>(kCycleLength - riseStart, 1), cycle.riseFromFirst, 2);
  const DominoStone state = p > 1.25 ? DominoStone::standing : p > 0 ? DominoStone::rising : DominoStone::flat;
  return {state, cycle.riseFromFirst};
}

namespace families {
const PresetFamily domino{"domino", dominoArt, dominoSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
