// SPDX-License-Identifier: MIT
#include "text/drawn_columns.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Faces and pieces of smileys' strips, with what a terminal counts and what the title bar needs.
TEST(DrawnColumns, LettersFontsDrawWideCountTwoAndEverythingElseAsATerminal) {
  struct Case {
    const char* text;
    std::int64_t columns;
  } const cases[] = {
      {"abc", 3},
      {"\u0CA0_\u0CA0", 5},                             // ಠ_ಠ
      {"\u0CA5\u203F\u0CA5", 5},                        // ಥ‿ಥ
      {"\u1559(\u21C0\u2038\u21BC\u2036)\u1557", 10},   // ᕙ(⇀‸↼‶)ᕗ
      {"(\u0361\u00B0 \u035C\u0296 \u0361\u00B0)", 9},  // ( ͡° ͜ʖ ͡°): the double breve takes a column
      {"\u0C95\u0CBF", 2},                              // a Kannada vowel sign joins its letter
      {"\u65E5\uFF9F", 3},                              // wide and halfwidth as a terminal counts
      {"e\u0301", 1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(drawnColumns(c.text), c.columns) << c.text;
}

TEST(DrawnColumns, CutsWholeLettersWithNoMark) {
  struct Case {
    const char* text;
    std::int64_t max;
    const char* cut;
  } const cases[] = {
      {"\u0CA0_\u0CA0", 5, "\u0CA0_\u0CA0"},
      {"\u0CA0_\u0CA0", 4, "\u0CA0_"},  // the second ಠ would need two columns, and one is left
      {"\u0CA0_\u0CA0", 1, ""},
      {"\u1559ab", 3, "\u1559a"},
      {"ab", 0, ""},
      {"ab", -3, ""},
      {"a\xFF"
       "b",
       2, "a\uFFFD"},  // an invalid byte is cut as one U+FFFD and written as one
  };
  for (const auto& c : cases) EXPECT_EQ(truncateDrawnColumns(c.text, c.max), c.cut) << c.text << " at " << c.max;
}

}  // namespace
}  // namespace quorvex
