// SPDX-License-Identifier: MIT
#include "presets/column_memos.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using ColumnMemosTest = SeededEngineTest;

constexpr AnimationName kName = animationName("column_memos_test");
constexpr std::uint64_t kFirstStream = 100;

// Every column the memo gives at `position` is the organic noise it stands for, bit for bit.
void expectExactNoise(ColumnNoiseMemo& memo, double position, const std::string& step) {
  memo.moveTo(position);
  // The last columns inside the store and the first beyond it too.
  const auto stored = static_cast<std::int64_t>(RuneStrip::kInlineCapacity);
  for (const std::int64_t column : std::vector<std::int64_t>{0, 1, 7, 97, 219, stored - 1, stored, 600}) {
    EXPECT_EQ(memo(column), organicNoise(kName, kFirstStream + static_cast<std::uint64_t>(column), position))
        << step << ", column " << column;
  }
}

// A kept lattice value that outlived its cell or its seed would show here as a value that is
// right for an earlier position or seed only.
TEST_F(ColumnMemosTest, KeptValuesFollowTheCellAndTheSeed) {
  struct Step {
    std::string what;
    double position;
    std::uint64_t seed;
  };
  const std::vector<Step> steps{
      {"first frame", 3.25, 0},
      {"same cell, moved within it", 3.75, 0},
      {"next cell", 4.1, 0},
      {"back to the first cell", 3.5, 0},
      {"seed changed, same cell", 3.5, 12345},
      {"seed changed back", 3.5, 0},
      {"a whole position (the lower lattice value itself)", 9.0, 0},
      {"a negative position", -2.6, 0},
      {"a position beyond the int64 range", 1e300, 0},
  };
  ColumnNoiseMemo memo(kName, kFirstStream);
  for (const Step& step : steps) {
    animationSeed = step.seed;
    expectExactNoise(memo, step.position, step.what);
  }
}

// A store drawn for one seed would keep giving that seed's columns after the seed changed.
TEST_F(ColumnMemosTest, FixedDrawsFollowTheSeed) {
  ColumnRandomMemo memo(kName, 10);
  const auto stored = static_cast<std::int64_t>(RuneStrip::kInlineCapacity);
  for (const std::uint64_t seed : {0ULL, 12345ULL, 0ULL, ~0ULL}) {
    animationSeed = seed;
    memo.refresh();
    for (const std::int64_t column : std::vector<std::int64_t>{0, 1, 97, 219, stored - 1, stored, 600}) {
      EXPECT_EQ(memo(column), animationRandom(kName, 10, column)) << "seed " << seed << ", column " << column;
    }
  }
}

}  // namespace
}  // namespace quorvex
