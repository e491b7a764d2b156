// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/spectrum.inc"

using namespace std::chrono_literals;

// Draws the spectrum preset through its registered family and checks the layout of its plain and
// sound forms. Strips are built around a divider, one cell at odd widths and two at even ones,
// with the sides mirrored. The tests turn a column into its distance from that divider, then check
// which band, marker or highlight belongs there. Sound strips are driven by AudioSnapshot values,
// an empty one giving the idle drawing, and widths below eight have simpler forms of their own.
// The peak test also relies on the shared animationSeed and on state kept per thread.
std::string spectrumArt(std::int64_t width, std::int64_t phase) { return familyNamed("spectrum").plain(width, phase); }
std::string spectrumSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("spectrum").sound(width, frame, s);
}

using SpectrumTest = SeededEngineTest;
using SpectrumSoundTest = SoundPresetTest;

TEST_F(SpectrumSoundTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kSpectrumGolden); }

TEST_F(SpectrumTest, SpectrumIsMirroredAroundItsCentre) {
  // The two sets are parallel: a glyph at some index on the left is answered by the glyph at the
  // same index on the right. Copying them to strings lets find return that index.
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
        // Even widths skip the second divider cell. At 10 the pairs run from columns 3 and 6 out
        // to 0 and 9; at 9 they run from 3 and 5 out to 1 and 7.
        const char32_t left = cells[static_cast<std::size_t>(even ? mid - i - 1 : mid - i)];
        const char32_t right = cells[static_cast<std::size_t>(mid + i)];
        if (left == right) continue;
        const auto l = lefts.find(left);
        ASSERT_NE(l, std::u32string::npos) << "n " << n << " phase " << phase << " distance " << i;
        // A right glyph that is missing from its set gives npos and fails too, since l was just
        // shown to be a real index.
        EXPECT_EQ(rights.find(right), l) << "a bracket pair shares its index";
      }
    }
  }
  EXPECT_EQ(decodeUtf8(spectrumArt(9, 5))[4], U'┃');
  const std::u32string ten = decodeUtf8(spectrumArt(10, 5));
  EXPECT_EQ(ten.substr(4, 2), U"┃┃");
}

// The smallest widths with the full layout. Eight has caps at 0 and 7 and dividers at 3 and 4,
// leaving two bars a side; nine has one divider at 4 and three bars a side.
TEST_F(SpectrumSoundTest, SpectrumSoundLayoutAtEightAndNine) {
  const std::u32string eight = cells(spectrumSoundArt(8, 4, activeSnapshot(0.5, 0.3)));
  EXPECT_EQ(eight[0], U'⟨');
  EXPECT_EQ(eight[3], U'┃');
  EXPECT_EQ(eight[4], U'┃');
  EXPECT_EQ(eight[7], U'⟩');
  EXPECT_EQ(eight[2], eight[5]);
  EXPECT_EQ(eight[1], eight[6]);

  const std::u32string nine = cells(spectrumSoundArt(9, 4, activeSnapshot(0.5, 0.3)));
  EXPECT_EQ(nine[4], U'┃');
  EXPECT_NE(nine[3], U'┃');
  EXPECT_NE(nine[5], U'┃');
  EXPECT_EQ(nine[3], nine[5]);
  EXPECT_EQ(nine[2], nine[6]);
  EXPECT_EQ(nine[1], nine[7]);
}

TEST_F(SpectrumSoundTest, SpectrumSoundIsMirrored) {
  for (std::int64_t n = 8; n <= 64; ++n) {
    for (const AudioSnapshot& s : {activeSnapshot(0.4, 0.2), AudioSnapshot{}}) {
      for (const std::int64_t frame : {0, 77, 1234}) {
        const std::u32string c = cells(spectrumSoundArt(n, frame, s));
        const std::int64_t half = n / 2;
        const std::int64_t d = n % 2 == 0 ? 1 : 0;
        // Stops before column 0, because the caps ⟨ and ⟩ are mirror images but different glyphs.
        // At 8 the pairs are 2 with 5 and 1 with 6.
        for (std::int64_t i = 1; half - i - d >= 1; ++i) {
          ASSERT_EQ(c[half - i - d], c[half + i]) << "n " << n << " pair " << i;
        }
      }
    }
  }
}

TEST_F(SpectrumSoundTest, SpectrumSoundMapsTrebleToTheMiddleAndBassOutward) {
  // Position 1 (next to the divider) shows band 31, position m band 0, and the positions between
  // walk through the bands in between: a rising ramp of bands gives bars that grow inward.
  AudioSnapshot ramp = activeSnapshot();
  // Band 0 becomes 0 and band 31 becomes 1, so a reversed mapping would show at both ends.
  for (int i = 0; i < kAudioBandCount; ++i) ramp.Bands[i] = i / 31.0;
  const std::int64_t n = 41;  // half 20, one divider, m = 19
  const std::u32string c = cells(spectrumSoundArt(n, 0, ramp));
  // Gives glyphs a rank that can be compared: · is 0, ─ is 1, ━ is 2, and the bars follow from 3
  // in the order of their set.
  const auto strength = [](char32_t glyph) {
    const std::u32string order = U"·─━";
    const auto known = order.find(glyph);
    if (known != std::u32string::npos) return static_cast<int>(known);
    const GlyphSet& bars = glyphs.spectrumBars;
    return 3 + static_cast<int>(std::find(bars.begin(), bars.end(), glyph) - bars.begin());
  };
  EXPECT_EQ(c[1], U'·') << "band 0 is silent";
  // Column 19 is position 1, next to the divider at 20. Rank 8 is the sixth bar glyph, so the cell
  // need not reach the very top.
  EXPECT_GE(strength(c[19]), 3 + 5) << "band 31 is full";
  int distinct = 0;
  for (std::int64_t i = 19; i > 1; --i) {
    // Walking outward, a bar may be at most one rank higher than its inner neighbour, which
    // tolerates small ripples on the ramp.
    EXPECT_GE(strength(c[i]) + 1, strength(c[i - 1])) << "bars fall off toward the edge at " << i;
    // Counts changes between neighbours, not different glyphs.
    if (c[i] != c[i - 1]) ++distinct;
  }
  EXPECT_GE(distinct, 4) << "the columns between show the bands between";
}

TEST_F(SpectrumSoundTest, SpectrumSoundPeakMarkers) {
  const std::int64_t n = 20;  // half 10, dividers 9 and 10, m = 8, g = 7
  // The marker appears from 0.7 on, the bound included.
  for (const double peak : {0.69, 0.7}) {
    AudioSnapshot s = activeSnapshot();
    s.Peak = peak;
    s.Centroid = 0.5;  // k = rnd(3.5) = 4, markers at side position 5
    const std::u32string c = cells(spectrumSoundArt(n, 3, s));
    // Markers use the same glyph as the divider, so the set collects both. Side position 5 is
    // column 10 − 1 − 5 = 4 on the left and 10 + 5 = 15 on the right.
    std::set<std::int64_t> dividers;
    for (std::int64_t i = 0; i < n; ++i) {
      if (c[i] == U'┃') dividers.insert(i);
    }
    if (peak < 0.7) {
      EXPECT_EQ(dividers, (std::set<std::int64_t>{9, 10}));
    } else {
      EXPECT_EQ(dividers, (std::set<std::int64_t>{4, 9, 10, 15}));
    }
  }
}

TEST_F(SpectrumSoundTest, SpectrumSoundPeakBumpFollowsTheWidth) {
  // The peak's bump is kept per thread for the width drawn last. Bands near the bar threshold let
  // the bump decide glyphs, so a bump left over from another width would show: each width drawn
  // after others must match the same width drawn by a thread that never drew another. At seed 0
  // no band of this snapshot lies near enough to the threshold; at seed 3 some do.
  animationSeed = 3;
  AudioSnapshot s = activeSnapshot(0.55);
  s.Peak = 0.69;  // below the marker, so the bump alone lifts the cells around the peak
  s.Centroid = 0.3;
  // 98 stands first and last, so the same width is checked both at the start and after a narrower
  // one.
  const std::array<std::int64_t, 5> widths{98, 40, 220, 41, 98};
  std::vector<std::string> afterOthers;
  for (const std::int64_t width : widths) afterOthers.push_back(spectrumSoundArt(width, 17, s));
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::string alone;
    // A new thread starts with no kept bump. Joining at once makes the result ready for the
    // comparison and keeps two drawings from running together.
    std::thread([&] { alone = spectrumSoundArt(widths[i], 17, s); }).join();
    EXPECT_EQ(afterOthers[i], alone) << "width " << widths[i] << " after " << (i > 0 ? widths[i - 1] : 0);
  }
  AudioSnapshot flat = s;
  flat.Peak = 0;
  // If removing the peak changed nothing, the bump would have no visible effect here and the
  // comparisons above would prove nothing.
  EXPECT_NE(afterOthers[0], spectrumSoundArt(98, 17, flat)) << "the bump decides some glyphs";
}

TEST_F(SpectrumSoundTest, SpectrumSoundIdleSweep) {
  for (const std::int64_t n : {8, 9, 12, 40, 220}) {
    const std::int64_t half = n / 2;
    const std::int64_t d = n % 2 == 0 ? 1 : 0;
    // The number of positions on a side, caps and dividers left out: 2 at width 8, 3 at 9, 4 at 12
    // and 18 at 40.
    const std::int64_t m = std::max<std::int64_t>(std::min(half - d - 1, n - half - 2), 1);
    std::set<std::int64_t> highlightPositions;
    for (std::int64_t frame = 0; frame < 600; frame += 7) {
      const std::u32string c = cells(spectrumSoundArt(n, frame, AudioSnapshot{}));
      int heavy = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_NE(std::u32string(U"·─━┃⟨⟩").find(c[i]), std::u32string::npos) << "n " << n << " frame " << frame;
        if (c[i] == U'━') {
          ++heavy;
          // Turns a column into its distance from the divider, so both halves of a pair give the
          // same number. At width 12, columns 3 and 8 both give 2.
          highlightPositions.insert(i > half ? i - half : half - d - i);
        }
      }
      EXPECT_EQ(heavy, 2) << "one highlight pair, n " << n;
    }
    for (const std::int64_t position : highlightPositions) {
      EXPECT_GE(position, 1);
      // The highlight stays within four positions of the divider, or fewer where the side is
      // shorter: 2 at width 8.
      EXPECT_LE(position, std::min<std::int64_t>(4, m));
    }
  }
}

// Below eight cells the bars take their height from the level, not the bands: with silent bands,
// level 0 gives the lowest glyph and level 1 the eighth. Widths 2 and 1 have room for dividers
// only, so loudness changes nothing there.
TEST_F(SpectrumSoundTest, SpectrumSoundSmallForms) {
  const GlyphSet& bars = glyphs.spectrumBars;
  const std::u32string seven = cells(spectrumSoundArt(7, 0, activeSnapshot(0, 0)));
  EXPECT_EQ(seven, (std::u32string{U'⟨', bars[0], bars[0], U'┃', bars[0], bars[0], U'⟩'}));
  EXPECT_EQ(spectrumSoundArt(2, 5, activeSnapshot(0, 0.9)), "┃┃");
  EXPECT_EQ(spectrumSoundArt(1, 5, AudioSnapshot{}), "┃");
  const std::u32string loud = cells(spectrumSoundArt(6, 0, activeSnapshot(0, 1.0)));
  EXPECT_EQ(loud, (std::u32string{U'⟨', bars[7], U'┃', U'┃', bars[7], U'⟩'}));
  // Idle, the bars breathe between 0.18 and 0.26: the second glyph of eight, the third from 0.25.
  std::set<char32_t> breathing;
  for (std::int64_t frame = 0; frame < 260; ++frame) {
    // Cell 1 is the bar right after the left cap. The frames must be enough for the breathing to
    // pass 0.25 in order to see both glyphs.
    breathing.insert(cells(spectrumSoundArt(5, frame, AudioSnapshot{}))[1]);
  }
  EXPECT_EQ(breathing, (std::set<char32_t>{bars[1], bars[2]}));
}

}  // namespace
}  // namespace quorvex
