/*
 * Feeds hand-built audio snapshots to the aurora, spectrum and constellation sound renderers and
 * checks the text they return, column by column. The fixture registers the built-in presets and
 * puts the settings and the snapshot source back, so a test may overwrite either. The helpers
 * build a silent but active snapshot, add one onset to it, and decode the result so that an index
 * is a column. Most checks compare two renders of the same width and frame, which leaves the
 * changed snapshot field as the only possible cause of a difference.
 */
#include "audio/snapshot.hpp"
#include "catalog/builtin_presets.hpp"
#include "common/utf8.hpp"
#include "engine/registry.hpp"
#include "presets/aurora_spectrum.hpp"
#include "presets/radar_constellation.hpp"
#include "settings/settings.hpp"
#include "sound/aurora_spectrum_sound.hpp"
#include "sound/constellation_sound.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace quorvex {
namespace {

using namespace std::chrono_literals;

using snapshotRenderer = std::function<std::string(std::int64_t, std::int64_t, const audioSnapshot&)>;

// Pairs a renderer that takes its snapshot as an argument with the name it is registered under and
// with the plain animation of the same family.
struct namedRenderer {
  const char* name;
  snapshotRenderer render;
  animationFunc plain;
};

// The order matters: tests pick entries by index, 0 and 2 for the renderers that fall back on
// their plain art, 0 and 1 for those that draw bars.
const std::vector<namedRenderer>& soundRenderers() {
  static const std::vector<namedRenderer> renderers{
      {"aurora_sound", auroraSoundArtWithSnapshot, auroraArt},
      {"spectrum_sound", spectrumSoundArtWithSnapshot, spectrumArt},
      {"constellation_sound", constellationSoundArtWithSnapshot, constellationArt},
  };
  return renderers;
}

// With the default arguments this is active yet silent, which is not the same as audioSnapshot{}:
// it takes the sound path with nothing to show, so a test can raise one field and see that field's
// effect alone.
audioSnapshot activeSnapshot(double band = 0, double level = 0) {
  audioSnapshot s;
  s.Bands.fill(band);
  s.Level = level;
  s.CaptureAvailable = s.Active = true;
  s.Centroid = 0.5;
  return s;
}

// Works on its own copy, so the caller's snapshot stays free of the onset and can serve as the
// comparison. The onset goes into slot 0 and the count becomes 1, so a second call replaces the
// first onset instead of adding one.
audioSnapshot withGeneralOnset(audioSnapshot s, double strength, std::chrono::nanoseconds age, double position) {
  audioOnset onset;
  onset.ID = 7;
  onset.Sequence = 1;
  onset.Age = age;
  onset.Strength = strength;
  onset.Region = audioRegion::audioRegionGeneral;
  onset.Position = position;
  s.Onsets[0] = onset;
  s.OnsetCount = 1;
  return s;
}

// Decoding makes size() count columns, not bytes: "┃" is three bytes in UTF-8 but one cell.
std::u32string cells(const std::string& text) { return decodeUtf8(text); }

// Cuts or pads with spaces to n code points. The sound renderers promise exactly the asked width,
// so plain art must be brought to that width before the two can be compared.
std::string fitted(const std::string& text, std::int64_t n) {
  std::u32string runes = decodeUtf8(text);
  runes.resize(static_cast<std::size_t>(n), U' ');
  return encodeUtf8(runes);
}

// Restoring in the destructor also covers a test that stops early at a failed ASSERT. The
// destructor body puts the source back first, then settingsRestorer_ restores the settings as the
// members are destroyed.
class SoundPresets : public ::testing::Test {
 protected:
  void SetUp() override { registerBuiltinPresets(); }
  ~SoundPresets() override { soundSnapshotSource = savedSource_; }
  RuntimeSettingsRestorer settingsRestorer_;
  // Copied while the fixture is constructed, before a test body can replace the source.
  SoundSnapshotSource savedSource_ = soundSnapshotSource;
};

TEST_F(SoundPresets, WidthsGiveExactlyThatManyCodePoints) {
  const audioSnapshot busy = withGeneralOnset(activeSnapshot(0.6, 0.5), 0.9, 100ms, 0.3);
  // Flux 0.5 and peak 0.9 lie above the limits 0.24 and 0.7 that later tests pin down, so the
  // shooting star and the peak markers also take part in the width check.
  audioSnapshot fluxy = busy;
  fluxy.SpectralFlux = 0.5;
  fluxy.Peak = 0.9;
  for (const namedRenderer& r : soundRenderers()) {
    for (const audioSnapshot& s : {audioSnapshot{}, activeSnapshot(), busy, fluxy}) {
      EXPECT_EQ(r.render(0, 5, s), "") << r.name;
      EXPECT_EQ(r.render(-4, 5, s), "") << r.name;
      // The widths include 7, 8 and 9, where the spectrum changes from its small form to the full
      // one and from two dividers to one.
      for (const std::int64_t width : {1, 2, 3, 5, 7, 8, 9, 10, 33, 220}) {
        for (const std::int64_t frame : {0, 1, 97, 5000}) {
          EXPECT_EQ(cells(r.render(width, frame, s)).size(), static_cast<std::size_t>(width))
              << r.name << " width " << width << " frame " << frame << " active " << s.Active;
        }
      }
      EXPECT_EQ(cells(r.render(500, 3, s)).size(), 220u) << "capped at max_art_columns";
    }
  }
  // A cap of zero columns must give empty text even for a width of 40.
  settings.maxArtColumns = 0;
  for (const namedRenderer& r : soundRenderers()) EXPECT_EQ(r.render(40, 3, busy), "") << r.name;
}

// The bands of `quiet` are loud at 0.9 while Active stays unset, so the test shows that the Active
// flag decides the fallback and not the band values.
TEST_F(SoundPresets, InactiveSnapshotsDrawThePlainSibling) {
  audioSnapshot quiet;  // capture running, nothing audible
  quiet.CaptureAvailable = true;
  quiet.Level = 0.02;
  quiet.Bands.fill(0.9);
  // Entry 1, the spectrum, is left out because it has an idle drawing of its own, covered by the
  // idle sweep test.
  for (const auto& [name, render, plain] : {soundRenderers()[0], soundRenderers()[2]}) {
    for (const std::int64_t width : {1, 5, 8, 40, 220}) {
      for (const std::int64_t frame : {0, 13, 400}) {
        EXPECT_EQ(render(width, frame, audioSnapshot{}), fitted(plain(width, frame), width)) << name << width;
        EXPECT_EQ(render(width, frame, quiet), fitted(plain(width, frame), width)) << name << width;
      }
    }
  }
}

// A registered renderer receives only width and frame and fetches its snapshot from
// soundSnapshotSource. The expected text is built by hand in the same order: scale by the motion
// settings first, then calm.
TEST_F(SoundPresets, RegisteredRenderersDrawTheCalmedSourceSnapshot) {
  audioSnapshot raw = withGeneralOnset(activeSnapshot(0.3, 0.4), 0.8, 50ms, -0.5);
  raw.Bands[3] = 0.9;
  raw.SpectralFlux = 0.6;
  raw.Peak = 0.8;
  soundSnapshotSource = [raw] { return raw; };
  const audioSnapshot calm = calmSoundSnapshot(scaleAudioSnapshot(raw, audioSettings.motion));
  for (const namedRenderer& r : soundRenderers()) {
    // These are ASSERTs because at() below throws for a name that is not registered.
    ASSERT_TRUE(presetRegistry.contains(r.name));
    ASSERT_TRUE(isSoundPreset(r.name));
    EXPECT_EQ(presetRegistry.at(r.name)(60, 21), r.render(60, 21, calm)) << r.name;
  }
  // Bars read the bands directly, so there the calm response must show (0.3 raw, about 0.59 calm).
  for (const namedRenderer& r : {soundRenderers()[0], soundRenderers()[1]}) {
    // Without this check the equality above would prove little: if calming never changed a glyph,
    // a renderer that skipped it would pass too.
    EXPECT_NE(r.render(60, 21, calm), r.render(60, 21, raw)) << r.name;
  }
}

TEST_F(SoundPresets, AuroraSoundBarsFollowTheBands) {
  const GlyphSet& bars = glyphs.auroraBars;
  // Silence on every band: at most the shimmer's 0.045, the lowest bar everywhere.
  EXPECT_EQ(cells(auroraSoundArtWithSnapshot(60, 9, activeSnapshot(0, 0))), std::u32string(60, bars.front()));
  // Every band full: at least 0.92 - 0.135, the top two bars.
  for (const char32_t c : cells(auroraSoundArtWithSnapshot(60, 9, activeSnapshot(1, 0)))) {
    EXPECT_TRUE(c == bars[6] || c == bars[7]);
  }
  // One column uses g = 0: band 0, the bass, drives it.
  audioSnapshot bass = activeSnapshot();
  bass.Bands[0] = 1;
  audioSnapshot treble = activeSnapshot();
  treble.Bands[31] = 1;
  for (const std::int64_t frame : {0, 40, 333}) {
    const char32_t low = cells(auroraSoundArtWithSnapshot(1, frame, bass))[0];
    EXPECT_TRUE(low == bars[6] || low == bars[7]);
    // The single column listens to band 0 alone, so a full band 31 leaves it at the lowest bar.
    EXPECT_EQ(cells(auroraSoundArtWithSnapshot(1, frame, treble))[0], bars.front());
    // Bass on the left, treble on the right.
    const std::u32string wide = cells(auroraSoundArtWithSnapshot(80, frame, treble));
    // The same treble snapshot on 80 columns leaves the left end low and lifts the right end.
    EXPECT_EQ(wide.front(), bars.front());
    EXPECT_TRUE(wide.back() == bars[6] || wide.back() == bars[7]);
  }
}

TEST_F(SoundPresets, AuroraSoundBeatGlowSitsAtTheOnsetsStereoPosition) {
  const audioSnapshot plain = activeSnapshot(0.35, 0);
  // An onset position from -1 (left) to 1 (right) and the column its glow should centre on.
  struct row {
    double position;
    std::int64_t glowColumn;
  };
  const std::int64_t n = 100;
  // The middle of columns 0 to 99 is 49.5. The row uses 50, and the tolerance of 20 columns below
  // absorbs the half.
  for (const row r : {row{1.0, n - 1}, row{-1.0, 0}, row{0.0, 50}}) {
    const audioSnapshot beat = withGeneralOnset(plain, 0.95, 0ns, r.position);
    const std::u32string without = cells(auroraSoundArtWithSnapshot(n, 12, plain));
    const std::u32string with = cells(auroraSoundArtWithSnapshot(n, 12, beat));
    const GlyphSet& bars = glyphs.auroraBars;
    // Turns a glyph into its height, 0 for the lowest bar, so that two renders can be compared as
    // numbers.
    const auto levelOf = [&](char32_t c) { return std::find(bars.begin(), bars.end(), c) - bars.begin(); };
    int raised = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      // The glow may only add height. Both renders use frame 12, so the shimmer is the same in
      // both and cancels out.
      EXPECT_GE(levelOf(with[i]), levelOf(without[i]));
      if (with[i] != without[i]) {
        ++raised;
        // exp(-(d / 4.5)^2) * 0.19 is below 1e-8 from 20 columns on.
        EXPECT_LE(std::abs(i - r.glowColumn), 20) << "glow far from its centre at column " << i;
      }
    }
    // Without this a renderer that draws no glow at all would pass the distance check, which looks
    // at changed columns only.
    EXPECT_GT(raised, 0) << r.position;
    // 420 ms after the onset the glow is gone.
    EXPECT_EQ(auroraSoundArtWithSnapshot(n, 12, withGeneralOnset(plain, 0.95, 420ms, r.position)),
              auroraSoundArtWithSnapshot(n, 12, plain));
  }
}

TEST_F(SoundPresets, SpectrumSoundLayoutAtEightAndNine) {
  // An even width has two dividers. In eight columns the brackets take 0 and 7, the dividers 3 and
  // 4, and the bars 1, 2, 5 and 6, mirrored around the middle.
  const std::u32string eight = cells(spectrumSoundArtWithSnapshot(8, 4, activeSnapshot(0.5, 0.3)));
  EXPECT_EQ(eight[0], U'⟨');
  EXPECT_EQ(eight[3], U'┃');
  EXPECT_EQ(eight[4], U'┃');
  EXPECT_EQ(eight[7], U'⟩');
  EXPECT_EQ(eight[2], eight[5]);
  EXPECT_EQ(eight[1], eight[6]);

  // An odd width has a single divider, here column 4, with three bars on each side.
  const std::u32string nine = cells(spectrumSoundArtWithSnapshot(9, 4, activeSnapshot(0.5, 0.3)));
  EXPECT_EQ(nine[4], U'┃');
  EXPECT_NE(nine[3], U'┃');
  EXPECT_NE(nine[5], U'┃');
  EXPECT_EQ(nine[3], nine[5]);
  EXPECT_EQ(nine[2], nine[6]);
  EXPECT_EQ(nine[1], nine[7]);
}

TEST_F(SoundPresets, SpectrumSoundIsMirrored) {
  for (std::int64_t n = 8; n <= 64; ++n) {
    for (const audioSnapshot& s : {activeSnapshot(0.4, 0.2), audioSnapshot{}}) {
      for (const std::int64_t frame : {0, 77, 1234}) {
        const std::u32string c = cells(spectrumSoundArtWithSnapshot(n, frame, s));
        const std::int64_t half = n / 2;
        // Even widths have a second divider at half - 1, so the left side starts one column
        // further out.
        const std::int64_t d = n % 2 == 0 ? 1 : 0;
        // For n = 8, half is 4 and d is 1: the pairs are columns 2 and 5, then 1 and 6. The bound
        // stops before column 0, since the two brackets are different glyphs and would not match.
        for (std::int64_t i = 1; half - i - d >= 1; ++i) {
          ASSERT_EQ(c[half - i - d], c[half + i]) << "n " << n << " pair " << i;
        }
      }
    }
  }
}

TEST_F(SoundPresets, SpectrumSoundMapsTrebleToTheMiddleAndBassOutward) {
  // Position 1 (next to the divider) shows band 31, position m band 0, and the positions between
  // walk through the bands in between: a rising ramp of bands gives bars that grow inward.
  audioSnapshot ramp = activeSnapshot();
  for (int i = 0; i < kAudioBandCount; ++i) ramp.Bands[i] = i / 31.0;
  const std::int64_t n = 41;  // half 20, one divider, m = 19
  const std::u32string c = cells(spectrumSoundArtWithSnapshot(n, 0, ramp));
  // Ranks glyphs by visual weight: the three line glyphs give 0 to 2 and the bars follow from 3,
  // so "3 + 5" below means at least the sixth bar.
  const auto strength = [](char32_t glyph) {
    const std::u32string order = U"·─━";
    const auto known = order.find(glyph);
    if (known != std::u32string::npos) return static_cast<int>(known);
    const GlyphSet& bars = glyphs.spectrumBars;
    return 3 + static_cast<int>(std::find(bars.begin(), bars.end(), glyph) - bars.begin());
  };
  EXPECT_EQ(c[1], U'·') << "band 0 is silent";
  EXPECT_GE(strength(c[19]), 3 + 5) << "band 31 is full";
  int distinct = 0;
  for (std::int64_t i = 19; i > 1; --i) {
    // Allows a bar nearer the edge to be one rank stronger than its inner neighbour, but no more.
    EXPECT_GE(strength(c[i]) + 1, strength(c[i - 1])) << "bars fall off toward the edge at " << i;
    if (c[i] != c[i - 1]) ++distinct;
  }
  // Without this, one loud block next to one silent block would also count as falling off.
  EXPECT_GE(distinct, 4) << "the columns between show the bands between";
}

TEST_F(SoundPresets, SpectrumSoundPeakMarkers) {
  const std::int64_t n = 20;  // half 10, dividers 9 and 10, m = 8, g = 7
  // The two peaks sit on either side of the limit and show that 0.7 itself already draws the
  // markers.
  for (const double peak : {0.69, 0.7}) {
    audioSnapshot s = activeSnapshot();
    s.Peak = peak;
    s.Centroid = 0.5;  // k = rnd(3.5) = 4, markers at side position 5
    const std::u32string c = cells(spectrumSoundArtWithSnapshot(n, 3, s));
    // Markers use the same glyph as the dividers, so the set holds both. Side position 5 is column
    // 10 - 5 - 1 = 4 on the left and 10 + 5 = 15 on the right.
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

TEST_F(SoundPresets, SpectrumSoundIdleSweep) {
  for (const std::int64_t n : {8, 9, 12, 40, 220}) {
    const std::int64_t half = n / 2;
    const std::int64_t d = n % 2 == 0 ? 1 : 0;
    // The number of bar positions on one side, at least 1. For n = 40, half is 20 and d is 1, so
    // both sides have 18.
    const std::int64_t m = std::max<std::int64_t>(std::min(half - d - 1, n - half - 2), 1);
    std::set<std::int64_t> highlightPositions;
    for (std::int64_t frame = 0; frame < 600; frame += 7) {
      const std::u32string c = cells(spectrumSoundArtWithSnapshot(n, frame, audioSnapshot{}));
      int heavy = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_NE(std::u32string(U"·─━┃⟨⟩").find(c[i]), std::u32string::npos) << "n " << n << " frame " << frame;
        if (c[i] == U'━') {
          ++heavy;
          // Converts a column to its distance from the divider, so both halves share one scale:
          // for n = 8, columns 5 and 2 both give 1.
          highlightPositions.insert(i > half ? i - half : half - d - i);
        }
      }
      EXPECT_EQ(heavy, 2) << "one highlight pair, n " << n;
    }
    for (const std::int64_t position : highlightPositions) {
      EXPECT_GE(position, 1);
      // The highlight stays within the four positions nearest the divider, or fewer when the side
      // is shorter: n = 8 has only 2.
      EXPECT_LE(position, std::min<std::int64_t>(4, m));
    }
  }
}

TEST_F(SoundPresets, SpectrumSoundSmallForms) {
  const GlyphSet& bars = glyphs.spectrumBars;
  const std::u32string seven = cells(spectrumSoundArtWithSnapshot(7, 0, activeSnapshot(0, 0)));
  EXPECT_EQ(seven, (std::u32string{U'⟨', bars[0], bars[0], U'┃', bars[0], bars[0], U'⟩'}));
  // Two columns hold nothing but the dividers, whatever the level.
  EXPECT_EQ(spectrumSoundArtWithSnapshot(2, 5, activeSnapshot(0, 0.9)), "┃┃");
  EXPECT_EQ(spectrumSoundArtWithSnapshot(1, 5, audioSnapshot{}), "┃");
  // All bands are zero and only Level is full, so in the small form the overall level drives the
  // bars.
  const std::u32string loud = cells(spectrumSoundArtWithSnapshot(6, 0, activeSnapshot(0, 1.0)));
  EXPECT_EQ(loud, (std::u32string{U'⟨', bars[7], U'┃', U'┃', bars[7], U'⟩'}));
  // Idle, the bars breathe between 0.18 and 0.26: the second glyph of eight, the third from 0.25.
  std::set<char32_t> breathing;
  for (std::int64_t frame = 0; frame < 260; ++frame) {
    breathing.insert(cells(spectrumSoundArtWithSnapshot(5, frame, audioSnapshot{}))[1]);
  }
  // Equality of the sets demands both glyphs, so the 260 frames must be enough for the breath to
  // rise past 0.25.
  EXPECT_EQ(breathing, (std::set<char32_t>{bars[1], bars[2]}));
}

// The baseline for the tests below: with silent bands the result equals the plain art, so any
// difference they find comes from the one input they add.
TEST_F(SoundPresets, ConstellationSoundSilentBandsChangeNothing) {
  for (const std::int64_t width : {3, 8, 50, 220}) {
    for (const std::int64_t frame : {0, 9, 250}) {
      EXPECT_EQ(constellationSoundArtWithSnapshot(width, frame, activeSnapshot()),
                fitted(constellationArt(width, frame), width));
    }
  }
}

TEST_F(SoundPresets, ConstellationSoundStarLight) {
  // Full bands: every star becomes ✦, and new stars kindle only in the columns whose fixed draw
  // allows it, the same columns in every frame.
  std::map<std::int64_t, char32_t> kindled;
  for (std::int64_t frame = 0; frame < 400; frame += 3) {
    const std::u32string base = cells(fitted(constellationArt(120, frame), 120));
    const std::u32string lit = cells(constellationSoundArtWithSnapshot(120, frame, activeSnapshot(1, 0)));
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (base[i] != U' ') {
        ASSERT_EQ(lit[i], U'✦') << "frame " << frame << " column " << i;
        // A column under a star says nothing about kindling, so it is not entered in the map for
        // this frame.
        continue;
      }
      ASSERT_TRUE(lit[i] == U' ' || lit[i] == U'✧' || lit[i] == U'·');
      // The first visit stores the glyph, a space included. Later visits get the stored entry
      // back, and the next line compares against it.
      const auto [at, inserted] = kindled.try_emplace(static_cast<std::int64_t>(i), lit[i]);
      ASSERT_EQ(at->second, lit[i]) << "column " << i << " kindles differently between frames";
    }
  }
  const auto kindling = std::count_if(kindled.begin(), kindled.end(), [](const auto& e) { return e.second != U' '; });
  // Of 120 columns about 17 should kindle; the bounds are wide because the exact columns depend on
  // the fixed draw.
  EXPECT_GT(kindling, 3);
  EXPECT_LT(kindling, 40) << "about 14 in 100 columns can kindle";
}

TEST_F(SoundPresets, ConstellationSoundSupernova) {
  const std::int64_t n = 41;
  struct row {
    double strength;
    std::chrono::nanoseconds age;
    double position;
    std::u32string burst;  // columns centre-3 .. centre+3, '?' where the burst does not reach
    // The centre stays away from the ends: full left and full right move it 15 columns from the
    // middle column 20, to 5 and 35, so the whole burst fits into 41 columns.
    std::int64_t centre;
  };
  const std::vector<row> rows{
      {0.7, 0ns, 0.0, U"?·✧✦✧·?", 20},
      {0.95, 0ns, 0.0, U"··✧✦✧··", 20},
      {0.95, 0ns, 1.0, U"··✧✦✧··", 35},
      {0.95, 0ns, -1.0, U"··✧✦✧··", 5},
      {0.7, 900ms, 0.0, U"??✧✦✧??", 20},  // R = rnd(0.35) = 0: offsets ±1 only
  };
  for (const row& r : rows) {
    const std::u32string c = cells(constellationSoundArtWithSnapshot(n, 4, withGeneralOnset(activeSnapshot(), r.strength, r.age, r.position)));
    for (std::int64_t k = -3; k <= 3; ++k) {
      // Beyond the reach of the burst the plain art shows through and may hold a star, so nothing
      // is expected there.
      if (r.burst[static_cast<std::size_t>(k + 3)] == U'?') continue;
      EXPECT_EQ(c[r.centre + k], r.burst[static_cast<std::size_t>(k + 3)]) << r.strength << " offset " << k;
    }
  }
  // Too weak or too old: no burst, and no beat pulse either once 520 ms have passed.
  for (const auto& [strength, age] : {std::pair{0.69, 600ms}, std::pair{0.95, 1200ms}}) {
    // The weak onset is tested at 600 ms and not at 0 because a fresh one below the burst limit
    // still swells the stars, as the next test shows.
    EXPECT_EQ(constellationSoundArtWithSnapshot(n, 4, withGeneralOnset(activeSnapshot(), strength, age, 0)),
              fitted(constellationArt(n, 4), n));
  }
}

TEST_F(SoundPresets, ConstellationSoundBeatSwell) {
  int changed = 0;
  for (std::int64_t frame = 0; frame < 300; frame += 5) {
    const std::u32string base = cells(fitted(constellationArt(90, frame), 90));
    // Age 1.1 s: a pulse of 0 would change nothing; age 0 with strength 0.6 swells without a burst.
    const std::u32string swollen =
        cells(constellationSoundArtWithSnapshot(90, frame, withGeneralOnset(activeSnapshot(), 0.6, 0ns, 0)));
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (swollen[i] == base[i]) continue;
      ++changed;
      // pulse 0.6: stars never turn into ●; · and ✧ may grow to •, a space may light as •.
      EXPECT_EQ(swollen[i], U'•') << "frame " << frame << " column " << i;
      EXPECT_TRUE(base[i] == U'·' || base[i] == U'✧' || base[i] == U' ');
    }
  }
  // Guards against an empty test: if the onset changed no column, the checks in the loop would
  // never run.
  EXPECT_GT(changed, 0);
}

TEST_F(SoundPresets, ConstellationSoundShootingStar) {
  audioSnapshot flux = activeSnapshot();
  // Exactly the limit: 0.24 draws the star, while 0.239 at the end of the test does not.
  flux.SpectralFlux = 0.24;
  // Frame 0 puts the head at column 0: alone with a non-negative balance, trailed to the right
  // with a negative one.
  const std::u32string right = cells(constellationSoundArtWithSnapshot(10, 0, flux));
  EXPECT_EQ(right[0], U'✧');
  // The trail would lie left of column 0, and it is cut off there instead of wrapping round to the
  // other end.
  EXPECT_NE(right[9], U'─');
  flux.Balance = -0.2;
  const std::u32string left = cells(constellationSoundArtWithSnapshot(10, 0, flux));
  EXPECT_EQ(left.substr(0, 3), U"✧─╴");
  // Frame 50: head at (9 + 1000) mod 10 = 9, trail to its left.
  flux.Balance = 0;
  EXPECT_EQ(cells(constellationSoundArtWithSnapshot(10, 50, flux)).substr(7, 3), U"╴─✧");
  // Too narrow, or too little flux: nothing.
  EXPECT_EQ(constellationSoundArtWithSnapshot(4, 0, flux), fitted(constellationArt(4, 0), 4));
  // Same width, frame and balance as the render that showed the star, so only the flux can remove
  // it.
  flux.SpectralFlux = 0.239;
  EXPECT_EQ(constellationSoundArtWithSnapshot(10, 50, flux), fitted(constellationArt(10, 50), 10));
}

}  // namespace
}  // namespace quorvex
