#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"
#include "presets/radar.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kPhases[] = {0, 1, 2, 3, 40, 41, 299, 1234, 77777, 1000003, 987654321987};

std::string radarArt(std::int64_t width, std::int64_t phase) { return familyNamed("radar").plain(width, phase); }

using RadarTest = SeededEngineTest;

TEST_F(RadarTest, RadarHeadStaysOnTheStrip) {
  EXPECT_EQ(radarHeadPosition(0, 100), 0.0);
  EXPECT_EQ(radarHeadPosition(-4, 100), 0.0);
  for (const std::int64_t n : {1, 8, 9, 40, 220}) {
    for (const std::int64_t phase : kPhases) {
      const double head = radarHeadPosition(n, phase);
      EXPECT_GE(head, 0.0) << n << " " << phase;
      EXPECT_LT(head, static_cast<double>(n)) << n << " " << phase;
    }
  }
}

TEST_F(RadarTest, RadarHeadGlyphAndGridMarks) {
  const std::u32string sweep(glyphs.radarSweep.begin(), glyphs.radarSweep.end());
  int quietPhases = 0;
  for (std::int64_t phase = 0; phase < 2000; ++phase) {
    const std::int64_t n = 100;
    const std::u32string cells = decodeUtf8(radarArt(n, phase));
    const double head = radarHeadPosition(n, phase);
    const auto nearHead = [&](std::int64_t c) { return wrappedDistance(static_cast<double>(c), head, 100) < 0.55; };
    const OrganicEventList events = organicEvents("radar", 4, static_cast<double>(phase), 29, 18, 34);
    const bool quiet = std::none_of(events.begin(), events.end(), [](const organicEvent& e) { return e.Envelope > 0.42; });
    for (std::int64_t c = 0; c < n; ++c) {
      const char32_t glyph = cells[static_cast<std::size_t>(c)];
      if (glyph == U'◆') continue;  // a blip outranks everything
      if (nearHead(c)) {
        EXPECT_EQ(glyph, sweep[static_cast<std::size_t>((phase / 3) % 6)]) << phase;
      } else {
        EXPECT_EQ(sweep.find(glyph), std::u32string::npos) << "the sweep glyph only marks the head";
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
  EXPECT_GT(quietPhases, 100);
}

TEST_F(RadarTest, RadarEchoStaysOnTheStripAfterHoursOfRunning) {
  // From phase ≈ 101 × n / 0.36 on the backward echo's dividend is negative. Were its position
  // left below zero, its wrapped distance would turn negative and light up most columns with its
  // trail; on the circle, head and echoes together light at most about 25 columns.
  for (const std::int64_t phase : {std::int64_t{70'000}, std::int64_t{1'000'000}, std::int64_t{123'456'789},
                                   std::int64_t{98'765'432'101}}) {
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

}  // namespace
}  // namespace quorvex
