// SPDX-License-Identifier: MIT
#include "presets/smileys.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

#include "presets/golden/smileys.inc"

using namespace std::chrono_literals;
using golden::kInf;
using golden::kNaN;

// Draws the smileys preset through its registered family and checks both of its forms. The plain
// strip is compared with golden data and with the face table, whose characters limit what may
// appear. The sound tests vary parts of an AudioSnapshot and look at what changes: an inactive
// snapshot gives the plain strip, a strong general onset puts the cheering face at its stereo
// position, and sound too weak to cheer fills gaps with dots. Positions here are indexes of code
// points, not screen columns.
std::string smileysArt(std::int64_t width, std::int64_t phase) { return familyNamed("smileys").plain(width, phase); }
std::string smileysSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("smileys").sound(width, frame, s);
}

using SmileysTest = SeededEngineTest;
using SmileysSoundTest = SoundPresetTest;

// Eight code points long, so a strip of 48 leaves starts 0 to 40 and a strip of 8 holds exactly
// this face. The ヮ is a wide character, which makes the face take more columns than code points.
constexpr std::u32string_view kCheer = U"(ﾉ◕ヮ◕)ﾉ✦";

TEST_F(SmileysTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kSmileysGolden); }

TEST_F(SmileysTest, FacesHoldWideCharactersAndCombiningMarks) {
  const auto faces = smileysFaces();
  ASSERT_EQ(faces.size(), 85u);
  // The shrugs keep their backslash as a character of its own.
  EXPECT_EQ(faces[0], U"¯\\_(ツ)_/¯");
  EXPECT_EQ(faces[1].size(), 9u);
  // U+0361 and U+035C are combining marks that take no column of their own. Written as escapes,
  // they cannot merge with a neighbouring character in an editor.
  EXPECT_EQ(faces[83], U"( \u0361° \u035Cʖ \u0361°)");
  int wide = 0;
  int combining = 0;
  for (const std::u32string_view face : faces) {
    EXPECT_FALSE(face.empty());
    // Counts faces, not characters: a face with two wide characters still adds one. Changing a
    // single face in the table can therefore move either total below.
    wide += std::ranges::any_of(face, isWideTerminalRune) ? 1 : 0;
    combining += std::ranges::any_of(face, [](char32_t c) { return runeColumns(c) == 0; }) ? 1 : 0;
  }
  EXPECT_EQ(wide, 43);
  EXPECT_EQ(combining, 8);
}

TEST_F(SmileysTest, FullStripsDrawOnlyFacesMarksAndDots) {
  // Holds single characters, so this test proves which glyphs may appear but not that faces are
  // drawn whole or in order.
  std::set<char32_t> allowed{U' ', U'✧', U'·', U'｡', U'･', U'ﾟ'};
  for (const std::u32string_view face : smileysFaces()) allowed.insert(face.begin(), face.end());
  std::int64_t widest = 0;
  for (const std::int64_t width : {8, 29, 60, 120, 220}) {
    for (std::int64_t phase = 0; phase < 4000; phase += 13) {
      const std::string strip = smileysArt(width, phase);
      for (const char32_t glyph : decodeUtf8(strip)) {
        ASSERT_TRUE(allowed.contains(glyph)) << "U+" << std::hex << static_cast<std::uint32_t>(glyph);
      }
      if (width == 8) widest = std::max(widest, terminalColumns(strip));
    }
  }
  // Code points, not columns: eight of them can take more room on screen (the title cuts them).
  EXPECT_GT(widest, 8);
}

// The quiet snapshot carries an onset that is strong and fresh enough to cheer, yet its level of
// 0.02 leaves it inactive. Activity must therefore be decided before onsets are looked at.
TEST_F(SmileysSoundTest, InactiveSnapshotsDrawThePlainStrip) {
  AudioSnapshot quiet = withGeneralOnset(AudioSnapshot{}, 0.95, 10ms, 0);  // capture running, nothing audible
  quiet.CaptureAvailable = true;
  quiet.Level = 0.02;
  for (const std::int64_t width : {1, 5, 7, 8, 40, 220, 300}) {
    for (const std::int64_t frame : {0, 13, 400, 1000000}) {
      // The sound form stops at 220 cells: asked for 300, it must return the plain strip cut to
      // 220.
      const std::string plain = fitted(smileysArt(width, frame), std::min<std::int64_t>(width, 220));
      EXPECT_EQ(smileysSoundArt(width, frame, AudioSnapshot{}), plain);
      EXPECT_EQ(smileysSoundArt(width, frame, quiet), plain);
    }
  }
}

// Where the cheering face starts, or nothing when the strip does not hold it.
std::optional<std::size_t> cheerAt(const std::u32string& strip) {
  // Looks for the whole face, so a cheer cut off by the strip's end counts as no cheer.
  const auto at = strip.find(kCheer);
  if (at == std::u32string::npos) return std::nullopt;
  return at;
}

TEST_F(SmileysSoundTest, StrongGeneralOnsetsCheerAtTheirStereoPosition) {
  struct Case {
    const char* what;
    double strength;
    std::chrono::nanoseconds age;
    double position;
    std::optional<std::size_t> start;  // in a strip of 48, with room for 40 starts
  };
  // The starts follow 20 + 14 × position, limited to 0 to 40: 0.5 gives 27 and −1 gives 6. The
  // position is not limited to ±1 first, or 5.0 would stop at 34 instead of reaching 40. An onset
  // cheers from strength 0.72 and while its age is at least 0 and below 700 ms.
  const Case cases[] = {
      {"centred", 0.72, 0ns, 0.0, 20},
      {"left", 0.9, 100ms, -1.0, 6},
      {"right", 0.9, 100ms, 1.0, 34},
      {"half right", 0.9, 100ms, 0.5, 27},
      {"beyond the right", 0.9, 100ms, 5.0, 40},
      {"beyond the left", 0.9, 100ms, -5.0, 0},
      {"NaN position counts as centred", 0.9, 100ms, kNaN, 20},
      {"infinite position counts as centred", 0.9, 100ms, kInf, 20},
      {"last moment", 0.9, 700ms - 1ns, 0.0, 20},
      {"too old", 0.9, 700ms, 0.0, std::nullopt},
      {"not yet", 0.9, -1ns, 0.0, std::nullopt},
      {"too weak", 0.71, 0ns, 0.0, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const std::int64_t frame : {0, 90, 5000}) {
      const AudioSnapshot s = withGeneralOnset(activeSnapshot(0, 0.3), c.strength, c.age, c.position);
      EXPECT_EQ(cheerAt(cells(smileysSoundArt(48, frame, s))), c.start) << c.what << " frame " << frame;
    }
  }
  AudioSnapshot bass = withGeneralOnset(activeSnapshot(0, 0.3), 0.95, 0ns, 0.0);
  bass.Onsets[0].Region = AudioRegion::bass;
  EXPECT_EQ(cheerAt(cells(smileysSoundArt(48, 0, bass))), std::nullopt) << "only a general onset cheers";
}

TEST_F(SmileysSoundTest, NarrowStripsShowTheCheerFromItsStart) {
  // At width 8 there is no room to shift the face, so the position of 0.8 must have no effect.
  // Narrower strips keep the first code points.
  const AudioSnapshot cheer = withGeneralOnset(activeSnapshot(0, 0.5), 0.9, 50ms, 0.8);
  for (const std::int64_t frame : {0, 7, 333}) {
    EXPECT_EQ(cells(smileysSoundArt(8, frame, cheer)), kCheer);
    EXPECT_EQ(cells(smileysSoundArt(5, frame, cheer)), kCheer.substr(0, 5));
    EXPECT_EQ(cells(smileysSoundArt(1, frame, cheer)), U"(");
  }
}

TEST_F(SmileysSoundTest, GapsFillWithDotsOfTheSound) {
  // Not strong enough to cheer, so only the gaps change.
  const auto beat = [](double strength) { return withGeneralOnset(activeSnapshot(0, 1), strength, 0ns, 0); };
  // Sets no onset, so the dot is chosen by the bands alone.
  const auto with = [](double treble, double bass, double mid) {
    AudioSnapshot s = activeSnapshot(0, 1);
    s.Treble = treble;
    s.Bass = bass;
    s.LowMid = s.HighMid = mid;
    return s;
  };
  struct Case {
    const char* what;
    AudioSnapshot snapshot;
    char32_t dot;
  };
  // The rows fix the order of choice. A beat of 0.7 stays just under the cheering strength and
  // gives the large dot. Without a beat, treble is asked first: at 0.6 it wins even over a bass of
  // 0.9. Only then do bass and mids compete.
  const Case cases[] = {
      {"strong beat", beat(0.7), U'●'},
      {"beat", beat(0.5), U'•'},
      {"treble", with(0.6, 0.9, 0.1), U'✦'},
      {"bass over the mids", with(0.2, 0.5, 0.2), U'●'},
      {"mids over the bass", with(0.2, 0.2, 0.5), U'·'},
  };
  for (const Case& c : cases) {
    int dotted = 0;
    for (std::int64_t frame = 0; frame < 900; frame += 29) {
      const std::u32string plain = cells(smileysArt(120, frame));
      const std::u32string sound = cells(smileysSoundArt(120, frame, c.snapshot));
      for (std::size_t i = 0; i < plain.size(); ++i) {
        // Equal cells tell nothing, as a gap may stay empty; cells that differ must have been
        // blank and must show this row's dot.
        if (sound[i] == plain[i]) continue;
        ASSERT_EQ(plain[i], U' ') << c.what << ": only gaps take dots";
        ASSERT_EQ(sound[i], c.dot) << c.what;
        ++dotted;
      }
    }
    // Without this, a sound form that never filled a gap would pass the loop above.
    EXPECT_GT(dotted, 0) << c.what;
  }
  // Silent bands and level, no beat: the threshold stays at 0.92 and few gaps fill.
  for (std::int64_t frame = 0; frame < 900; frame += 29) {
    const std::u32string quiet = cells(smileysSoundArt(120, frame, activeSnapshot()));
    const std::u32string loud = cells(smileysSoundArt(120, frame, activeSnapshot(0, 1)));
    // The plain strip may hold · of its own, so both counts can include those; the comparison
    // allows a tie for frames where loudness adds none.
    EXPECT_LE(std::ranges::count(quiet, U'·'), std::ranges::count(loud, U'·')) << frame;
  }
}

}  // namespace
}  // namespace quorvex
