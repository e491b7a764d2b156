// SPDX-License-Identifier: MIT
#include "engine/playback.hpp"

#include <gtest/gtest.h>

#include "engine/frame_timing.hpp"
#include "engine/registry.hpp"
#include "engine/rotation.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

// The strips activityArt returns and the ones built by presetStrip must have the same width, or
// the comparisons below would fail on length alone.
constexpr std::int64_t kWidth = 40;

// A short rotation: 10 frames of hold and 4 of blend, so one period is 14 frames.
class PlaybackTest : public SeededEngineTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so the short rotation below is what each test starts from.
    SeededEngineTest::SetUp();
    settings.rotationHoldFrames = 10;
    settings.rotationBlendFrames = 4;
    // With periods of 14 frames, cycle k shows entry k % 3: aurora holds from 0, comet from 14,
    // wave from 28, and aurora again from 42.
    rotationPresets = {"aurora", "comet", "wave"};
    // With no preset selected, the rotation decides what plays.
    selectedPreset.clear();
    resetPlayback();
  }

  // Draws one preset alone, with neither fade nor rotation blend, as the reference for
  // activityArt. The name has to be registered: animationFuncFor gives a null pointer for an
  // unknown one, and it is dereferenced here.
  static std::string presetStrip(const std::string& name, std::int64_t phaseCounter) {
    return (*animationFuncFor(name))(kWidth, motionPhase(phaseCounter));
  }
};

TEST_F(PlaybackTest, StepsMoveThroughTheRotationWithoutEverReadingANegativeCounter) {
  struct Case {
    const char* what;
    std::int64_t counter;
    PlaybackStep step;
    const char* shownBefore;
    const char* shownAfter;
  };
  // Counter 12 is 2 frames into the 4 of the blend, so the incoming comet already counts; 11 is
  // only 1 frame in, so aurora still does. Counter 30 is 2 frames into cycle 2, which holds wave.
  const Case cases[] = {
      {"next from a hold", 3, PlaybackStep::next, "aurora", "comet"},
      {"previous from the first entry wraps to the last", 3, PlaybackStep::previous, "aurora", "wave"},
      {"past the middle of a blend the incoming entry counts as shown", 12, PlaybackStep::next, "comet", "wave"},
      {"before the middle the outgoing one does", 11, PlaybackStep::previous, "aurora", "wave"},
      {"from the last entry next wraps to the first", 30, PlaybackStep::next, "wave", "aurora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the shift that the previous case's step gave the rotation; the counters in the table
    // assume an unshifted one.
    resetPlayback();
    EXPECT_EQ(shownPreset(c.counter), c.shownBefore);
    stepPlayback(c.step, c.counter);
    // The step's own cross-fade lasts rotationBlendFrames, so this is the first counter at which
    // the new entry stands alone.
    const std::int64_t after = c.counter + settings.rotationBlendFrames;
    EXPECT_EQ(shownPreset(after), c.shownAfter);
    // Going back from cycle 0 must land on a later cycle that shows the last entry, not on cycle
    // -1.
    EXPECT_GE(rotationCounter(c.counter), 0);
    // The entry starts its hold at the change, so it stays for the whole hold.
    EXPECT_EQ(rotationCounter(c.counter) % 14, 0);
    // Here the rotation is 4 frames into a 10 frame hold, so neither the fade nor a rotation blend
    // mixes in a second strip.
    EXPECT_EQ(activityArt(kWidth, after), presetStrip(c.shownAfter, rotationCounter(after)));
  }
}

TEST_F(PlaybackTest, AChosenPresetStepsToItsNeighbourInTheRotation) {
  struct Case {
    const char* chosen;
    PlaybackStep step;
    const char* then;
  };
  // Neighbours wrap at both ends, and a preset outside the rotation enters it at the first entry
  // for next and at the last for previous.
  const Case cases[] = {
      {"comet", PlaybackStep::next, "wave"},
      {"comet", PlaybackStep::previous, "aurora"},
      {"wave", PlaybackStep::next, "aurora"},
      {"bloom", PlaybackStep::next, "aurora"},  // not in the rotation: its first entry
      {"bloom", PlaybackStep::previous, "wave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " then " + c.then);
    selectedPreset = c.chosen;
    resetPlayback();
    stepPlayback(c.step, 50);
    EXPECT_EQ(selectedPreset, c.then);
    // With a preset chosen, a step replaces the choice and leaves the rotation where it was.
    EXPECT_EQ(rotationOffset, 0);
  }
}

TEST_F(PlaybackTest, AChangeCrossFadesOverTheBlendFramesAndChangesEveryFrame) {
  playPreset("aurora", 100);  // the rotation shows comet at 100 (cycle 7)
  ASSERT_TRUE(playbackFade);
  EXPECT_EQ(playbackFade->from, "comet");
  // The fade covers counters 100 to 103: the mix is (counter - 100) / 4, with no value before the
  // change or from 104 on.
  EXPECT_EQ(playbackFadeMix(99), std::nullopt);
  EXPECT_EQ(playbackFadeMix(100), 0.0);
  EXPECT_EQ(playbackFadeMix(103), 0.75);
  EXPECT_EQ(playbackFadeMix(104), std::nullopt);
  // The preset shown switches at a mix of one half, as in a rotation blend: 0.25 at 101 still
  // names the old one, 0.5 at 102 the new one.
  EXPECT_EQ(shownPreset(101), "comet");
  EXPECT_EQ(shownPreset(102), "aurora");
  for (std::int64_t counter = 100; counter < 104; ++counter) {
    EXPECT_EQ(framesUntilNextAnimationKey(counter), 1) << counter;
    // Both strips keep moving during the fade. The mix is linear in the counter and goes through
    // smoothstep only when the strips are blended.
    EXPECT_EQ(activityArt(kWidth, counter),
              blendArt(presetStrip("comet", counter), presetStrip("aurora", counter), kWidth, counter,
                       smoothstep(static_cast<double>(counter - 100) / 4.0)))
        << counter;
  }
  // The first frame after the fade is the new preset's strip alone.
  EXPECT_EQ(activityArt(kWidth, 104), presetStrip("aurora", 104));
}

TEST_F(PlaybackTest, NothingFadesWhenTheSamePresetGoesOnShowing) {
  playPreset("aurora", 2);  // the rotation shows aurora at 2
  EXPECT_FALSE(playbackFade);
  EXPECT_EQ(activityArt(kWidth, 2), presetStrip("aurora", 2));
  // Back to the rotation where the counter has it: aurora again, no fade either.
  playPreset({}, 3);
  EXPECT_FALSE(playbackFade);
  EXPECT_EQ(activityArt(kWidth, 3), rotationArt(kWidth, 3));
}

}  // namespace
}  // namespace quorvex
