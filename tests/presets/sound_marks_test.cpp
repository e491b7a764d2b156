// SPDX-License-Identifier: MIT
// The audio-only marks the real-desktop rig looks for (support/sound_marks.hpp): each is absent
// from its plain sibling at every width, phase and seed sampled, and drawn by the sound form from
// a loud snapshot; where a sound form has no mark, it draws no glyph its plain sibling does not.

#include "support/sound_marks.hpp"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::kSoundMarks;
using testing::SoundMark;

constexpr std::int64_t kWidths[] = {8, 9, 13, 57, 120, 220};
constexpr std::uint64_t kSeeds[] = {0, 0x5eed};
constexpr std::int64_t kPhases = 1500;

// Braille cells count as one glyph: the plain spline's curve takes whatever dot pattern its
// control points give it, so no single pattern can be proved to be the sound form's own.
char32_t glyphClass(char32_t glyph) { return glyph >= U'\u2800' && glyph <= U'\u28FF' ? U'\u2800' : glyph; }

const PresetFamily& siblingOf(const SoundMark& mark) {
  return familyNamed(mark.preset.substr(0, mark.preset.size() - std::string_view("_sound").size()));
}

AudioOnset onset(std::uint64_t id, AudioRegion region, double strength, std::chrono::nanoseconds age, double position) {
  AudioOnset o;
  o.ID = id;
  o.Sequence = id;
  o.Region = region;
  o.Strength = strength;
  o.Age = age;
  o.Position = position;
  return o;
}

// Loud calm snapshots: the bass, the treble, both or neither high over loud mids; with fresh
// onsets of every region, moderate or strong, or none.
std::vector<AudioSnapshot> loudSnapshots() {
  std::vector<AudioSnapshot> all;
  for (const double bass : {0.2, 0.95}) {
    for (const double treble : {0.2, 0.95}) {
      for (const double strength : {0.0, 0.5, 0.95}) {
        AudioSnapshot s = activeSnapshot(0.5, 0.8);
        for (int band = 0; band < kAudioBandCount; ++band) s.Bands[band] = band < 10 ? bass : band > 24 ? treble : 0.6;
        s.Bass = bass;
        s.LowMid = s.HighMid = 0.7;
        s.Treble = treble;
        s.SpectralFlux = 0.8;
        s.Peak = 0.9;
        s.Balance = 0.3;
        if (strength > 0) {
          s.Onsets[0] = onset(11, AudioRegion::bass, strength, 120ms, -0.4);
          s.Onsets[1] = onset(12, AudioRegion::high, strength, 80ms, 0.6);
          s.Onsets[2] = onset(13, AudioRegion::general, strength, 40ms, 0.2);
          s.OnsetCount = 3;
        }
        all.push_back(s);
      }
    }
  }
  return all;
}

using SoundMarksTest = SoundPresetTest;

TEST_F(SoundMarksTest, EveryMarkIsAbsentFromThePlainSiblingAndDrawnFromALoudSnapshot) {
  ASSERT_EQ(kSoundMarks.size(), soundPresets.size());
  const std::vector<AudioSnapshot> loud = loudSnapshots();
  for (const SoundMark& mark : kSoundMarks) {
    SCOPED_TRACE(std::string(mark.preset));
    ASSERT_TRUE(isSoundPreset(mark.preset));
    const PresetFamily& family = siblingOf(mark);
    std::set<char32_t> plainGlyphs;
    for (const std::uint64_t seed : kSeeds) {
      animationSeed = seed;
      for (const std::int64_t width : kWidths) {
        for (std::int64_t phase = 0; phase < kPhases; ++phase) {
          const std::u32string strip = decodeUtf8(family.plain(width, phase));
          ASSERT_FALSE(testing::showsSoundMark(mark, strip))
              << "width " << width << " phase " << phase << " seed " << seed << ": " << encodeUtf8(strip);
          for (const char32_t glyph : strip) plainGlyphs.insert(glyphClass(glyph));
        }
      }
    }

    std::set<char32_t> soundGlyphs;
    std::size_t marked = 0;
    for (const AudioSnapshot& s : loud) {
      for (const std::int64_t width : {57, 120, 220}) {
        for (std::int64_t frame = 0; frame < 400; frame += 3) {
          const std::u32string strip = decodeUtf8(family.sound(width, frame, s));
          marked += testing::showsSoundMark(mark, strip) ? 1 : 0;
          for (const char32_t glyph : strip) soundGlyphs.insert(glyphClass(glyph));
        }
      }
    }
    if (testing::hasSoundMark(mark)) {
      EXPECT_GT(marked, 0u) << mark.picture;
      for (const char32_t glyph : mark.glyphs)
        EXPECT_TRUE(soundGlyphs.contains(glyph)) << encodeUtf8(std::u32string(1, glyph));
    } else {
      // The claim behind an empty row: nothing the sound form draws is its own.
      std::u32string own;
      for (const char32_t glyph : soundGlyphs) {
        if (!plainGlyphs.contains(glyph)) own += glyph;
      }
      EXPECT_EQ(encodeUtf8(own), "") << "glyphs only the sound form draws: list them as its mark";
    }
  }
}

}  // namespace
}  // namespace quorvex
