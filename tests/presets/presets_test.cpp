/*
 * Checks the aurora, spectrum, radar and constellation presets by the strips they render for a
 * width and a phase. The broad tests put the presets of one table through the same widths, phases
 * and seeds, and golden strips from an included list are compared through the registry. Later
 * tests take presets singly and decode the strip to code points, so that an index is a column. A
 * renderer takes only width and phase, so a test that needs another seed, glyph set or column
 * limit must assign the shared animationSeed, glyphs or settings before it renders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/timebase.hpp"
#include "presets/aurora_spectrum.hpp"
#include "presets/radar_constellation.hpp"
#include "settings/settings.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using Renderer = std::string (*)(std::int64_t, std::int64_t);

// shortFrameCount says how many entries of shortFrames are filled: the array has room for eight
// and spectrum uses five, and the empty rest must stay out of the span built from it.
struct PresetCase {
  const char* name;
  Renderer render;
  std::array<std::string_view, 8> shortFrames;
  std::size_t shortFrameCount;
};

// Each short frame is exactly three glyphs, which is why the width test can expect min(width, 3)
// code points.
const PresetCase kPresets[] = {
    {"aurora", auroraArt, {"▁▂▃", "▂▃▄", "▃▄▅", "▄▅▆", "▅▆▇", "▆▇█", "▇█▇", "█▇▆"}, 8},
    {"spectrum", spectrumArt, {"⟨█⟩", "(▓)", "[▒]", "{░}", "<·>"}, 5},
    {"radar", radarArt, {"╶◜╴", "─◠─", "╶◝╴", "╶◞╴", "─◡─", "╶◟╴"}, 6},
    {"constellation", constellationArt, {" ✦ ", "  ✧", "·  ", " ✶ ", "  ·"}, 5},
};

// The small phases are neighbours, to catch single steps; the last one needs more than 32 bits.
constexpr std::int64_t kPhases[] = {0, 1, 2, 3, 40, 41, 299, 1234, 77777, 1000003, 987654321987};

using PresetsTest = SeededEngineTest;

struct GoldenStrip {
  const char* preset;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

// Strips of a second model of these presets, written independently of this code
// (reference_model.py): every glyph must agree.
const GoldenStrip kGoldenStrips[] = {
#include "presets/golden_strips.inc"
};

TEST_F(PresetsTest, AgreeWithTheReferenceModelGlyphForGlyph) {
  for (const GoldenStrip& golden : kGoldenStrips) {
    const animationFunc* render = animationFuncFor(golden.preset);
    ASSERT_NE(render, nullptr) << golden.preset;
    EXPECT_EQ((*render)(golden.width, golden.phase), golden.strip)
        << golden.preset << " width " << golden.width << " phase " << golden.phase;
  }
}

// Widths fall into three ranges: zero or less draws nothing, 1 to 7 draws a short frame cut to the
// width but never padded, and 8 or more draws a full strip.
TEST_F(PresetsTest, WidthsGiveNothingShortFramesOrFullStrips) {
  for (const PresetCase& preset : kPresets) {
    const std::span<const std::string_view> frames(preset.shortFrames.data(), preset.shortFrameCount);
    for (const std::int64_t phase : kPhases) {
      EXPECT_EQ(preset.render(0, phase), "") << preset.name;
      EXPECT_EQ(preset.render(-1, phase), "") << preset.name;
      for (std::int64_t width = 1; width < 8; ++width) {
        const std::string strip = preset.render(width, phase);
        const std::u32string runes = decodeUtf8(strip);
        ASSERT_EQ(runes.size(), static_cast<std::size_t>(std::min<std::int64_t>(width, 3))) << preset.name;
        const bool prefixOfAFrame = std::any_of(frames.begin(), frames.end(), [&](std::string_view frame) {
          return decodeUtf8(frame).starts_with(runes);
        });
        EXPECT_TRUE(prefixOfAFrame) << preset.name << " " << strip;
        // The prefix check accepts any frame of the preset; this one also fixes which frame
        // belongs to the phase.
        EXPECT_EQ(strip, shortFrame(width, phase, frames)) << preset.name;
      }
      // Going on to 260 crosses the limit of 220 columns in force here: 219 keeps its width, while
      // 221 to 260 all come out as 220.
      for (std::int64_t width = 8; width <= 260; ++width) {
        const std::string strip = preset.render(width, phase);
        ASSERT_TRUE(isValidUtf8(strip));
        ASSERT_EQ(codePointCount(strip), static_cast<std::size_t>(std::min<std::int64_t>(width, 220)))
            << preset.name << " width " << width << " phase " << phase;
      }
    }
  }
}

TEST_F(PresetsTest, WideStripsBeyondTheInlineScratchKeepTheirWidth) {
  settings.maxArtColumns = 1000;
  for (const PresetCase& preset : kPresets) {
    // Widths just below, at and above 256, then around the raised limit: 1000 is kept whole and
    // 5000 is cut to 1000.
    for (const std::int64_t width : {255, 256, 257, 999, 1000, 5000}) {
      EXPECT_EQ(codePointCount(preset.render(width, 321)), static_cast<std::size_t>(std::min<std::int64_t>(width, 1000)))
          << preset.name << " " << width;
    }
  }
}

TEST_F(PresetsTest, AFixedSeedFixesThePictureAndAnotherSeedChangesIt) {
  for (const PresetCase& preset : kPresets) {
    animationSeed = 0x5eed;
    std::string first;
    // The strips of all phases are joined, so one differing glyph at one phase is enough to tell
    // two seeds apart.
    for (const std::int64_t phase : kPhases) first += preset.render(120, phase);
    std::string again;
    for (const std::int64_t phase : kPhases) again += preset.render(120, phase);
    EXPECT_EQ(first, again) << preset.name;
    animationSeed = 0x5eed + 1;
    std::string other;
    for (const std::int64_t phase : kPhases) other += preset.render(120, phase);
    EXPECT_NE(first, other) << preset.name;
  }
}

TEST_F(PresetsTest, SpectrumIsMirroredAroundItsCentre) {
  const std::u32string lefts(glyphs.spectrumLeft.begin(), glyphs.spectrumLeft.end());
  const std::u32string rights(glyphs.spectrumRight.begin(), glyphs.spectrumRight.end());
  for (std::int64_t n = 8; n <= 64; ++n) {
    for (std::int64_t phase = 0; phase < 400; phase += 7) {
      const std::u32string cells = decodeUtf8(spectrumArt(n, phase));
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(n));
      const bool even = n % 2 == 0;
      const std::int64_t mid = n / 2;
      EXPECT_EQ(cells[static_cast<std::size_t>(mid)], U'┃');
      if (even) {
        EXPECT_EQ(cells[static_cast<std::size_t>(mid - 1)], U'┃');
      }
      for (std::int64_t i = 1; i <= mid - 1; ++i) {
        // An even strip has two centre cells, and the left index steps over the extra one. With n
        // = 10, i = 1 pairs columns 3 and 6 and i = 4 pairs 0 and 9; with n = 9, i = 1 pairs 3 and
        // 5.
        const char32_t left = cells[static_cast<std::size_t>(even ? mid - i - 1 : mid - i)];
        const char32_t right = cells[static_cast<std::size_t>(mid + i)];
        if (left == right) continue;
        const auto l = lefts.find(left);
        ASSERT_NE(l, std::u32string::npos) << "n " << n << " phase " << phase << " distance " << i;
        EXPECT_EQ(rights.find(right), l) << "a bracket pair shares its index";
      }
    }
  }
  EXPECT_EQ(decodeUtf8(spectrumArt(9, 5))[4], U'┃');
  const std::u32string ten = decodeUtf8(spectrumArt(10, 5));
  EXPECT_EQ(ten.substr(4, 2), U"┃┃");
}

TEST_F(PresetsTest, OneGlyphSetsWork) {
  glyphs.auroraSparkles = {U'*'};
  glyphs.spectrumLeft = {U'«'};
  glyphs.radarSweep = {U'◉'};
  glyphs.constellationStars = {U'+'};
  // Without these flags the loop could pass on strips that never draw the replaced sparkle or
  // bracket.
  bool sawSparkle = false, sawBracket = false;
  for (std::int64_t phase = 0; phase < 3000; ++phase) {
    const std::u32string aurora = decodeUtf8(auroraArt(80, phase));
    for (const char32_t glyph : U"✦✧") ASSERT_EQ(aurora.find(glyph), std::u32string::npos);
    sawSparkle = sawSparkle || aurora.find(U'*') != std::u32string::npos;

    const std::u32string spectrum = decodeUtf8(spectrumArt(80, phase));
    ASSERT_EQ(spectrum.size(), 80u);
    // Only index 0 exists, so the right bracket is always the first right glyph.
    const auto bracket = spectrum.find(U'«');
    if (bracket != std::u32string::npos) {
      sawBracket = true;
      // In 80 columns the indices of mirrored cells add up to 79, so column 10 has its partner at
      // 69.
      EXPECT_EQ(spectrum[79 - bracket], glyphs.spectrumRight[0]);
    }
    const std::u32string radar = decodeUtf8(radarArt(80, phase));
    for (const char32_t glyph : U"◜◠◝◞◡◟") ASSERT_EQ(radar.find(glyph), std::u32string::npos);
  }
  EXPECT_TRUE(sawSparkle);
  EXPECT_TRUE(sawBracket);
}

TEST_F(PresetsTest, AuroraColumnLevelStaysInRangeAndNegativeDriftDropsTheCurtain) {
  for (std::int64_t column = -14; column < 220; column += 3) {  // negative columns wrap their streams
    for (std::int64_t phase = 0; phase < 5000; phase += 97) {
      for (const double drift : {-3.5, -0.7, 0.0, 0.4, 2.2, 1e6}) {
        const double level = auroraColumnLevel(column, phase, drift);
        ASSERT_GE(level, 0.0);
        ASSERT_LE(level, 1.0);
      }
      // A sum below zero keeps its sign through the remainder: the curtain term is 0, leaving at
      // most 0.12 + 0.16 + 0.08.
      const double dark = auroraColumnLevel(column, phase, -1.0 - 1e-9);
      EXPECT_GE(dark, 0.12);
      EXPECT_LE(dark, 0.36 + 1e-12);
    }
  }
}

TEST_F(PresetsTest, RadarHeadStaysOnTheStrip) {
  EXPECT_EQ(radarHeadPosition(0, 100), 0.0);
  EXPECT_EQ(radarHeadPosition(-4, 100), 0.0);
  for (const std::int64_t n : {1, 8, 9, 40, 220}) {
    for (const std::int64_t phase : kPhases) {
      const double head = radarHeadPosition(n, phase);
      EXPECT_GE(head, 0.0) << n << " " << phase;
      // Strictly below n, because on the circle position n is column 0 again.
      EXPECT_LT(head, static_cast<double>(n)) << n << " " << phase;
    }
  }
}

TEST_F(PresetsTest, RadarHeadGlyphAndGridMarks) {
  const std::u32string sweep(glyphs.radarSweep.begin(), glyphs.radarSweep.end());
  int quietPhases = 0;
  for (std::int64_t phase = 0; phase < 2000; ++phase) {
    const std::int64_t n = 100;
    const std::u32string cells = decodeUtf8(radarArt(n, phase));
    const double head = radarHeadPosition(n, phase);
    // The head lies between columns. A reach just over half a cell marks at least one column, and
    // two when the head is about midway: at 10.5 both 10 and 11. The distance wraps, so a head at
    // 99.8 marks column 0.
    const auto nearHead = [&](std::int64_t c) { return wrappedDistance(static_cast<double>(c), head, 100) < 0.55; };
    // These arguments have to be the ones radarArt uses for its blips, or quiet would say nothing
    // about the strip.
    const OrganicEventList events = organicEvents("radar", 4, static_cast<double>(phase), 29, 18, 34);
    const bool quiet = std::none_of(events.begin(), events.end(), [](const organicEvent& e) { return e.Envelope > 0.42; });
    for (std::int64_t c = 0; c < n; ++c) {
      const char32_t glyph = cells[static_cast<std::size_t>(c)];
      if (glyph == U'◆') continue;  // a blip outranks everything
      if (nearHead(c)) {
        // The sweep moves on every three phases and repeats after six glyphs: phase 7 shows index
        // 2, phase 20 is back at index 0. The fixed 6 relies on the set holding six glyphs.
        EXPECT_EQ(glyph, sweep[static_cast<std::size_t>((phase / 3) % 6)]) << phase;
      } else {
        EXPECT_EQ(sweep.find(glyph), std::u32string::npos) << "the sweep glyph only marks the head";
        // Grid marks, at columns 0, 11, 22 and so on up to 99, outrank the trails but give way to
        // a blip and to the head.
        if (c % 11 == 0) {
          EXPECT_EQ(glyph, U'╋') << "column " << c << " phase " << phase;
        }
      }
    }
    if (quiet) {
      ++quietPhases;
      EXPECT_EQ(std::count(cells.begin(), cells.end(), U'◆'), 0) << phase;
    }
  }
  // Makes sure that the check for absent blips ran often enough to mean something.
  EXPECT_GT(quietPhases, 100);
}

TEST_F(PresetsTest, RadarEchoStaysOnTheStripAfterHoursOfRunning) {
  // From phase ≈ 101 × n / 0.36 on the backward echo's dividend is negative. Were its position
  // left below zero, its wrapped distance would turn negative and light up most columns with its
  // trail; on the circle, head and echoes together light at most about 25 columns.
  for (const std::int64_t phase : {std::int64_t{70'000}, std::int64_t{1'000'000}, std::int64_t{123'456'789},
                                   std::int64_t{98'765'432'101}}) {
    // The dividend turns negative near phase 11,200 for n = 40 and 61,700 for n = 220, so even the
    // first phase, 70,000, lies beyond both.
    for (const std::int64_t n : {40, 220}) {
      const std::u32string cells = decodeUtf8(radarArt(n, phase));
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(n));
      const auto lit = std::count_if(cells.begin(), cells.end(), [](char32_t glyph) {
        return glyph == U'═' || glyph == U'●' || glyph == U'◆';
      });
      EXPECT_LE(lit, 25) << "n " << n << " phase " << phase;
    }
  }
}

TEST_F(PresetsTest, ConstellationHaloNeverAtTheEnds) {
  bool sawHalo = false;
  for (const std::int64_t n : {8, 9, 13, 40, 220}) {
    for (std::int64_t phase = 0; phase < 4000; ++phase) {
      const std::u32string cells = decodeUtf8(constellationArt(n, phase));
      // Both end cells are checked at every phase, down to the shortest full strip of 8; sawHalo
      // then shows that the glyph does occur further in.
      ASSERT_NE(cells.front(), U'╴');
      ASSERT_NE(cells.back(), U'╴');
      sawHalo = sawHalo || cells.find(U'╴') != std::u32string::npos;
    }
  }
  EXPECT_TRUE(sawHalo);
}

}  // namespace
}  // namespace quorvex
