// SPDX-License-Identifier: MIT
#include "text/closest_names.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Pins how far a typed name may stray from a candidate before closestNames stops offering it, and
// how alternativesText words the names found. Whole vectors are compared, so the order of the
// results matters as much as their content, and an exact match must give an empty one.
TEST(ClosestNames, TypingSlipsFindTheNameMeant) {
  const std::vector<std::string> keys{"fps", "motion", "approx_char_width", "max_art_columns", "settings"};
  const std::vector<std::string> presets{"aurora", "aurora_sound", "comet", "wave", "wave_sound", "spline"};
  struct Case {
    std::string_view name;
    // Borrowed from the two lists above, which outlive the table.
    const std::vector<std::string>* candidates;
    std::vector<std::string> closest;
  };
  // "fsp" has three bytes and so one edit to spend: a swap must count as one, since two
  // replacements would find nothing. "fpxx" needs two edits to reach "fps".
  const Case cases[] = {
      {"fsp", &keys, {"fps"}},                            // two neighbours swapped
      {"fp", &keys, {"fps"}},                             // one left out
      {"setting", &keys, {"settings"}},                   // one left out of a longer name
      {"motoin", &keys, {"motion"}},
      {"max_art_colums", &keys, {"max_art_columns"}},
      {"wavee", &presets, {"wave"}},
      {"aurora_sond", &presets, {"aurora_sound"}},
      {"spline", &presets, {}},                           // exact: nothing to suggest
      {"fpxx", &keys, {}},                                // names of up to four bytes allow one edit
      {"zzzzzz", &presets, {}},
      {"", &keys, {}},
      {std::string_view("wave_sound_and_more_and_more"), &presets, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(closestNames(c.name, *c.candidates), c.closest) << c.name;
  }
}

// The five names ending in "at" are each one replacement from "xat", so the default limit keeps
// the first three in candidate order; "cart" is two edits away.
TEST(ClosestNames, KeepsEveryNameAtTheBestDistanceUpToTheLimit) {
  const std::vector<std::string> names{"bat", "cat", "hat", "mat", "rat", "cart"};
  EXPECT_EQ(closestNames("xat", names), (std::vector<std::string>{"bat", "cat", "hat"}));
  EXPECT_EQ(closestNames("xat", names, 5), (std::vector<std::string>{"bat", "cat", "hat", "mat", "rat"}));
  // A closer name replaces those found before it.
  EXPECT_EQ(closestNames("carts", names), (std::vector<std::string>{"cart"}));
}

// The newline in "b\n" must come out escaped, which keeps the message on one line.
TEST(ClosestNames, AlternativesAreQuotedForAMessage) {
  EXPECT_EQ(alternativesText(std::vector<std::string>{}), "");
  EXPECT_EQ(alternativesText(std::vector<std::string>{"fps"}), "\"fps\"");
  EXPECT_EQ(alternativesText(std::vector<std::string>{"a", "b"}), "\"a\" or \"b\"");
  EXPECT_EQ(alternativesText(std::vector<std::string>{"a", "b\n", "c"}), "\"a\", \"b\\n\" or \"c\"");
}

}  // namespace
}  // namespace quorvex
