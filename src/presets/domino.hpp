// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvex {

// The stones of a strip: `size()` columns from `first`, `gap` apart, ascending. The layout depends
// only on the width and the run's seed, so it is described rather than listed.
class DominoRow {
 public:
  DominoRow() = default;
  DominoRow(std::int64_t first, std::int64_t gap, std::int64_t count) : first_(first), gap_(gap), count_(count) {}

  std::int64_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  // The column of stone i, 0 <= i < size().
  std::int64_t operator[](std::int64_t i) const noexcept { return first_ + i * gap_; }

 private:
  std::int64_t first_ = 0;
  std::int64_t gap_ = 1;
  std::int64_t count_ = 0;
};

// The stones of a strip of n columns, 2 or 3 apart; none for n < 1, and a single stone in the
// last column when the run's offset leaves no room for one.
DominoRow dominoPositions(std::int64_t n);

// The index of the stone nearest to column x, the earlier one on a tie; -1 without stones.
std::int64_t nearestDominoPosition(const DominoRow& stones, double x);

// One cycle of 192 phase steps: the chain falls from `fallStart` for `fallDuration` steps, lies
// flat for `pause` steps and rises again in the remaining ones.
struct DominoCycle {
  std::int64_t number = 0;
  std::int64_t t = 0;  // 0..191
  std::int64_t fallStart = 0;
  std::int64_t fallDuration = 0;
  std::int64_t pause = 0;
  bool fallFromFirst = true;  // the falling chain starts at the left-most stone
  bool riseFromFirst = true;
};

DominoCycle dominoCycleAt(std::int64_t phase);

enum class DominoStone : std::uint8_t { standing = 0, falling = 1, flat = 2, rising = 3 };

struct DominoStoneMotion {
  DominoStone state = DominoStone::standing;
  bool fromFirst = true;  // the direction of the chain in force
};

DominoStoneMotion dominoStoneMotion(const DominoCycle& cycle, std::int64_t stone, std::int64_t count);

// The jitter in [-0.28, 0.28) of one stone's turn in the chain; kind 1 while falling, 2 while rising.
double dominoStoneStagger(std::int64_t cycle, std::int64_t stone, std::uint64_t kind);

}  // namespace quorvex
