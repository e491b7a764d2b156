// SPDX-License-Identifier: MIT
#include "common/utf8.hpp"

#include <string>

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
  // The count must agree with the decoder on malformed input too, where each rejected byte counts
  // as one code point.
  EXPECT_EQ(codePointCount(GetParam().bytes), GetParam().codePoints.size());
}

// The first case mixes encodings of one, two, three and four bytes: 10 bytes become 4 code points.
// In the truncated case, E2 is replaced alone, then 96 is met as a stray continuation byte and
// replaced as well.
INSTANTIATE_TEST_SUITE_P(Table, DecodeUtf8,
                         ::testing::Values(DecodeCase{"a\u00E9\u2588\U0001F310", U"a\u00E9\u2588\U0001F310"},
                                           DecodeCase{"\xE2\x96", U"\uFFFD\uFFFD"},            // truncated sequence
                                           DecodeCase{"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
                                           DecodeCase{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
                                           DecodeCase{"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // > U+10FFFF
                                           DecodeCase{"x\x80y", U"x\uFFFDy"}));

// Every three-byte pattern, decoded where it sits in a longer text and where the text ends
// early: a shortest-form, non-surrogate sequence gives the code point that encodes back to its
// bytes; anything else gives U+FFFD for its first byte alone.
TEST(DecodeUtf8At, EveryThreeByteForm) {
  const auto continuation = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
  for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      // The third byte is sampled, not exhausted: the values include both edges of the
      // continuation range 80..BF and their outside neighbours 7F and C0.
      for (const unsigned third : {0x00u, 0x41u, 0x7Fu, 0x80u, 0x9Fu, 0xA0u, 0xBFu, 0xC0u, 0xFFu}) {
        // The two exclusions follow from the arithmetic: E0 9F BF would give U+07FF, which fits in
        // two bytes, and ED A0 80 would give U+D800, the first surrogate.
        const bool valid = continuation(second) && continuation(third) && !(lead == 0xE0 && second < 0xA0) &&
                           !(lead == 0xED && second >= 0xA0);
        // Building from a list of chars keeps a 00 byte as data, where a C string would end at it.
        std::string text{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third), 'x'};
        std::size_t pos = 0;
        const char32_t rune = decodeUtf8At(text, pos);
        if (valid) {
          ASSERT_EQ(pos, 3u) << std::hex << lead << " " << second << " " << third;
          std::string encoded;
          appendUtf8(encoded, rune);
          ASSERT_EQ(encoded, text.substr(0, 3)) << std::hex << lead << " " << second << " " << third;
        } else {
          ASSERT_EQ(pos, 1u) << std::hex << lead << " " << second << " " << third;
          ASSERT_EQ(rune, kReplacementCharacter);
        }
        // Even a valid pattern loses its third byte here, so the decoder must report a replacement
        // and advance by one, not skip both bytes.
        const std::string cut = text.substr(0, 2);
        pos = 0;
        ASSERT_EQ(decodeUtf8At(cut, pos), kReplacementCharacter);
        ASSERT_EQ(pos, 1u);
      }
    }
  }
}

TEST(RepairUtf8, ReplacesOnlyInvalidBytesAndRoundTrips) {
  EXPECT_EQ(repairUtf8("ok \u2026"), "ok \u2026");
  // The literals are split because a hex escape takes every hex digit that follows, so the b would
  // be read as part of it.
  EXPECT_EQ(repairUtf8("a\xFF"
                       "b"),
            "a\uFFFD"
            "b");
  EXPECT_TRUE(isValidUtf8(repairUtf8("\xED\xA0\x80\xC3")));
  // A replacement character already in the text is valid input, so validity cannot be judged by
  // finding U+FFFD in the decoded result.
  EXPECT_TRUE(isValidUtf8("\uFFFD"));
  EXPECT_FALSE(isValidUtf8("\xC3"));
  EXPECT_EQ(encodeUtf8(decodeUtf8("\u00B7\u2591\U0001F600")), "\u00B7\u2591\U0001F600");
}

}  // namespace
}  // namespace quorvex
