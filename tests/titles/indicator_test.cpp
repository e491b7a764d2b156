// SPDX-License-Identifier: MIT
#include "titles/indicator.hpp"

#include <gtest/gtest.h>

namespace quorvex::titleindicator {
namespace {

TEST(IndicatorMark, WritesPrefixStateAndId) {
  const auto mark = Mark("registered", 42);
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(*mark, "_dorvane_app_indicator_v1_registered_42");
}

TEST(IndicatorMark, RefusesUnknownStatesAndNonPositiveIds) {
  // A state must match exactly: this one has a capital letter and a newline. The message shows the
  // newline escaped, so it stays on one line.
  const auto badState = Mark("Registered\n", 42);
  ASSERT_FALSE(badState.has_value());
  EXPECT_EQ(badState.error().message(), "unsupported application indicator state \"Registered\\n\"");
  // The state used here is a valid one, so the refusal comes from the id alone.
  for (const std::int64_t id : {0, -3}) {
    const auto badId = Mark("pinned", id);
    ASSERT_FALSE(badId.has_value());
    EXPECT_EQ(badId.error().message(), "application indicator container ID must be positive");
  }
}

TEST(IndicatorParse, AcceptsOnlyTheSpellingMarkWrites) {
  struct Case {
    const char* mark;
    bool ok;
    const char* state;
    std::int64_t id;
  };
  // A leading zero, a sign or a trailing space would let several spellings stand for one id, so
  // they are refused. 9223372036854775807 is the largest signed 64-bit value; one more must fail
  // and not wrap round. The double underscore gives an empty state.
  const Case cases[] = {
      {"_dorvane_app_indicator_v1_pinned_7", true, "pinned", 7},
      {"_dorvane_app_indicator_v1_unregistered_9223372036854775807", true, "unregistered", 9223372036854775807},
      {"_dorvane_app_indicator_v1_pending_042", false, "", 0},
      {"_dorvane_app_indicator_v1_pending_0", false, "", 0},
      {"_dorvane_app_indicator_v1_pending_+42", false, "", 0},
      {"_dorvane_app_indicator_v1_pending_-42", false, "", 0},
      {"_dorvane_app_indicator_v1_pending_42 ", false, "", 0},
      {"_dorvane_app_indicator_v1_pending_9223372036854775808", false, "", 0},
      {"_dorvane_app_indicator_v1_busy_42", false, "", 0},
      {"_dorvane_app_indicator_v1__42", false, "", 0},
      {"_dorvane_app_indicator_v1_pending_", false, "", 0},
      {"_dorvane_app_indicator_v1_42", false, "", 0},
      {"_dorvane_app_indicator_v2_pending_42", false, "", 0},
      {"_dorvane_app_indicator_v1_Pending_42", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.mark);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.mark;
    // An unexpected success has failed the check above already, and its case has no real fields to
    // compare with.
    if (parsed && c.ok) {
      EXPECT_EQ(parsed->mark, c.mark);
      EXPECT_EQ(parsed->state, c.state);
      EXPECT_EQ(parsed->id, c.id);
    }
  }
}

TEST(IndicatorFromMarks, PicksTheContainersOwnMarkAndRefusesConflicts) {
  // A plain mark and another container's mark may stand beside the right one without hiding it.
  const std::vector<std::string> mixed = {"work", *Mark("registered", 42), *Mark("pinned", 7)};
  EXPECT_EQ(FromMarks(mixed, 42), std::optional<State>("registered"));
  EXPECT_EQ(FromMarks(mixed, 7), std::optional<State>("pinned"));
  EXPECT_EQ(FromMarks(mixed, 9), std::nullopt);

  // Two states for one container leave no way to tell which holds, so the answer is none and not
  // the first found.
  const std::vector<std::string> conflicting = {*Mark("registered", 42), *Mark("pending", 42)};
  EXPECT_EQ(FromMarks(conflicting, 42), std::nullopt);
  // Repeats that agree are no conflict.
  const std::vector<std::string> repeated = {*Mark("pending", 42), *Mark("pending", 42)};
  EXPECT_EQ(FromMarks(repeated, 42), std::optional<State>("pending"));
  EXPECT_EQ(FromMarks({}, 42), std::nullopt);
}

}  // namespace
}  // namespace quorvex::titleindicator
