// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/art_strip.hpp"

namespace quorvex {
namespace {

// Code points at every boundary of the UTF-8 lengths, and the ones no strip may carry.
const std::vector<char32_t> kBoundaryCodePoints{
    0x00,   0x41,   0x7F,   0x80,    0xB7,    0x7FF,    0x800,    0x2591,     0xD7FF,     0xD800, 0xDFFF,
    0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F3B5, 0x10FFFF, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF, 0x25D0,
};

// The writer and the strip encode exactly as the reference encoder does, in any mix of lengths
// (a glyph of one length right after one of another is where a writer of whole words goes wrong).
TEST(ArtWriter, EncodesLikeTheReferenceEncoder) {
  std::string expected;
  for (const char32_t cp : kBoundaryCodePoints) appendUtf8(expected, cp);

  ArtWriter writer(static_cast<std::int64_t>(kBoundaryCodePoints.size()));
  for (const char32_t cp : kBoundaryCodePoints) writer.put(cp);
  EXPECT_EQ(std::move(writer).finish(), expected);

  RuneStrip strip(static_cast<std::int64_t>(kBoundaryCodePoints.size()));
  for (std::size_t i = 0; i < kBoundaryCodePoints.size(); ++i)
    strip[static_cast<std::int64_t>(i)] = kBoundaryCodePoints[i];
  EXPECT_EQ(strip.encode(), expected);
}

// Every pair of lengths back to back, and a strip that ends on each length, fill exactly the
// bytes they need.
TEST(ArtWriter, EveryPairOfLengthsBackToBack) {
  const char32_t samples[] = {U'a', U'\u00B7', U'\u2593', U'\U0001F3B5'};
  for (const char32_t first : samples) {
    for (const char32_t second : samples) {
      ArtWriter writer(2);
      writer.put(first);
      writer.put(second);
      EXPECT_EQ(std::move(writer).finish(), encodeUtf8(std::u32string{first, second}))
          << static_cast<unsigned>(first) << " " << static_cast<unsigned>(second);
    }
  }
}

// A strip is encoded four cells a step, through a table that holds the code points below U+4000:
// a cell beyond it, at any place in a step or among the cells after the last whole step, is
// encoded on its own, and the cells around it stay as they were.
TEST(RuneStrip, CellsBeyondTheTableAtEveryPlace) {
  const char32_t beyond[] = {0x3FFF, 0x4000, 0xD800, 0x1F3B5, 0x110000, 0xFFFFFFFF};
  for (const char32_t odd : beyond) {
    for (std::int64_t size = 1; size <= 9; ++size) {
      for (std::int64_t at = 0; at < size; ++at) {
        std::u32string cells(static_cast<std::size_t>(size), U'\u2592');
        cells[static_cast<std::size_t>(at)] = odd;
        cells[0] = at == 0 ? odd : U'a';
        RuneStrip strip(size);
        for (std::int64_t c = 0; c < size; ++c) strip[c] = cells[static_cast<std::size_t>(c)];
        EXPECT_EQ(strip.encode(), encodeUtf8(cells))
            << std::hex << static_cast<unsigned>(odd) << " at " << at << " of " << size;
      }
    }
  }
}

}  // namespace
}  // namespace quorvex
