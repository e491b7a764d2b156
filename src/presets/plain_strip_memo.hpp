// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"

namespace quorvex {

// Every glyph set's content folded into one number, so a cache of art drawn from them can tell a
// changed configuration without keeping a copy of it.
inline std::uint64_t glyphSetsFingerprint(const GlyphSets& sets) noexcept {
  // A glyph set added to GlyphSets must be added here too.
  static_assert(sizeof(GlyphSets) == 12 * sizeof(GlyphSet));
  std::uint64_t fingerprint = 0;
  for (const GlyphSet* set : {&sets.auroraBars, &sets.auroraDots, &sets.auroraSparkles, &sets.shadeRamp,
                              &sets.spectrumBars, &sets.spectrumLeft, &sets.spectrumRight, &sets.radarLevels,
                              &sets.radarSweep, &sets.constellationStars, &sets.circuitTiles, &sets.cometTrail}) {
    fingerprint = mix64(fingerprint ^ set->size());
    for (const char32_t glyph : *set) fingerprint = mix64(fingerprint ^ glyph);
  }
  return fingerprint;
}

// The plain strip a sound form starts from, kept from the frame before. The motion phase moves
// every few frames while the audio moves at every frame, so a sound form would otherwise draw
// the same plain strip again at nearly every frame. A plain strip is a pure function of its
// width and phase and of what it reads process-wide (the animation seed, the art-width cap, the
// glyph sets), which together are the key. The cells live inside the memo, so neither a hit nor
// a miss allocates; a strip wider than that is simply drawn every time. One memo per renderer
// and thread: the renderers of one thread run one at a time.
class PlainStripMemo {
 public:
  // Lays the plain strip of cells.size() columns at `phase` into `cells`, with `draw(cells)` when
  // the key changed, else as the last drawing left it.
  template <class Draw>
  void fill(RuneStrip& cells, std::int64_t phase, Draw&& draw) {
    const Key key{cells.size(), phase, animationSeed, settings.maxArtColumns, glyphSetsFingerprint(glyphs)};
    const auto n = static_cast<std::size_t>(cells.size());
    if (filled_ && key == key_) {
      std::copy_n(cells_.begin(), n, &cells[0]);
      return;
    }
    draw(cells);
    filled_ = n <= cells_.size();
    if (!filled_) return;
    std::copy_n(&cells[0], n, cells_.begin());
    key_ = key;
  }

 private:
  struct Key {
    std::int64_t width;
    std::int64_t phase;
    std::uint64_t seed;
    std::int64_t maxArtColumns;
    std::uint64_t glyphs;
    bool operator==(const Key&) const = default;
  };

  bool filled_ = false;
  Key key_{};
  std::array<char32_t, RuneStrip::kInlineCapacity> cells_{};
};

}  // namespace quorvex
