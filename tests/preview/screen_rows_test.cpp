// SPDX-License-Identifier: MIT
#include "preview/screen_rows.hpp"

#include <gmock/gmock.h>

namespace quorvex {
namespace {

// Checks how a view is broken into rows for a screen of a given width and height. Each case
// carries the input and the exact rows expected, and one parameterized test compares them with
// what screenRows returns. The title becomes the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct RowsCase {
  std::string title;
  std::string view;
  std::int64_t width;
  std::int64_t height;
  std::vector<std::string> rows;
};

class ScreenRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ScreenRows, FitTheScreen) {
  EXPECT_EQ(screenRows(GetParam().view, GetParam().width, GetParam().height), GetParam().rows);
}

// At width 20, "preview needs at" takes 16 columns and " least" would make 22, so the row ends
// there and the space at the break is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenRows,
    ::testing::Values(RowsCase{"LinesThatFitStayAsTheyAre", "ab\n\ncd", 2, 5, {"ab", "", "cd"}},
                      RowsCase{"LongMessageWrapsAtSpaces",
                               "preview needs at least 29 terminal columns (currently 20)",
                               20,
                               40,
                               {"preview needs at", "least 29 terminal", "columns (currently", "20)"}},
                      RowsCase{"WordWiderThanTheScreenIsCut", "abcdefgh ij", 3, 10, {"abc", "def", "gh", "ij"}},
                      RowsCase{"BreaksRightAfterAFittingWord", "abc def", 3, 10, {"abc", "def"}},
                      RowsCase{"WideCharactersCountTwoColumns", "日本語", 4, 10, {"日本", "語"}},
                      RowsCase{"NeverMoreRowsThanTheScreen", "a\nb\nc", 1, 2, {"a", "b"}},
                      RowsCase{"WrappedRowsCountTowardsTheHeight", "aa bb cc", 2, 2, {"aa", "bb"}},
                      RowsCase{"CharacterWiderThanTheScreenStillAdvances", "日x", 1, 5, {"日", "x"}},
                      RowsCase{"NoScreen", "abc", 0, 5, {}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.title; });

}  // namespace
}  // namespace quorvex
