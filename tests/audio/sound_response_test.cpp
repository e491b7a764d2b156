// SPDX-License-Identifier: MIT
#include "audio/sound_response.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "audio/meter.hpp"
#include "audio/snapshot.hpp"
#include "audio/snapshot_source.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"

namespace quorvex {
namespace {

using std::chrono::milliseconds;

AudioOnset onset(std::uint64_t id, AudioRegion region, double strength, milliseconds age = milliseconds(0),
                 double position = 0) {
  AudioOnset o;
  o.ID = id;
  o.Sequence = id;
  o.Age = age;
  o.Strength = strength;
  o.Region = region;
  o.Position = position;
  return o;
}

// Marks the snapshot active and available even for an empty list; tests that need an inactive one
// start from a plain AudioSnapshot. The list must hold at most kMaxSnapshotOnsets entries.
AudioSnapshot withOnsets(std::initializer_list<AudioOnset> onsets) {
  AudioSnapshot s;
  for (const AudioOnset& o : onsets) s.Onsets[s.OnsetCount++] = o;
  s.CaptureAvailable = s.Active = true;
  return s;
}

// Tests here replace the global source and change the settings. saved_ is initialised before the
// test body runs and is still alive in the destructor body, so it can put the source back there.
class SoundSnapshotSourceTest : public ::testing::Test {
 protected:
  ~SoundSnapshotSourceTest() override { soundSnapshotSource = saved_; }
  RuntimeSettingsRestorer settingsRestorer_;
  SoundSnapshotSource saved_ = soundSnapshotSource;
};

TEST(CalmResponse, Curves) {
  struct row {
    double in, energy, band, transient;
  };
  // Inputs outside 0..1 give the result of the nearer end. For 0.25 the energy is about 0.32, the
  // band value twice that, 0.64, and the transient 0.37.
  for (const row r : {row{0, 0, 0, 0}, row{1, 1, 1, 1}, row{-0.5, 0, 0, 0}, row{3, 1, 1, 1},
                      row{0.25, std::pow(0.25, 0.82), 2 * std::pow(0.25, 0.82), std::pow(0.25, 0.72)}}) {
    EXPECT_DOUBLE_EQ(calmSoundEnergy(r.in), r.energy) << r.in;
    EXPECT_DOUBLE_EQ(calmSoundBandEnergy(r.in), r.band) << r.in;
    EXPECT_DOUBLE_EQ(calmSoundTransient(r.in), r.transient) << r.in;
  }
  // The band curve is already full at 0.5^(1/0.82), about 0.43.
  EXPECT_NEAR(calmSoundBandEnergy(std::pow(0.5, 1 / 0.82)), 1.0, 1e-12);
  // 2 * 0.42^0.82 is about 0.98, just short of the cap.
  EXPECT_LT(calmSoundBandEnergy(0.42), 1.0);
}

TEST(CalmResponse, BandsAreBlurredBeforeTheCurve) {
  AudioSnapshot s;
  s.Bands[0] = 0.4;
  s.Bands[10] = 0.2;
  s.Bands[31] = 0.8;
  // The weights are 1, 2, 1 over 4: band 0 gets 1.2 / 4 = 0.3, band 31 gets 2.4 / 4 = 0.6, and
  // band 10 keeps half of its 0.2. The blur reaches one band to each side, so band 5 stays 0.
  const AudioSnapshot calm = calmSoundSnapshot(s);
  // At the ends the band itself takes the missing neighbour's weight; the divisor stays 4.
  EXPECT_DOUBLE_EQ(calm.Bands[0], calmSoundBandEnergy((0.4 + 2 * 0.4 + 0) / 4));
  EXPECT_DOUBLE_EQ(calm.Bands[1], calmSoundBandEnergy(0.4 / 4));
  EXPECT_DOUBLE_EQ(calm.Bands[9], calmSoundBandEnergy(0.2 / 4));
  EXPECT_DOUBLE_EQ(calm.Bands[10], calmSoundBandEnergy(0.4 / 4));
  EXPECT_DOUBLE_EQ(calm.Bands[11], calmSoundBandEnergy(0.2 / 4));
  EXPECT_DOUBLE_EQ(calm.Bands[5], 0.0);
  EXPECT_DOUBLE_EQ(calm.Bands[31], calmSoundBandEnergy((0 + 2 * 0.8 + 0.8) / 4));
}

TEST(CalmResponse, ValuesBalanceAndCentroid) {
  AudioSnapshot s;
  s.Level = 0.3;
  s.LeftLevel = 0.2;
  s.RightLevel = 0.4;
  s.Bass = 0.1;
  s.Treble = 0.6;
  s.SpectralFlux = 0.5;
  s.Peak = 0.9;
  s.Balance = -1.5;
  s.Centroid = 1.0;
  s.Revision = 41;
  s.CaptureAvailable = true;

  const AudioSnapshot quiet = calmSoundSnapshot(s);
  EXPECT_DOUBLE_EQ(quiet.Level, calmSoundEnergy(0.3));
  EXPECT_DOUBLE_EQ(quiet.RightLevel, calmSoundEnergy(0.4));
  EXPECT_DOUBLE_EQ(quiet.Bass, calmSoundBandEnergy(0.1));
  EXPECT_DOUBLE_EQ(quiet.Treble, 1.0);
  EXPECT_DOUBLE_EQ(quiet.SpectralFlux, calmSoundTransient(0.5));
  EXPECT_DOUBLE_EQ(quiet.Peak, calmSoundTransient(0.9));
  // -1.5 is first clamped to -1 and then scaled by 0.7; without the clamp it would be -1.05.
  EXPECT_DOUBLE_EQ(quiet.Balance, -0.7);
  EXPECT_DOUBLE_EQ(quiet.Centroid, 1.0) << "only an active snapshot pulls the centroid in";
  EXPECT_EQ(quiet.Revision, 41u);
  EXPECT_TRUE(quiet.CaptureAvailable);
  EXPECT_FALSE(quiet.Active);

  s.Active = true;
  // An active snapshot keeps 0.82 of the centroid's distance from 0.5, so 1.0 becomes 0.91.
  EXPECT_DOUBLE_EQ(calmSoundSnapshot(s).Centroid, 0.5 + 0.82 * 0.5);
}

TEST(CalmResponse, OnsetsReduceToTheNewestOfEachRegion) {
  using enum AudioRegion;
  // Two general onsets and one bass onset give two: the newer general one and the bass one.
  const AudioSnapshot raw = withOnsets(
      {onset(3, AudioRegion::general, 0.5), onset(4, AudioRegion::bass, 0.3), onset(7, AudioRegion::general, 1.0)});
  const auto [onsets, count] = calmSoundOnsets(raw);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(onsets[0].ID, 4u);
  EXPECT_EQ(onsets[1].ID, 7u);
  // 0.45 is the floor for an onset that is kept: strength 0.3 gives about 0.66, strength 1.0 gives
  // 0.45 + 0.5 = 0.95.
  EXPECT_DOUBLE_EQ(onsets[0].Strength, 0.45 + 0.5 * calmSoundTransient(0.3));
  EXPECT_DOUBLE_EQ(onsets[1].Strength, 0.95) << "capped at 0.95";
  EXPECT_EQ(onsets[2].ID, 0u);

  // Regions beyond 2 and onsets without strength are dropped; entries past OnsetCount are ignored.
  AudioSnapshot odd =
      withOnsets({onset(1, AudioRegion(3), 0.9), onset(2, AudioRegion::high, 0.0), onset(5, AudioRegion::high, 0.4)});
  // OnsetCount stays 3, so this newer and stronger onset must not show up in the result.
  odd.Onsets[3] = onset(9, AudioRegion::bass, 0.9);
  const auto [kept, keptCount] = calmSoundOnsets(odd);
  ASSERT_EQ(keptCount, 1);
  EXPECT_EQ(kept[0].ID, 5u);

  // An out-of-range count is read as at most eight entries.
  AudioSnapshot overfull = withOnsets({});
  // The ids run from 1 to 8 in one region, so only the newest, 8, may remain, and a count of 99
  // must not lead the loop beyond the array.
  for (int i = 0; i < kMaxSnapshotOnsets; ++i) overfull.Onsets[i] = onset(i + 1, AudioRegion::bass, 0.5);
  overfull.OnsetCount = 99;
  const auto [one, oneCount] = calmSoundOnsets(overfull);
  ASSERT_EQ(oneCount, 1);
  EXPECT_EQ(one[0].ID, 8u);
}

TEST(SoundHelpers, NewestOnsetAndBeatPulse) {
  using enum AudioRegion;
  // The high onset has the largest id, so a search that ignored the region would return 9 instead
  // of 6.
  const AudioSnapshot s =
      withOnsets({onset(2, AudioRegion::general, 0.8, milliseconds(300)),
                  onset(6, AudioRegion::general, 0.6, milliseconds(0)), onset(9, AudioRegion::high, 0.9)});
  ASSERT_TRUE(newestSoundOnset(s, AudioRegion::general).has_value());
  EXPECT_EQ(newestSoundOnset(s, AudioRegion::general)->ID, 6u);
  EXPECT_FALSE(newestSoundOnset(s, AudioRegion::bass).has_value());

  struct row {
    milliseconds age;
    double pulse;
  };
  // The pulse falls linearly to zero over 520 ms: 0.6 * (1 - 260 / 520) = 0.3. A negative age
  // gives 0 instead of a pulse above the strength.
  for (const row r : {row{milliseconds(0), 0.6}, row{milliseconds(260), 0.3}, row{milliseconds(520), 0.0},
                      row{milliseconds(-1), 0.0}}) {
    const AudioSnapshot one = withOnsets({onset(1, AudioRegion::general, 0.6, r.age)});
    EXPECT_NEAR(soundBeatPulse(one), r.pulse, 1e-12) << r.age.count();
  }
  EXPECT_EQ(soundBeatPulse(withOnsets({onset(1, AudioRegion::bass, 0.9)})), 0);
}

TEST(SoundHelpers, InterpolatedBand) {
  std::array<double, kAudioBandCount> bands{};
  // Squares make neighbouring steps unequal, so a wrong pair of bands or a wrong weight changes
  // the result: at 2.25 it is 0.75 * 0.04 + 0.25 * 0.09 = 0.0525.
  for (int i = 0; i < kAudioBandCount; ++i) bands[i] = 0.01 * i * i;
  EXPECT_DOUBLE_EQ(interpolatedAudioBand(31.0, bands), bands[31]);
  EXPECT_DOUBLE_EQ(interpolatedAudioBand(40.0, bands), bands[31]);
  EXPECT_DOUBLE_EQ(interpolatedAudioBand(-3, bands), bands[0]);
  EXPECT_DOUBLE_EQ(interpolatedAudioBand(2.25, bands), 0.75 * bands[2] + 0.25 * bands[3]);
  // NaN has no defined conversion to an integer index, so it must be caught before the lookup; it
  // reads as band 0.
  EXPECT_DOUBLE_EQ(interpolatedAudioBand(std::nan(""), bands), bands[0]);
}

TEST(SoundHelpers, SameAudioVisual) {
  AudioSnapshot a;
  a.Revision = 3;
  AudioSnapshot b = a;
  b.Level = 0.9;  // not part of the comparison: the revision stands for it
  EXPECT_TRUE(sameAudioVisual(a, b));
  b.Active = true;
  EXPECT_FALSE(sameAudioVisual(a, b));
  b = a;
  b.Revision = 4;
  EXPECT_FALSE(sameAudioVisual(a, b));
}

TEST_F(SoundSnapshotSourceTest, MotionScalingThenCalm) {
  AudioSnapshot raw = withOnsets({onset(1, AudioRegion::general, 0.4)});
  raw.Level = 0.6;
  raw.Bands[4] = 0.3;
  raw.Centroid = 0.9;
  raw.Balance = 0.5;
  soundSnapshotSource = [raw] { return raw; };

  audioSettings.motion = 2;
  const AudioSnapshot scaled = scaleAudioSnapshot(raw, 2);
  EXPECT_DOUBLE_EQ(scaled.Level, 1.0) << "0.6 x 2 is capped at 1";
  EXPECT_DOUBLE_EQ(scaled.Bands[4], 0.6);
  EXPECT_DOUBLE_EQ(scaled.Onsets[0].Strength, 0.8);
  // Centroid and balance say where the sound lies, not how strong it is, so scaling leaves them
  // alone.
  EXPECT_DOUBLE_EQ(scaled.Centroid, 0.9);
  EXPECT_DOUBLE_EQ(scaled.Balance, 0.5);

  const AudioSnapshot current = currentSoundSnapshot();
  EXPECT_DOUBLE_EQ(current.Level, 1.0);
  // Scaled first, then calmed: 0.4 x 2 = 0.8 goes into the curve. The order matters because the
  // curve is not linear.
  EXPECT_DOUBLE_EQ(current.Onsets[0].Strength, 0.45 + 0.5 * calmSoundTransient(0.8));
  EXPECT_DOUBLE_EQ(current.Balance, 0.35);

  audioSettings.motion = 0.75;
  EXPECT_DOUBLE_EQ(currentSoundSnapshot().Level, calmSoundEnergy(0.45));
}

// While a frame is pinned, the source is not asked again: every reader sees the pinned instant,
// raw for the dispatch and calmed for the renderers; an inner pin wins until it ends.
TEST_F(SoundSnapshotSourceTest, PinnedFrameHoldsOneInstant) {
  int reads = 0;
  soundSnapshotSource = [&reads] {
    AudioSnapshot live = withOnsets({});
    live.Level = 0.1 * ++reads;
    return live;
  };
  AudioSnapshot pinned = withOnsets({onset(7, AudioRegion::bass, 0.5)});
  pinned.Level = 0.64;
  pinned.Active = true;
  audioSettings.motion = 1;
  {
    const PinnedSoundFrame frame(pinned);
    const int readsWhilePinned = reads;
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(rawSoundSnapshot().Level, 0.64);
      EXPECT_DOUBLE_EQ(currentSoundSnapshot().Level, calmSoundEnergy(0.64));
      EXPECT_EQ(currentSoundSnapshot().Onsets[0].ID, 7u);
      EXPECT_TRUE(rawSoundSnapshotActive());
      ASSERT_NE(pinnedSoundSnapshot(), nullptr);
      EXPECT_DOUBLE_EQ(pinnedSoundSnapshot()->Level, calmSoundEnergy(0.64));
    }
    EXPECT_EQ(reads, readsWhilePinned);
    {
      AudioSnapshot silent;
      // A plain snapshot is inactive and silent, so it cannot be mistaken for the outer pin, which
      // is in view again after this block.
      const PinnedSoundFrame inner(silent);
      EXPECT_FALSE(rawSoundSnapshot().Active);
      EXPECT_FALSE(rawSoundSnapshotActive());
      EXPECT_DOUBLE_EQ(currentSoundSnapshot().Level, 0);
    }
    EXPECT_DOUBLE_EQ(rawSoundSnapshot().Level, 0.64);
  }
  // With both pins gone the source is asked again, once, and yields the next level in the row.
  const int readsBefore = reads;
  EXPECT_DOUBLE_EQ(rawSoundSnapshot().Level, 0.1 * (readsBefore + 1));
  EXPECT_EQ(reads, readsBefore + 1);
  EXPECT_EQ(pinnedSoundSnapshot(), nullptr);
}

TEST_F(SoundSnapshotSourceTest, DefaultSourceReadsTheSharedMeter) {
  // The shared meter must hold no fresh block when the test starts; the clear() at the end leaves
  // it that way for others.
  EXPECT_FALSE(saved_().CaptureAvailable);
  // One analysed block just now makes the shared meter fresh.
  const std::vector<std::int16_t> block(kAudioWindowSize, 0);
  // The samples are all zero: availability follows from a recent block, not from its loudness.
  sharedAudioMeter.updateStereo(block, block, AudioClock::now());
  EXPECT_TRUE(saved_().CaptureAvailable);
  sharedAudioMeter.clear();
  EXPECT_FALSE(saved_().CaptureAvailable);
}

}  // namespace
}  // namespace quorvex
