// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/frame_timing.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/rotation.hpp"
#include "settings/settings.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

constexpr auto kMaxCounter = std::numeric_limits<std::int64_t>::max();

class TimebaseTest : public SeededEngineTest {
 protected:
  // Two presets whose every column is a known letter, so a blend shows which side each column took.
  void useLetterRotation(std::vector<std::string> names) {
    for (const std::string& name : names) presetRegistry[name] = frameAnimationArt({name}, true);
    rotationPresets = std::move(names);
    selectedPreset.clear();
  }
};

TEST_F(TimebaseTest, MotionPhaseFloorsAndSaturates) {
  struct Case {
    double motion;
    std::int64_t counter, expected;
  };
  const Case cases[] = {
      {0.22, 0, 0},
      {0.22, 4, 0},
      {0.22, 5, 1},
      {0.22, 9, 1},
      {0.22, 10, 2},
      {1, 12345, 12345},
      {2, kMaxCounter, kMaxCounter},
      {1e308, 3, kMaxCounter},
  };
  for (const Case& c : cases) {
    settings.motion = c.motion;
    EXPECT_EQ(motionPhase(c.counter), c.expected) << c.motion << " × " << c.counter;
  }
}

TEST_F(TimebaseTest, FrameDurationCutsToWholeNanoseconds) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(frameDuration(25), nanoseconds(40'000'000));
  EXPECT_EQ(frameDuration(60), nanoseconds(16'666'666));
  EXPECT_EQ(frameDuration(1), nanoseconds(1'000'000'000));
  EXPECT_EQ(frameDuration(0), nanoseconds::max());  // saturates instead of overflowing
  EXPECT_EQ(frameDuration(1e-30), nanoseconds::max());
}

TEST_F(TimebaseTest, ArtWidthClampsToZeroAndTheColumnLimit) {
  struct Case {
    std::int64_t limit, width, expected;
  };
  const Case cases[] = {{220, -3, 0}, {220, 0, 0}, {220, 40, 40}, {220, 500, 220}, {0, 40, 0}, {220, kMaxCounter, 220}};
  for (const Case& c : cases) {
    settings.maxArtColumns = c.limit;
    EXPECT_EQ(artWidth(c.width), c.expected) << c.limit << " " << c.width;
  }
}

TEST_F(TimebaseTest, SmoothstepClampsAndEases) {
  struct Case {
    double x, expected;
  };
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.5, 0.5}, Case{0.25, 0.15625}, Case{1, 1}, Case{3, 1}}) {
    EXPECT_EQ(smoothstep(c.x), c.expected) << c.x;
  }
}

TEST_F(TimebaseTest, FitRunesCutsByCodePointsAndPadsWithSpaces) {
  EXPECT_EQ(fitRunes(U"▁▂▃▄", 2), U"▁▂");
  EXPECT_EQ(fitRunes(U"ab", 5), U"ab   ");
  EXPECT_EQ(fitRunes(U"", 3), U"   ");
  EXPECT_EQ(fitRunes(U"abc", 0), U"");
  struct Case {
    std::string_view text;
    std::int64_t n;
    std::string expected;
  };
  const Case cases[] = {
      {"··••", 2, "··"},  // four two-byte glyphs: never cut inside one
      {"ab", 4, "ab  "},
      {"a\xff"
       "b",
       3,
       "a\uFFFD"
       "b"},  // an invalid byte is one code point
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    appendFittedUtf8(out, c.text, c.n);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST_F(TimebaseTest, FitArtAgreesWithFittingTheCodePoints) {
  const std::string_view texts[] = {"",
                                    "ab",
                                    "▁▂▃",
                                    "··••··••··",
                                    "a\xff"
                                    "b",
                                    "\xe2\x96",
                                    "abcdefghijkl"};
  for (const std::string_view text : texts) {
    for (std::int64_t n = -1; n <= 12; ++n) {
      std::string expected;
      appendFittedUtf8(expected, text, n);
      EXPECT_EQ(fitArt(std::string(text), n), expected) << text << " " << n;
      EXPECT_EQ(encodeUtf8(fitRunes(decodeUtf8(text), n)), expected) << text << " " << n;
    }
  }
}

TEST_F(TimebaseTest, RuneStripAssignsCodePointsFromTheStart) {
  struct Case {
    std::string_view text;
    std::int64_t n;
    std::u32string_view strip;
  };
  const Case cases[] = {
      {"ʕ•ᴥ", 5, U"ʕ•ᴥ··"},  // the other columns keep their fill
      {"☞ﾟヮ", 2, U"☞ﾟ"},    // cut at the strip's end, by code points
      {"", 3, U"···"},
      {"a\xFF", 3, U"a\uFFFD·"},
  };
  for (const Case& c : cases) {
    RuneStrip cells(c.n, U'·');
    cells.assign(c.text);
    EXPECT_EQ(decodeUtf8(cells.encode()), c.strip) << c.text;
  }
}

TEST_F(TimebaseTest, ShortFrameTakesAPrefixOfOneFrame) {
  constexpr std::array<std::string_view, 5> frames{"⟨█⟩", "(▓)", "[▒]", "{░}", "<·>"};
  std::set<std::string> seen;
  for (std::int64_t phase = 0; phase < 400; ++phase) {
    const std::string full = shortFrame(7, phase, frames);
    ASSERT_NE(std::find(frames.begin(), frames.end(), full), frames.end()) << full;
    seen.insert(full);
    for (std::int64_t width = 1; width <= 3; ++width) {
      const std::string narrow = shortFrame(width, phase, frames);
      EXPECT_EQ(codePointCount(narrow), static_cast<std::size_t>(width));
      EXPECT_EQ(decodeUtf8(full).substr(0, static_cast<std::size_t>(width)), decodeUtf8(narrow));
    }
    EXPECT_EQ(shortFrame(0, phase, frames), "");
  }
  EXPECT_EQ(seen.size(), frames.size()) << "the chosen frame walks through the whole list";
  EXPECT_EQ(codePointCount(shortFrame(7, kMaxCounter, frames)), 3u);
}

TEST_F(TimebaseTest, ShortFrameWalksThroughEveryFrameWhateverTheSeed) {
  constexpr std::array<std::string_view, 3> frames{"abc", "def", "ghi"};
  // The picks advance one frame per phase step apart from the slow sway, so consecutive phases
  // usually differ; over a whole run of phases every seed shows every frame.
  for (const std::uint64_t seed : {0ULL, 1ULL, 0xdeadbeefULL}) {
    animationSeed = seed;
    std::set<std::string> seen;
    for (std::int64_t phase = 0; phase < 60; ++phase) seen.insert(shortFrame(3, phase, frames));
    EXPECT_EQ(seen.size(), 3u) << seed;
  }
}

TEST_F(TimebaseTest, BlendArtSweepsTheIncomingArtInFromTheLeft) {
  const std::string outgoing(30, 'o');
  const std::string incoming(30, 'i');
  for (std::int64_t counter : {0, 7, 123, 99999}) {
    EXPECT_EQ(blendArt(outgoing, incoming, 30, counter, 1.2), incoming);  // past the highest edge
    EXPECT_EQ(blendArt(outgoing, incoming, 30, counter, -0.2), outgoing);
    const std::string half = blendArt(outgoing, incoming, 30, counter, 0.5);
    ASSERT_EQ(half.size(), 30u);
    // The edge wobbles by at most 0.18 around c / 29, so the first 9 columns have turned and the
    // last 9 have not.
    EXPECT_EQ(half.substr(0, 9), std::string(9, 'i')) << half;
    EXPECT_EQ(half.substr(21), std::string(9, 'o')) << half;
  }
  EXPECT_EQ(blendArt("abc", "xyz", 0, 0, 0.5), "");
}

TEST_F(TimebaseTest, BlendArtMatchesItsEdgeInEveryColumn) {
  // Each column takes the incoming glyph exactly when mix reaches its own wobbling, jittered edge;
  // the blend skips working out edges it does not need, which must never change a column.
  for (const std::int64_t n : {1, 2, 9, 40, 220}) {
    const std::string outgoing(static_cast<std::size_t>(n), 'o');
    const std::string incoming(static_cast<std::size_t>(n), 'i');
    for (std::int64_t counter = 0; counter < 400; counter += 13) {
      for (double mix = -0.25; mix <= 1.25; mix += 0.0625) {
        const std::string blended = blendArt(outgoing, incoming, n, counter, mix);
        ASSERT_EQ(blended.size(), static_cast<std::size_t>(n));
        for (std::int64_t c = 0; c < n; ++c) {
          const double column = static_cast<double>(c);
          const double edge = column / static_cast<double>(std::max<std::int64_t>(n - 1, 1)) +
                              0.13 * std::sin(column * 0.42 + static_cast<double>(counter) * 0.055) +
                              (pseudoRandom(c, counter / 5, 17.0) - 0.5) * 0.1;
          ASSERT_EQ(blended[static_cast<std::size_t>(c)], mix >= edge ? 'i' : 'o')
              << "n " << n << " counter " << counter << " mix " << mix << " column " << c;
        }
      }
    }
  }
}

TEST_F(TimebaseTest, BlendArtFitsBothTextsByCodePoints) {
  // Short texts are padded with spaces, long ones cut, multi-byte glyphs kept whole.
  EXPECT_EQ(blendArt("▁▂", "████████████", 6, 0, -1), "▁▂    ");
  EXPECT_EQ(blendArt("▁▂", "████████████", 6, 0, 2), "██████");
  // A single column divides by 1: it switches once mix passes its own wobbling edge.
  const double edge = 0.13 * std::sin(0.0) + (pseudoRandom(0, 0, 17.0) - 0.5) * 0.1;
  EXPECT_EQ(blendArt("o", "i", 1, 0, edge), "i");
  EXPECT_EQ(blendArt("o", "i", 1, 0, std::nextafter(edge, -1.0)), "o");
}

TEST_F(TimebaseTest, RotationHoldsThenBlendsIntoTheNextAndWraps) {
  useLetterRotation({"a", "b", "c"});
  const std::int64_t width = 12;
  const auto only = [&](char letter) { return std::string(static_cast<std::size_t>(width), letter); };
  // Defaults: hold 260, blend 75, period 335.
  EXPECT_EQ(rotationArt(width, 0), only('a'));
  EXPECT_EQ(rotationArt(width, 259), only('a'));
  for (std::int64_t counter = 260; counter < 335; ++counter) {
    const double mix = smoothstep(static_cast<double>(counter - 260) / 75);
    EXPECT_EQ(rotationArt(width, counter), blendArt(only('a'), only('b'), width, counter, mix)) << counter;
  }
  EXPECT_EQ(rotationArt(width, 335), only('b'));
  EXPECT_EQ(rotationArt(width, 2 * 335), only('c'));
  // After the last entry the blend goes into the first.
  const std::int64_t lastBlend = 3 * 335 - 1;
  EXPECT_EQ(rotationArt(width, lastBlend), blendArt(only('c'), only('a'), width, lastBlend, smoothstep(74.0 / 75)));
  EXPECT_EQ(rotationArt(width, 3 * 335), only('a'));
}

TEST_F(TimebaseTest, RotationOfOneEntryBlendsIntoItself) {
  useLetterRotation({"a"});
  for (std::int64_t counter = 250; counter < 400; ++counter) EXPECT_EQ(rotationArt(5, counter), "aaaaa");
}

TEST_F(TimebaseTest, HoldOneBlendOneMakesEverySecondFrameABlendAtMixZero) {
  useLetterRotation({"a", "b"});
  settings.rotationHoldFrames = 1;
  settings.rotationBlendFrames = 1;
  const std::string a(20, 'a'), b(20, 'b');
  for (std::int64_t counter = 0; counter < 40; ++counter) {
    const bool bFirst = (counter / 2) % 2 == 1;
    const std::string& current = bFirst ? b : a;
    const std::string& next = bFirst ? a : b;
    if (counter % 2 == 0) {
      EXPECT_EQ(rotationArt(20, counter), current) << counter;
    } else {
      EXPECT_EQ(rotationArt(20, counter), blendArt(current, next, 20, counter, 0)) << counter;
    }
  }
}

TEST_F(TimebaseTest, RotationDrawsThePhaseOfTheCounter) {
  rotationPresets = {"aurora", "spectrum"};
  for (std::int64_t counter : {0, 1, 17, 259}) {
    EXPECT_EQ(rotationArt(80, counter), (*animationFuncFor("aurora"))(80, motionPhase(counter)));
  }
}

TEST_F(TimebaseTest, FrameKeysOfASelectedPreset) {
  selectedPreset = "aurora";
  for (std::int64_t counter = 0; counter <= 4; ++counter) EXPECT_EQ(animationFrameKey(counter), 0) << counter;
  EXPECT_EQ(animationFrameKey(5), 1);
  EXPECT_EQ(framesUntilNextAnimationKey(0), 5);
  EXPECT_EQ(framesUntilNextAnimationKey(4), 1);
  EXPECT_EQ(framesUntilNextAnimationKey(5), 5);  // 10 is the next phase step

  settings.motion = 0.001;  // a key that stays for more than 240 frames
  EXPECT_EQ(framesUntilNextAnimationKey(0), 1);
  EXPECT_EQ(framesUntilNextAnimationKey(kMaxCounter), 1);

  selectedPreset = "wave_sound";  // a sound preset may change on every frame
  settings.motion = 0.22;
  for (std::int64_t counter : {0, 1, 2, 500, 123457}) {
    EXPECT_EQ(animationFrameKey(counter), counter);
    EXPECT_EQ(framesUntilNextAnimationKey(counter), 1);
  }
}

TEST_F(TimebaseTest, FrameKeysOfTheRotation) {
  rotationPresets = {"aurora", "spectrum", "radar_sound", "radar"};
  settings.rotationHoldFrames = 100;
  settings.rotationBlendFrames = 20;
  settings.motion = 0.001;
  struct Case {
    std::int64_t counter, key, untilNext;
  };
  const Case cases[] = {
      {0, 0, 100},  // hold of aurora: only the blend changes it
      {99, 0, 1},
      {100, 100 + 10'000'000, 1},  // blend of two plain presets
      {119, 119 + 10'000'000, 1},
      {120, 1'000'000, 100},       // hold of spectrum, phase still 0
      {220, 220 + 20'000'000, 1},  // blend into a sound preset
      {240, 240 + 20'000'000, 1},  // a sound preset's own hold
      {360, 3'000'000, 100},       // radar, phase 0
      {460, 460 + 10'000'000, 1},  // blend from radar into aurora, wrapping
  };
  for (const Case& c : cases) {
    EXPECT_EQ(animationFrameKey(c.counter), c.key) << c.counter;
    EXPECT_EQ(framesUntilNextAnimationKey(c.counter), c.untilNext) << c.counter;
  }
  // Within a hold window the phase steps show: with motion 0.22 the next step is at counter 5.
  settings.motion = 0.22;
  EXPECT_EQ(animationFrameKey(0), 0);
  EXPECT_EQ(framesUntilNextAnimationKey(0), 5);
  EXPECT_EQ(framesUntilNextAnimationKey(kMaxCounter), 1);
}

TEST_F(TimebaseTest, HugeCountersStayDefined) {
  rotationPresets = {"aurora", "spectrum"};
  for (std::int64_t counter : {kMaxCounter, kMaxCounter - 1, kMaxCounter - 300}) {
    (void)animationFrameKey(counter);
    EXPECT_GE(framesUntilNextAnimationKey(counter), 1);
    EXPECT_EQ(codePointCount(rotationArt(40, counter)), 40u);
  }
}

}  // namespace
}  // namespace quorvex
