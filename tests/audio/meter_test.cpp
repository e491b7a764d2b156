// SPDX-License-Identifier: MIT
#include "audio/meter.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "synthetic_audio.hpp"

namespace quorvex {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using testing::clicks;
using testing::MeterFeed;
using testing::silence;
using testing::sine;

TEST(AudioMeter, NeverFedGivesTheZeroSnapshot) {
  AudioMeter meter;
  const AudioSnapshot s = meter.snapshot();
  EXPECT_FALSE(s.CaptureAvailable);
  EXPECT_FALSE(s.Active);
  EXPECT_EQ(s.Revision, 0u);
  EXPECT_EQ(s.Level, 0);
  EXPECT_EQ(s.OnsetCount, 0);
}

// CaptureAvailable says that blocks arrive, Active that there is something to show; silence is the
// case that tells them apart. The ASSERT macros return from the lambda alone, so the feed carries
// on after a failure.
TEST(AudioMeter, SilenceStaysInvisible) {
  AudioMeter meter;
  MeterFeed feed(meter, silence(), silence());
  feed.until(milliseconds(2000), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    ASSERT_TRUE(s.CaptureAvailable);
    ASSERT_FALSE(s.Active);
    ASSERT_EQ(s.Level, 0);
    ASSERT_EQ(s.Peak, 0);
    ASSERT_EQ(s.OnsetCount, 0);
    ASSERT_EQ(s.Revision, 0u);
  });
}

TEST(AudioMeter, SteadyToneWarmsUpSettlesAndNeverMakesOnsets) {
  AudioMeter meter;
  MeterFeed feed(meter, sine(1000), sine(1000));
  std::set<std::uint64_t> onsetIds;
  // Stops 5 ms short of the 400 ms warm-up limit. The next call goes on with the same feed and
  // does not start the tone again.
  feed.until(milliseconds(395),
             [&](AudioTime now) { EXPECT_EQ(meter.snapshotAt(now).Level, 0) << "the first 400 ms stay dark"; });
  feed.until(milliseconds(6000), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    // Identifiers are gathered at every step because onsets leave the list after 2.5 s: the
    // snapshot at 6 s alone would miss one made early in the run.
    for (std::int64_t i = 0; i < s.OnsetCount; ++i) onsetIds.insert(s.Onsets[i].ID);
  });
  const AudioSnapshot s = meter.snapshotAt(feed.lastTime());
  EXPECT_TRUE(s.Active);
  // The loudness reference pulls a steady level to the 0.55 target.
  EXPECT_NEAR(s.Level, 0.55, 0.03);
  // A window of 2048 frames at 48 kHz has bins 23.4375 Hz wide, so 1000 Hz lies between bins 42
  // and 43, which belong to band 17.
  EXPECT_EQ(testing::loudestBand(s.Bands), 17);
  EXPECT_NEAR(s.Balance, 0, 1e-12);
  EXPECT_GT(s.LowMid, s.Treble);
  EXPECT_TRUE(onsetIds.empty());
  EXPECT_GT(s.Revision, 0u);
}

// Both readings, at 450 and 560 ms, lie inside the fade. The tone keeps a constant amplitude, so
// the rise between them comes from the meter and not from the signal.
TEST(AudioMeter, FadeInRunsFrom400To600Milliseconds) {
  AudioMeter meter;
  MeterFeed feed(meter, sine(1000, 0.3), sine(1000, 0.3));
  feed.until(milliseconds(450));
  const double early = meter.snapshotAt(feed.lastTime()).Level;
  feed.until(milliseconds(560));
  const double later = meter.snapshotAt(feed.lastTime()).Level;
  EXPECT_GT(early, 0);
  EXPECT_GT(later, early);
}

TEST(AudioMeter, OnlyTheRightChannelPansRight) {
  AudioMeter meter;
  // Both clicks come after the first 600 ms, in which the meter makes no onsets.
  MeterFeed feed(meter, silence(), clicks({milliseconds(900), milliseconds(1500)}, milliseconds(30)));
  std::vector<AudioOnset> seen;
  feed.until(milliseconds(2000), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    // The same onset is pushed again for every snapshot that still lists it. That does no harm
    // here, since the check below is on position and not on number.
    for (std::int64_t i = 0; i < s.OnsetCount; ++i) seen.push_back(s.Onsets[i]);
  });
  ASSERT_FALSE(seen.empty());
  for (const AudioOnset& onset : seen) EXPECT_NEAR(onset.Position, 1.0, 1e-9);

  AudioMeter toneMeter;
  MeterFeed tone(toneMeter, silence(), sine(440, 0.5));
  // Four seconds give the smoothed balance time to come close to 1, while the left level stays at
  // exactly 0 because that channel is pure silence.
  tone.until(milliseconds(4000));
  const AudioSnapshot s = toneMeter.snapshotAt(tone.lastTime());
  EXPECT_GT(s.Balance, 0.95);
  EXPECT_EQ(s.LeftLevel, 0);
  EXPECT_GT(s.RightLevel, 0.5);
}

TEST(AudioMeter, GeneralOnsetsRespectTheirCooldown) {
  struct scenario {
    milliseconds secondClick;
    int generalOnsets;
  };
  // A click 200 ms after the first falls in the 360 ms cooldown; one 400 ms after it does not.
  for (const scenario c : {scenario{milliseconds(200), 1}, scenario{milliseconds(400), 2}}) {
    AudioMeter meter;
    // The first click comes after the 600 ms without onsets, and the feed runs to 1600 ms, so the
    // second click, at 1000 or 1200 ms, has at least 400 ms left to show up.
    const milliseconds first(800);
    const auto signal = clicks({first, first + c.secondClick});
    MeterFeed feed(meter, signal, signal);
    // A set, because one onset appears in many successive snapshots and must count once. Bass and
    // high onsets of the same click are checked for strength but not counted, as the expected
    // numbers are for the general region.
    std::set<std::uint64_t> general;
    feed.until(first + milliseconds(800), [&](AudioTime now) {
      const AudioSnapshot s = meter.snapshotAt(now);
      for (std::int64_t i = 0; i < s.OnsetCount; ++i) {
        const AudioOnset& onset = s.Onsets[i];
        EXPECT_GE(onset.Strength, 0.25);
        EXPECT_LE(onset.Strength, 1.0);
        if (onset.Region == AudioRegion::general) general.insert(onset.ID);
      }
    });
    EXPECT_EQ(static_cast<int>(general.size()), c.generalOnsets) << c.secondClick.count() << " ms apart";
  }
}

// The three clicks would be loud enough to notice, yet they all fall before the limit; the feed
// ends at 590 ms, just short of it.
TEST(AudioMeter, NoOnsetsBeforeSixHundredMilliseconds) {
  AudioMeter meter;
  const auto signal = clicks({milliseconds(100), milliseconds(300), milliseconds(500)});
  MeterFeed feed(meter, signal, signal);
  feed.until(milliseconds(590), [&](AudioTime now) { EXPECT_EQ(meter.snapshotAt(now).OnsetCount, 0); });
}

TEST(AudioMeter, OnsetListKeepsTheNewestEight) {
  AudioMeter meter;
  std::vector<milliseconds> at;
  // Beats at 700, 1080, 1460, 1840, 2220 and 2600 ms: 380 ms apart, just beyond the 360 ms general
  // cooldown. The feed ends at 2700 ms, when the first beat is about 2 s old, so onsets leave the
  // list through its limit of eight and not through age.
  for (int i = 0; i < 6; ++i) at.push_back(milliseconds(700 + 380 * i));
  const auto signal = testing::beats(at);
  MeterFeed feed(meter, signal, signal);
  std::set<std::uint64_t> ids;
  std::map<AudioRegion, std::vector<std::uint64_t>> sequences;
  feed.until(at.back() + milliseconds(100), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    for (std::int64_t i = 0; i < s.OnsetCount; ++i) {
      // insert reports true the first time an identifier is seen, so each onset adds its sequence
      // number once, in the order in which the onsets were made.
      if (ids.insert(s.Onsets[i].ID).second) sequences[s.Onsets[i].Region].push_back(s.Onsets[i].Sequence);
      if (i > 0) {
        EXPECT_GT(s.Onsets[i].ID, s.Onsets[i - 1].ID) << "oldest first";
      }
    }
  });
  ASSERT_GT(ids.size(), 8u) << "the fixture must make more onsets than the list holds";
  EXPECT_EQ(sequences.size(), 3u) << "beats reach the general, bass and high detectors";
  const AudioSnapshot s = meter.snapshotAt(feed.lastTime());
  ASSERT_EQ(s.OnsetCount, 8);
  // The kept ones are the eight newest: identifiers are handed out consecutively from 1.
  EXPECT_EQ(s.Onsets[7].ID, *ids.rbegin());
  // With consecutive identifiers and eight places, the oldest kept one is the newest minus 7; a
  // gap or a wrongly dropped onset would break this.
  EXPECT_EQ(s.Onsets[0].ID, *ids.rbegin() - 7);
  for (const auto& [region, seq] : sequences) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
      EXPECT_EQ(seq[i], i + 1) << "sequences count per region";
    }
  }
}

TEST(AudioMeter, OnsetsAgeOutAfterTwoAndAHalfSeconds) {
  AudioMeter meter;
  const auto signal = clicks({milliseconds(800)});
  MeterFeed feed(meter, signal, signal);
  std::optional<AudioTime> occurred;
  feed.until(milliseconds(1000), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    // Age is relative to the moment of the snapshot, so subtracting it from now gives the fixed
    // time of the onset. The first sighting is kept.
    if (!occurred && s.OnsetCount > 0) occurred = now - s.Onsets[0].Age;
  });
  ASSERT_TRUE(occurred.has_value());
  // The snapshot leaves out an onset exactly 2.5 s old; the meter prunes it on the next block.
  feed.until(milliseconds(3200));
  const AudioTime justBefore = *occurred + milliseconds(2500) - nanoseconds(1);
  // A snapshot more than 300 ms after the last block is stale and shows no onsets. The feed must
  // therefore end close enough to the expiry for the next two checks to measure age and not
  // staleness.
  ASSERT_LE(justBefore - feed.lastTime(), milliseconds(300));
  EXPECT_GT(meter.snapshotAt(justBefore).OnsetCount, 0);
  EXPECT_EQ(meter.snapshotAt(*occurred + milliseconds(2500)).OnsetCount, 0);
  // Further blocks let the meter prune its own list, where the check before relied on the snapshot
  // leaving the onset out.
  feed.until(milliseconds(3600));
  EXPECT_EQ(meter.snapshotAt(feed.lastTime()).OnsetCount, 0);
}

TEST(AudioMeter, StalenessAfterThreeHundredMilliseconds) {
  AudioMeter meter;
  MeterFeed feed(meter, sine(1000), sine(1000));
  feed.until(milliseconds(1500));
  const AudioTime last = feed.lastTime();
  // The limit is inclusive: 300 ms after the last block is still fresh, 301 ms is not.
  const AudioSnapshot fresh = meter.snapshotAt(last + milliseconds(300));
  EXPECT_TRUE(fresh.CaptureAvailable);
  EXPECT_TRUE(fresh.Active);

  const AudioSnapshot stale = meter.snapshotAt(last + milliseconds(301));
  EXPECT_FALSE(stale.CaptureAvailable);
  EXPECT_FALSE(stale.Active);
  EXPECT_EQ(stale.Level, 0);
  EXPECT_EQ(stale.Bands[17], 0);
  // Going stale blanks the values in the snapshot but does not count as a change, so the revision
  // stays what the last block left.
  EXPECT_EQ(stale.Revision, fresh.Revision);
  EXPECT_GT(stale.Revision, 0u);
}

TEST(AudioMeter, ClearMovesTheRevisionOnlyWhenSomethingWasVisible) {
  AudioMeter meter;
  MeterFeed feed(meter, sine(1000), sine(1000));
  feed.until(milliseconds(1000));
  const std::uint64_t before = meter.snapshotAt(feed.lastTime()).Revision;
  meter.clear();
  EXPECT_EQ(meter.snapshotAt(feed.lastTime()).Revision, before + 1);
  // Asked at the time of the last block, so that CaptureAvailable is false because of clear and
  // not because the meter went stale.
  EXPECT_FALSE(meter.snapshotAt(feed.lastTime()).CaptureAvailable);
  meter.clear();
  EXPECT_EQ(meter.snapshotAt(feed.lastTime()).Revision, before + 1);

  // A meter fed with silence alone has shown nothing, so clearing it leaves the revision at 0.
  AudioMeter quiet;
  MeterFeed nothing(quiet, silence(), silence());
  nothing.until(milliseconds(500));
  quiet.clear();
  EXPECT_EQ(quiet.snapshot().Revision, 0u);
}

TEST(AudioMeter, ClearStartsANewWarmUpAndKeepsIdentifiersGrowing) {
  AudioMeter meter;
  const auto signal = clicks({milliseconds(800)});
  MeterFeed first(meter, signal, signal);
  std::uint64_t firstId = 0;
  first.until(milliseconds(1000), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    // Takes the last entry, the newest, so that the comparison after the clear is with the highest
    // identifier seen.
    if (s.OnsetCount > 0) firstId = s.Onsets[s.OnsetCount - 1].ID;
  });
  ASSERT_GT(firstId, 0u);
  meter.clear();

  // The second feed begins 500 ms after the first ended, and its signal and limits count from that
  // new start: the click comes 800 ms into it, after the new warm-up.
  MeterFeed second(meter, signal, signal, first.lastTime() + milliseconds(500));
  std::optional<AudioOnset> again;
  second.until(milliseconds(395), [&](AudioTime now) { EXPECT_EQ(meter.snapshotAt(now).Level, 0); });
  second.until(milliseconds(1000), [&](AudioTime now) {
    const AudioSnapshot s = meter.snapshotAt(now);
    if (!again && s.OnsetCount > 0) again = s.Onsets[0];
  });
  ASSERT_TRUE(again.has_value());
  // The two counters part ways at a clear: identifiers go on growing, so none returns, while the
  // sequence of a region starts again at 1.
  EXPECT_GT(again->ID, firstId);
  EXPECT_EQ(again->Sequence, 1u);
}

TEST(AudioMeter, SensitivityScalesBeforeNormalisation) {
  // A zero or negative sensitivity behaves as 1.
  for (const double sensitivity : {0.0, -2.0}) {
    AudioMeter reference;
    AudioMeter meter;
    meter.setSensitivity(sensitivity);
    MeterFeed a(reference, sine(1000, 0.01), sine(1000, 0.01));
    MeterFeed b(meter, sine(1000, 0.01), sine(1000, 0.01));
    a.until(milliseconds(1000));
    b.until(milliseconds(1000));
    // Exact equality is right here: both meters run the same arithmetic on the same blocks.
    EXPECT_EQ(meter.snapshotAt(b.lastTime()).Level, reference.snapshotAt(a.lastTime()).Level);
  }
  AudioMeter reference;
  AudioMeter boosted;
  // The tone is the same quiet one for both meters, so the higher level can come from the factor
  // of 2 alone.
  boosted.setSensitivity(2.0);
  MeterFeed a(reference, sine(1000, 0.01), sine(1000, 0.01));
  MeterFeed b(boosted, sine(1000, 0.01), sine(1000, 0.01));
  a.until(milliseconds(1000));
  b.until(milliseconds(1000));
  EXPECT_GT(boosted.snapshotAt(b.lastTime()).Level, reference.snapshotAt(a.lastTime()).Level);
}

TEST(AudioMeter, ConsumeAssemblesOverlappingBlocks) {
  // Five reads of 1024 frames make four analyses (the first needs two reads); the stream is
  // handed out in odd-sized pieces to exercise the short reads.
  AudioMeter meter;
  // The meter asks for the time once per analysis, so the length of this list is the number of
  // analyses.
  std::vector<AudioTime> analysed;
  AudioTime clock = AudioTime{} + std::chrono::hours(2);
  const auto timeSource = [&] {
    // 1024 frames at 48 kHz last 21.333333 ms, the time between two analyses of a live stream.
    clock += nanoseconds(21333333);
    analysed.push_back(clock);
    return clock;
  };
  // 777 is no multiple of the 4 bytes of a stereo 16-bit frame, so pieces end inside frames and
  // even inside samples.
  testing::MemoryStream stream(testing::rawStream(sine(1000), sine(1000), 5 * 1024), 777);
  const Error error = meter.consume(stream, timeSource);
  EXPECT_EQ(error.message(), "EOF");
  EXPECT_EQ(analysed.size(), 4u);

  // A partial final buffer is dropped and reported.
  AudioMeter partialMeter;
  int calls = 0;
  // Three full reads make two analyses; the 100 frames left over are too few for a fourth read and
  // turn the plain EOF into an unexpected one.
  testing::MemoryStream partial(testing::rawStream(sine(1000), sine(1000), 3 * 1024 + 100));
  const Error cut =
      partialMeter.consume(partial, [&] { return AudioTime{} + std::chrono::hours(1) + nanoseconds(++calls); });
  EXPECT_EQ(cut.message(), "unexpected EOF");
  EXPECT_EQ(calls, 2);

  // A read error ends consume with that error and leaves the meter as it was.
  AudioMeter failing;
  // One read of 1024 frames fills half a window, so the error arrives before any analysis.
  testing::MemoryStream broken(testing::rawStream(sine(1000), sine(1000), 1024));
  broken.failAtEnd(Error("read recorder output: Input/output error"));
  EXPECT_EQ(failing.consume(broken).message(), "read recorder output: Input/output error");
  EXPECT_FALSE(failing.snapshot().CaptureAvailable);
}

TEST(AudioMeter, ConsumeMatchesTheHopOfTheWindows) {
  // The window analysed after n reads holds frames (n-2)*1024 .. n*1024-1 of the stream: feeding
  // the same material through consume and through updateStereo gives the same meter. The run
  // outlasts the warm-up (which holds every value at 0 for the first 400 ms), and both channels
  // swing below zero, so that a sample taken from the wrong frame or channel, or widened without
  // its sign, shows.
  const auto left = sine(700, 0.4);
  const auto bursts = clicks({milliseconds(30), milliseconds(90), milliseconds(700), milliseconds(820)});
  const auto tone = sine(2500, 0.2);
  const auto right = [bursts, tone](std::int64_t n) { return tone(n) + bursts(n); };
  AudioMeter viaStream;
  AudioMeter direct;
  MeterFeed feed(direct, left, right);
  feed.until(milliseconds(1000));  // blocks 0..44
  std::int64_t block = 0;
  // 46 reads make 45 analyses, since the first needs two: blocks 0 to 44, the same ones that the
  // direct meter was fed.
  testing::MemoryStream stream(testing::rawStream(left, right, 46 * 1024));
  // The stream's meter gets the very times the direct feed used. Smoothing and warm-up depend on
  // the time between blocks, so another clock would make the values differ.
  const Error error = viaStream.consume(stream, [&] { return feed.timeOfBlock(block++); });
  EXPECT_EQ(error.message(), "EOF");
  const AudioSnapshot a = viaStream.snapshotAt(feed.timeOfBlock(block - 1));
  const AudioSnapshot b = direct.snapshotAt(feed.timeOfBlock(block - 1));
  ASSERT_EQ(block, 45);
  // Keeps the comparison from passing on two dark meters, whose values would all be equal at 0.
  ASSERT_GT(b.LeftLevel, 0.1);
  ASSERT_GT(b.RightLevel, 0.1);
  EXPECT_EQ(a.Bands, b.Bands);
  EXPECT_EQ(a.Level, b.Level);
  EXPECT_EQ(a.LeftLevel, b.LeftLevel);
  EXPECT_EQ(a.RightLevel, b.RightLevel);
  EXPECT_EQ(a.Centroid, b.Centroid);
  EXPECT_EQ(a.OnsetCount, b.OnsetCount);
  EXPECT_EQ(a.Revision, b.Revision);
}

TEST(AudioMeterHelpers, SmoothingAttacksFasterThanItReleases) {
  const nanoseconds step = milliseconds(20);
  const double up = smoothAudioValue(step, 0, 1);
  const double down = 1 - smoothAudioValue(step, 1, 0);
  // The time constants are 190 ms for a rise and 720 ms for a fall: a 20 ms step covers about 10 %
  // of the way up but about 2.7 % of the way down.
  EXPECT_NEAR(up, 1 - std::exp(-20.0 / 190), 1e-12);
  EXPECT_NEAR(down, 1 - std::exp(-20.0 / 720), 1e-12);
  // Steps below 1 ms count as 1 ms.
  EXPECT_EQ(smoothAudioValue(nanoseconds(0), 0, 1), smoothAudioValue(milliseconds(1), 0, 1));
  // The signed form compares magnitudes: moving from -0.2 to -0.8 is an attack.
  EXPECT_NEAR(smoothSignedAudioValue(step, -0.2, -0.8), -0.2 - 0.6 * (1 - std::exp(-20.0 / 190)), 1e-12);
  // The value grows but its magnitude shrinks from 0.8 to 0.1, so this is a release: the step
  // covers 2.7 % of 0.9 and ends near -0.775.
  EXPECT_NEAR(smoothSignedAudioValue(step, -0.8, 0.1), -0.8 + 0.9 * (1 - std::exp(-20.0 / 720)), 1e-12);
}

TEST(AudioMeterHelpers, OnsetStrengthAndCooldown) {
  EXPECT_DOUBLE_EQ(onsetStrength(0.11, 0.11), 0.25);
  EXPECT_DOUBLE_EQ(onsetStrength(1.0, 0.2), 1.0);
  // Strength runs in a straight line from 0.25 at the threshold to 1 at a value of 1. Here 0.6 is
  // halfway between 0.2 and 1, which gives 0.625; a value below the threshold, as in the next
  // check, is held at 0.25.
  EXPECT_DOUBLE_EQ(onsetStrength(0.6, 0.2), 0.25 + 0.4 / 0.8 * 0.75);
  EXPECT_DOUBLE_EQ(onsetStrength(0.0, 0.2), 0.25);
  const AudioTime now = AudioTime{} + std::chrono::hours(1);
  // No earlier onset counts as an elapsed cooldown. The limit itself is inclusive: 360 ms is
  // enough, 359 ms is not.
  EXPECT_TRUE(cooldownElapsed(std::nullopt, now, milliseconds(360)));
  EXPECT_TRUE(cooldownElapsed(now - milliseconds(360), now, milliseconds(360)));
  EXPECT_FALSE(cooldownElapsed(now - milliseconds(359), now, milliseconds(360)));
}

}  // namespace
}  // namespace quorvex
