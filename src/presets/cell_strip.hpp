// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/preset_family.hpp"

// What the families that draw into cells share: their plain strip as text or laid into cells for a
// sound form to decorate, a level per cell, and the reading of onsets from a snapshot whose
// numbers come from outside and may be anything.
namespace quorvex {

// The width from which these families draw their full strip.
inline constexpr std::int64_t kDrawnStripFullWidth = 8;

// The code points of `text` in `cells`, cut or padded with spaces to the strip's width.
inline void fillFitted(RuneStrip& cells, std::string_view text) {
  std::size_t pos = 0;
  std::int64_t c = 0;
  for (; c < cells.size() && pos < text.size(); ++c) cells[c] = decodeUtf8At(text, pos);
  for (; c < cells.size(); ++c) cells[c] = U' ';
}

// The sound form of a family that decorates its plain strip, drawing that strip itself: nothing
// at width 0, the plain strip while the snapshot is inactive. The dispatcher calls the two
// halves with a strip from the engine's cache instead.
template <PlainRenderer plainArt, PlainCellsDrawer plainCells, SoundOverPlain overPlain>
std::string soundOverOwnPlainStrip(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  if (!s.Active) return fitArt(plainArt(n, frame), n);
  RuneStrip cells(n);
  plainCells(cells, frame);
  return overPlain(cells, frame, s);
}

// One level per cell, held inline up to the widths a title can have.
class LevelStrip {
 public:
  explicit LevelStrip(std::int64_t n) : size_(std::max<std::int64_t>(n, 0)) {
    if (static_cast<std::size_t>(size_) <= inline_.size()) {
      data_ = inline_.data();
    } else {
      heap_ = std::make_unique<double[]>(static_cast<std::size_t>(size_));
      data_ = heap_.get();
    }
    std::fill_n(data_, size_, 0.0);
  }
  LevelStrip(const LevelStrip&) = delete;
  LevelStrip& operator=(const LevelStrip&) = delete;

  std::int64_t size() const noexcept { return size_; }
  double& operator[](std::int64_t i) noexcept { return data_[i]; }
  double operator[](std::int64_t i) const noexcept { return data_[i]; }

 private:
  std::int64_t size_;
  std::array<double, RuneStrip::kInlineCapacity> inline_;
  std::unique_ptr<double[]> heap_;
  double* data_;
};

// The two newest entries of the onset list, oldest first: from max(min(count, 8) − 2, 0) up to
// min(count, 8) − 1. A count below zero gives none rather than wrapping to a huge one.
inline std::span<const AudioOnset> newestTwoOnsets(const AudioSnapshot& s) {
  const std::int64_t valid = std::clamp<std::int64_t>(s.OnsetCount, 0, kMaxSnapshotOnsets);
  const std::int64_t first = std::max<std::int64_t>(valid - 2, 0);
  return std::span<const AudioOnset>(s.Onsets).subspan(static_cast<std::size_t>(first),
                                                       static_cast<std::size_t>(valid - first));
}

// How far an onset of this age is through a life, as a real ratio.
inline double ageFraction(std::chrono::nanoseconds age, std::chrono::nanoseconds life) {
  return static_cast<double>(age.count()) / static_cast<double>(life.count());
}

}  // namespace quorvex
