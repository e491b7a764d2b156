// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "audio/snapshot_source.hpp"
#include "audio/sound_response.hpp"
#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// Runs the same checks over every preset family in the shared table: strip widths, seeding,
// glyphs, sound forms and the names in the catalogue. Plain forms are called with a width and a
// phase; sound forms also take a snapshot, which the tests build by hand, and one test goes
// through the registry and the snapshot source instead. The seed, the settings, the glyph sets and
// the snapshot source are globals that a test changes before it draws. A new family is covered
// once it has a row, but one with padded narrow frames or wide glyphs must also be added to the
// matching set here.
constexpr std::int64_t kPhases[] = {0, 1, 2, 3, 40, 41, 299, 1234, 77777, 1000003, 987654321987};

using PresetFamiliesTest = SeededEngineTest;
using SoundFamiliesTest = SoundPresetTest;

using SnapshotRenderer = std::function<std::string(std::int64_t, std::int64_t, const AudioSnapshot&)>;

// Pairs a sound form with the plain form it falls back to. The name is an owned string because it
// is put together at run time. One test unpacks the fields by position, so their order matters.
struct NamedRenderer {
  std::string name;
  SnapshotRenderer render;
  AnimationFunc plain;
};

// Every family's sound form, named as it is registered, with its plain sibling.
const std::vector<NamedRenderer>& soundRenderers() {
  // Built on the first call and kept until the program ends, so references into the list stay
  // valid.
  static const std::vector<NamedRenderer> renderers = [] {
    std::vector<NamedRenderer> all;
    for (const PresetFamily* family : presetFamilies()) {
      if (family->sound == nullptr) continue;
      all.push_back({std::string(family->name) + "_sound", family->sound, family->plain});
    }
    return all;
  }();
  return renderers;
}

const NamedRenderer& soundRendererNamed(std::string_view name) {
  for (const NamedRenderer& r : soundRenderers()) {
    if (r.name == name) return r;
  }
  // An unknown name is a mistake in the test itself and ends the whole run, as there is no
  // renderer to return a reference to.
  std::abort();
}

// Families whose narrow frame is padded with spaces to the strip's width.
const std::set<std::string_view> kFamiliesPaddingNarrowFrames{"domino"};

TEST_F(PresetFamiliesTest, WidthsGiveNothingShortFramesOrFullStrips) {
  for (const PresetFamily* preset : presetFamilies()) {
    const std::span<const std::string_view> frames = preset->narrowFrames;
    const bool padded = kFamiliesPaddingNarrowFrames.contains(preset->name);
    for (const std::int64_t phase : kPhases) {
      EXPECT_EQ(preset->plain(0, phase), "") << preset->name;
      EXPECT_EQ(preset->plain(-1, phase), "") << preset->name;
      // Below its full width a family shows the first one to three glyphs of a narrow frame. At
      // width 5 that is three code points, or five when the family pads with spaces.
      for (std::int64_t width = 1; width < preset->fullWidth; ++width) {
        const std::string strip = preset->plain(width, phase);
        const std::size_t frameLength = static_cast<std::size_t>(std::min<std::int64_t>(width, 3));
        const std::u32string runes = decodeUtf8(strip);
        ASSERT_EQ(runes.size(), padded ? static_cast<std::size_t>(width) : frameLength) << preset->name;
        const bool prefixOfAFrame = std::any_of(frames.begin(), frames.end(), [&](std::string_view frame) {
          return decodeUtf8(frame).starts_with(runes.substr(0, frameLength));
        });
        EXPECT_TRUE(prefixOfAFrame) << preset->name << " " << strip;
        // The prefix check accepts any frame; this one demands the very frame that belongs to the
        // phase.
        const std::string frame = shortFrame(width, phase, frames);
        EXPECT_EQ(strip, padded ? fitted(frame, width) : frame) << preset->name;
      }
      for (std::int64_t width = preset->fullWidth; width <= 260; ++width) {
        const std::string strip = preset->plain(width, phase);
        ASSERT_TRUE(isValidUtf8(strip));
        // 220 is the column limit in force here, so widths 221 to 260 must all be cut to it.
        ASSERT_EQ(codePointCount(strip), static_cast<std::size_t>(std::min<std::int64_t>(width, 220)))
            << preset->name << " width " << width << " phase " << phase;
      }
    }
  }
}

TEST_F(PresetFamiliesTest, WideStripsBeyondTheInlineScratchKeepTheirWidth) {
  // With the usual limit of 220 no strip would get as far as the widths tested here.
  settings.maxArtColumns = 1000;
  for (const PresetFamily* preset : presetFamilies()) {
    // Steps across 256 and then across the new limit; 5000 must come back as 1000.
    for (const std::int64_t width : {255, 256, 257, 999, 1000, 5000}) {
      EXPECT_EQ(codePointCount(preset->plain(width, 321)),
                static_cast<std::size_t>(std::min<std::int64_t>(width, 1000)))
          << preset->name << " " << width;
    }
  }
}

TEST_F(PresetFamiliesTest, AFixedSeedFixesThePictureAndAnotherSeedChangesIt) {
  for (const PresetFamily* preset : presetFamilies()) {
    animationSeed = 0x5eed;
    std::string first;
    // Joins the strips of all phases, because two seeds may well draw the same picture at a single
    // phase.
    for (const std::int64_t phase : kPhases) first += preset->plain(120, phase);
    std::string again;
    // Drawn straight after the first pass with the seed untouched, so a renderer that carried
    // something over from earlier calls would show up here.
    for (const std::int64_t phase : kPhases) again += preset->plain(120, phase);
    EXPECT_EQ(first, again) << preset->name;
    animationSeed = 0x5eed + 1;
    std::string other;
    for (const std::int64_t phase : kPhases) other += preset->plain(120, phase);
    EXPECT_NE(first, other) << preset->name;
  }
}

TEST_F(PresetFamiliesTest, OneGlyphSetsWork) {
  // With a single glyph in a set, index 0 is the only valid one, so a renderer that assumed the
  // usual set size would read past the end or draw a glyph that is no longer there.
  glyphs.auroraSparkles = {U'*'};
  glyphs.spectrumLeft = {U'«'};
  glyphs.radarSweep = {U'◉'};
  glyphs.constellationStars = {U'+'};
  bool sawSparkle = false, sawBracket = false;
  for (std::int64_t phase = 0; phase < 3000; ++phase) {
    const std::u32string aurora = decodeUtf8(familyNamed("aurora").plain(80, phase));
    // The loop also visits the literal's terminating zero, so the strip must not contain a null
    // character either.
    for (const char32_t glyph : U"✦✧") ASSERT_EQ(aurora.find(glyph), std::u32string::npos);
    sawSparkle = sawSparkle || aurora.find(U'*') != std::u32string::npos;

    const std::u32string spectrum = decodeUtf8(familyNamed("spectrum").plain(80, phase));
    ASSERT_EQ(spectrum.size(), 80u);
    // Only index 0 exists, so the right bracket is always the first right glyph.
    const auto bracket = spectrum.find(U'«');
    if (bracket != std::u32string::npos) {
      // The brackets mirror each other: a left one at column 10 has its partner at 79 - 10 = 69.
      // The width check above keeps that index inside the strip.
      sawBracket = true;
      EXPECT_EQ(spectrum[79 - bracket], glyphs.spectrumRight[0]);
    }
    const std::u32string radar = decodeUtf8(familyNamed("radar").plain(80, phase));
    for (const char32_t glyph : U"◜◠◝◞◡◟") ASSERT_EQ(radar.find(glyph), std::u32string::npos);
  }
  // Without these flags the test would pass even if neither glyph had ever been drawn.
  EXPECT_TRUE(sawSparkle);
  EXPECT_TRUE(sawBracket);
}

TEST_F(SoundFamiliesTest, WidthsGiveExactlyThatManyCodePoints) {
  const AudioSnapshot busy = withGeneralOnset(activeSnapshot(0.6, 0.5), 0.9, 100ms, 0.3);
  AudioSnapshot fluxy = busy;
  // A flux of 0.5 is above the 0.24 at which the constellation's shooting star appears, so extra
  // figures like that are held to the width too.
  fluxy.SpectralFlux = 0.5;
  fluxy.Peak = 0.9;
  for (const NamedRenderer& r : soundRenderers()) {
    for (const AudioSnapshot& s : {AudioSnapshot{}, activeSnapshot(), busy, fluxy}) {
      EXPECT_EQ(r.render(0, 5, s), "") << r.name;
      EXPECT_EQ(r.render(-4, 5, s), "") << r.name;
      for (const std::int64_t width : {1, 2, 3, 5, 7, 8, 9, 10, 33, 220}) {
        for (const std::int64_t frame : {0, 1, 97, 5000}) {
          // Unlike many plain forms, a sound form fills the requested width even when it is too
          // narrow for a full strip.
          EXPECT_EQ(cells(r.render(width, frame, s)).size(), static_cast<std::size_t>(width))
              << r.name << " width " << width << " frame " << frame << " active " << s.Active;
        }
      }
      EXPECT_EQ(cells(r.render(500, 3, s)).size(), 220u) << "capped at max_art_columns";
    }
  }
  // A limit of zero must give an empty strip even for a busy snapshot.
  settings.maxArtColumns = 0;
  for (const NamedRenderer& r : soundRenderers()) EXPECT_EQ(r.render(40, 3, busy), "") << r.name;
}

TEST_F(SoundFamiliesTest, InactiveSnapshotsDrawThePlainSibling) {
  // Capture running, nothing audible, yet every other value loud and a fresh onset listed.
  AudioSnapshot quiet = withGeneralOnset(AudioSnapshot{}, 0.95, 0ns, 0);
  quiet.CaptureAvailable = true;
  quiet.Level = 0.02;
  quiet.Bands.fill(0.9);
  quiet.Bass = quiet.LowMid = quiet.HighMid = quiet.Treble = quiet.SpectralFlux = quiet.Peak = 0.9;
  // Each of these draws its plain sibling while nothing is audible; spectrum_sound has an idle
  // picture of its own.
  for (const std::string_view soundName : {"aurora_sound", "bloom_sound", "constellation_sound", "glitch_sound",
                                           "radar_sound", "ripples_sound", "domino_sound"}) {
    // The binding goes by field order, so it must follow the order in NamedRenderer.
    const auto& [name, render, plain] = soundRendererNamed(soundName);
    for (const std::int64_t width : {1, 5, 8, 40, 220}) {
      for (const std::int64_t frame : {0, 13, 400}) {
        // The plain form may return fewer glyphs than the width, so it is padded before the
        // comparison.
        EXPECT_EQ(render(width, frame, AudioSnapshot{}), fitted(plain(width, frame), width)) << name << width;
        EXPECT_EQ(render(width, frame, quiet), fitted(plain(width, frame), width)) << name << width;
      }
    }
  }
}

TEST_F(SoundFamiliesTest, RegisteredRenderersDrawTheCalmedSourceSnapshot) {
  AudioSnapshot raw = withGeneralOnset(activeSnapshot(0.3, 0.4), 0.8, 50ms, -0.5);
  raw.Bands[3] = 0.9;
  raw.SpectralFlux = 0.6;
  raw.Peak = 0.8;
  // Has to be set before the registry is called, since registered renderers take no snapshot and
  // fetch their own. The lambda holds a copy, so every call sees the same values.
  soundSnapshotSource = [raw] { return raw; };
  // The order matters: the motion setting is applied to the raw snapshot first and the calming to
  // the result.
  const AudioSnapshot calm = calmSoundSnapshot(scaleAudioSnapshot(raw, audioSettings.motion));
  for (const NamedRenderer& r : soundRenderers()) {
    ASSERT_TRUE(presetRegistry.contains(r.name));
    ASSERT_TRUE(isSoundPreset(r.name));
    EXPECT_EQ(presetRegistry.at(r.name)(60, 21), r.render(60, 21, calm)) << r.name;
  }
  // Bars read the bands directly, so there the calm response must show (0.3 raw, about 0.59 calm).
  for (const NamedRenderer& r : {soundRendererNamed("aurora_sound"), soundRendererNamed("spectrum_sound")}) {
    EXPECT_NE(r.render(60, 21, calm), r.render(60, 21, raw)) << r.name;
  }
}

// Families whose faces hold wide characters or combining marks; the title cuts their strips by
// columns. Every other family draws one column per code point.
const std::set<std::string_view> kFamiliesWithWideGlyphs{"smileys"};

TEST_F(PresetFamiliesTest, EveryGlyphIsPrintableAndOneColumnWide) {
  // A title's width is worked out from its columns: a control character, a replacement for bad
  // bytes or an unexpected wide glyph in a strip would break the fitting of every tab.
  const AudioSnapshot busy = withGeneralOnset(activeSnapshot(0.7, 0.6), 0.95, 40ms, -0.4);
  for (const PresetFamily* family : presetFamilies()) {
    for (const std::int64_t width : {1, 3, 8, 9, 57, 220}) {
      for (std::int64_t phase = 0; phase < 600; phase += 7) {
        std::string strip = family->plain(width, phase);
        // Appended to the plain strip so that both forms go through the same glyph checks.
        if (family->sound != nullptr) strip += family->sound(width, phase, busy);
        for (const char32_t glyph : decodeUtf8(strip)) {
          // Rules out both control ranges, below 0x20 and from 0x7F to 0x9F, and the character
          // that stands in for bytes that could not be decoded.
          ASSERT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0) && glyph != kReplacementCharacter)
              << family->name << " U+" << std::hex << static_cast<std::uint32_t>(glyph);
          // Only the column check is skipped; wide glyphs still had to pass the printable check
          // above.
          if (kFamiliesWithWideGlyphs.contains(family->name)) continue;
          ASSERT_EQ(runeColumns(glyph), 1) << family->name << " U+" << std::hex << static_cast<std::uint32_t>(glyph);
        }
      }
    }
  }
}

TEST(PresetCatalogue, EveryBuiltInNameHasARowSaveThoseStillToBuild) {
  // Shortened by each new family; empty once every built-in exists. A name listed here that has a
  // row, or a built-in name that has none and is not listed, fails.
  const std::set<std::string> stillToBuild{};
  std::set<std::string> withoutRow;
  for (const std::string& name : defaultRotationPresets()) {
    if (findPresetFamily(name) == nullptr) withoutRow.insert(name);
  }
  for (const std::string_view name : soundPresets) {
    // Cuts the suffix by length without looking at it: "aurora_sound" has 12 characters, less 6
    // leaves "aurora". Each entry must therefore end in "_sound".
    const PresetFamily* family = findPresetFamily(name.substr(0, name.size() - std::string_view("_sound").size()));
    if (family == nullptr || family->sound == nullptr) withoutRow.insert(std::string(name));
  }
  EXPECT_EQ(withoutRow, stillToBuild);
}

TEST(PresetCatalogue, RowsAreUniqueAndComplete) {
  std::set<std::string_view> names;
  for (const PresetFamily* family : presetFamilies()) {
    // insert reports false in second when the name was already there, which is how a duplicate row
    // shows.
    EXPECT_TRUE(names.insert(family->name).second) << family->name;
    EXPECT_NE(family->plain, nullptr) << family->name;
    // A family that draws its full strip at every width has no narrow frames, any other has some.
    EXPECT_EQ(family->narrowFrames.empty(), family->fullWidth <= 1) << family->name;
    // The suffix is kept for sound forms: a family called "x_sound" would clash with the name
    // built for the sound form of "x".
    EXPECT_FALSE(family->name.ends_with("_sound")) << family->name;
  }
}

}  // namespace
}  // namespace quorvex
