// SPDX-License-Identifier: MIT
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct DecodeCase {
  std::string bytes;
  std::u32string codePoints;
};

class DecodeUtf8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8, EachInvalidByteIsOneReplacement) {
  EXPECT_EQ(decodeUtf8(GetParam().bytes), GetParam().codePoints);
  EXPECT_EQ(codePointCount(GetParam().bytes), GetParam().codePoints.size());
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeUtf8,
                         ::testing::Values(DecodeCase{"a\u00E9\u2588\U0001F310", U"a\u00E9\u2588\U0001F310"},
                                           DecodeCase{"\xE2\x96", U"\uFFFD\uFFFD"},            // truncated sequence
                                           DecodeCase{"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
                                           DecodeCase{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
                                           DecodeCase{"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // > U+10FFFF
                                           DecodeCase{"x\x80y", U"x\uFFFDy"}));

TEST(RepairUtf8, ReplacesOnlyInvalidBytesAndRoundTrips) {
  EXPECT_EQ(repairUtf8("ok \u2026"), "ok \u2026");
  EXPECT_EQ(repairUtf8("a\xFF"
                       "b"),
            "a\uFFFD"
            "b");
  EXPECT_TRUE(isValidUtf8(repairUtf8("\xED\xA0\x80\xC3")));
  EXPECT_TRUE(isValidUtf8("\uFFFD"));
  EXPECT_FALSE(isValidUtf8("\xC3"));
  EXPECT_EQ(encodeUtf8(decodeUtf8("\u00B7\u2591\U0001F600")), "\u00B7\u2591\U0001F600");
}

}  // namespace
}  // namespace quorvex
