// SPDX-License-Identifier: MIT
// loom's plain strip from quick sines: the same glyphs as loomArt, for a fraction of its cost.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/bounds.hpp"
#include "engine/random.hpp"
#include "presets/loom.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kLoom = animationName("loom");

constexpr char32_t kSpark = U'\u2726';       // ✦
constexpr char32_t kShuttle = U'\u2301';     // ⌁
constexpr char32_t kWaveThread = U'\u224B';  // ≋
constexpr char32_t kBrightWeft = U'\u2248';  // ≈

constexpr std::int64_t kFullStripWidth = 8;

// One shuttle's bell: peak × exp(−((c − centre) / spread)²).
struct ShuttleBell {
  double centre;
  double spread;
  double peak;
  // The woven level is never below 0.12, and beyond (c − centre)² / spread² = 2.2 the bell is
  // below e^-2.2 < 0.111: there it can neither raise the level nor pass a glyph threshold, so
  // it is left at 0 and its exp is spared.
  double at(double column) const {
    const double offset = column - centre;
    if (!(std::abs(offset) < 1.49 * spread)) return 0.0;  // (1.49)² > 2.2: spares the division too
    const double x = offset / spread;
    return x * x < 2.2 ? peak * std::exp(-(x * x)) : 0.0;
  }
};

// The per-frame halves of the column sines.
struct WeaveAngles {
  double f;
  double slowSway;     // 0.82 f
  double slowBend;     // 2.2 sin(0.31 f)
  double cross;        // 1.17 f
  double turn;         // 0.47 f
  double threadShift;  // 0.4 f
};

// The sines of one column of cloth.
struct WeaveSines {
  double s;
  double s2;
  double s3;
  double k;
  double thread;
  double weave;
};

WeaveSines exactWeaveSines(const WeaveAngles& frame, double column) {
  WeaveSines w;
  w.s = std::sin(0.17 * column + frame.f);
  w.s2 = std::sin(0.043 * column - frame.slowSway + frame.slowBend);
  w.s3 = std::sin(0.31 * column - frame.cross);
  w.k = std::cos(frame.turn + 0.071 * column);
  w.thread = std::sin(frame.threadShift + w.s2 + w.s);
  w.weave = std::sin(1.1 * w.k * w.s3 + 1.7 * (w.s2 + w.s));
  return w;
}

// The same for a block of columns at once, from the quick sines.
template <std::size_t kBlock>
class QuickWeaveBlock {
 public:
  static_assert(kBlock % kQuickTrigLanes == 0);

  // The first `count` columns of the block, rounded up to whole lane groups: a ragged tail would
  // cost library sines, and the few extra columns are never drawn. A strip that ends inside a
  // block (98 columns fill three blocks of 32 and 2 columns of the fourth) spares the rest.
  void compute(const WeaveAngles& frame, std::int64_t first, std::size_t count) {
    const std::size_t used = std::min(kBlock, (count + kQuickTrigLanes - 1) / kQuickTrigLanes * kQuickTrigLanes);
    for (std::size_t j = 0; j < used; ++j) {
      const double column = static_cast<double>(first + static_cast<std::int64_t>(j));
      s_[j] = 0.17 * column + frame.f;
      s2_[j] = 0.043 * column - frame.slowSway + frame.slowBend;
      s3_[j] = 0.31 * column - frame.cross;
      k_[j] = frame.turn + 0.071 * column;
    }
    quickSinInPlace(std::span(s_).first(used));
    quickSinInPlace(std::span(s2_).first(used));
    quickSinInPlace(std::span(s3_).first(used));
    quickCosInPlace(std::span(k_).first(used));
    for (std::size_t j = 0; j < used; ++j) {
      thread_[j] = frame.threadShift + s2_[j] + s_[j];
      weave_[j] = 1.1 * k_[j] * s3_[j] + 1.7 * (s2_[j] + s_[j]);
    }
    quickSinInPlace(std::span(thread_).first(used));
    quickSinInPlace(std::span(weave_).first(used));
  }
  WeaveSines operator[](std::size_t j) const { return {s_[j], s2_[j], s3_[j], k_[j], thread_[j], weave_[j]}; }

 private:
  std::array<double, kBlock> s_, s2_, s3_, k_, thread_, weave_;
};

// The cloth's glyph in a column that no shuttle claims. From quick sines it answers only where
// every comparison clears its threshold by `margin`, far more than their error can move a value,
// and otherwise gives nothing: then the sines of libm decide. So the strip is the one libm draws,
// at a fraction of the cost.
std::optional<char32_t> wovenGlyph(const WeaveSines& w, double grain, double shuttle, double margin) {
  const auto near = [margin](double value, double threshold) { return std::abs(value - threshold) < margin; };
  const double steepness = std::abs(w.k * w.s3);
  if (near(steepness, 0.38)) return std::nullopt;
  if (steepness > 0.38) {  // a thread crossing shows only where the weave is steep
    const double thread = std::abs(w.thread);
    if (near(thread, 0.075)) return std::nullopt;
    if (thread < 0.075) return kWaveThread;
  }
  const double level = std::max(0.11 * grain + 0.5 * (1 + w.weave) * 0.54 + 0.12, shuttle);
  if (near(level, 0.74)) return std::nullopt;
  if (level > 0.74) return kBrightWeft;
  const GlyphSet& shade = glyphs.shadeRamp;
  // The ramp's steps lie at whole multiples of 1 / count.
  const double count = static_cast<double>(shade.size());
  const double scaled = count * level;
  if (std::abs(scaled - static_cast<double>(saturatingFloor(scaled + 0.5))) < margin * count) return std::nullopt;
  return rampPick(shade, level);
}

constexpr double kQuickTrigMargin = 1e-8;
static_assert(kQuickTrigMargin >= 1000 * kQuickTrigError);

}  // namespace

std::string loomArtFast(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n < kFullStripWidth) return loomArt(width, phase);

  const double p = static_cast<double>(phase);
  const LoomFrame loom(n, p);
  const std::array<ShuttleBell, 3> shuttles{{
      {loom.shuttleCentres[0], 4.8, 1.0},
      {loom.shuttleCentres[1], 5.8, 0.94},
      {loom.shuttleCentres[2], 4.2, 0.86},
  }};
  const double f = loom.f;
  // The per-frame halves of the column sines, with the sums kept in the order that fixes every
  // rounding.
  const WeaveAngles frame{f, 0.82 * f, 2.2 * std::sin(0.31 * f), 1.17 * f, 0.47 * f, 0.4 * f};
  const OrganicNoiseAt grainNoise(p / 8.5);
  const double sparkPosition = p / 11;

  ArtWriter out(n);
  constexpr std::size_t kBlock = 32;
  QuickWeaveBlock<kBlock> block;
  for (std::int64_t first = 0; first < n; first += static_cast<std::int64_t>(kBlock)) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, n - first));
    block.compute(frame, first, length);
    for (std::size_t j = 0; j < length; ++j) {
      const std::int64_t c = first + static_cast<std::int64_t>(j);
      const double column = static_cast<double>(c);
      const double shuttle = std::max({shuttles[0].at(column), shuttles[1].at(column), shuttles[2].at(column)});
      if (shuttle > 0.91 && organicNoise(kLoom, static_cast<std::uint64_t>(300 + c), sparkPosition) > 0.58) {
        out.put(kSpark);
        continue;
      }
      if (shuttle > 0.78) {
        out.put(kShuttle);
        continue;
      }
      const double grain = grainNoise(animationStream(kLoom, static_cast<std::uint64_t>(100 + c)));
      std::optional<char32_t> glyph = wovenGlyph(block[j], grain, shuttle, kQuickTrigMargin);
      if (!glyph) glyph = wovenGlyph(exactWeaveSines(frame, column), grain, shuttle, 0);
      out.put(*glyph);
    }
  }
  return std::move(out).finish();
}

}  // namespace quorvex
