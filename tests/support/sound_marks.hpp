// SPDX-License-Identifier: MIT
#pragma once

// What each sound preset draws that its plain sibling never draws with the default configuration:
// the audio-only glyphs where there are any, else a picture only the sound form makes. A strip
// showing the mark was drawn from live audio, not by the silent fallback to the plain sibling.
// The presets suite proves each mark absent from the plain renderers and present in the sound
// renderers; the real-desktop rig looks for it in the titles Sway shows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace quorvex::testing {

struct SoundMark {
  std::string_view preset;     // the sound preset
  std::u32string_view glyphs;  // audio-only glyphs; empty when the sound form has none
  std::string_view picture;    // what shows the mark, in words
  bool (*shows)(std::u32string_view strip);
};

namespace marks {

inline bool holdsAny(std::u32string_view strip, std::u32string_view glyphs) {
  return !glyphs.empty() && strip.find_first_of(glyphs) != std::u32string_view::npos;
}

// loom_sound's warp: ▒ or ▓ on every k-th cell from the first, for one spacing k of 5 to 13, and
// on no other cell. The plain loom shades about a third of its cloth ▒ wherever its weave rises.
// The shuttle and the treble glints may cover a few warp cells.
inline bool loomWarp(std::u32string_view strip) {
  const auto n = static_cast<std::int64_t>(strip.size());
  const auto warp = [&](std::int64_t i) {
    return strip[static_cast<std::size_t>(i)] == U'▒' || strip[static_cast<std::size_t>(i)] == U'▓';
  };
  for (std::int64_t k = 5; k <= 13; ++k) {
    std::int64_t onMultiples = 0;
    bool elsewhere = false;
    for (std::int64_t i = 0; i < n && !elsewhere; ++i) {
      if (!warp(i)) continue;
      if (i % k == 0) {
        ++onMultiples;
      } else {
        elsewhere = true;
      }
    }
    const std::int64_t multiples = (n + k - 1) / k;
    if (!elsewhere && onMultiples >= 3 && 3 * onMultiples >= 2 * multiples) return true;
  }
  return false;
}

// ribbon_sound's sparks: five or more ✦. The plain ribbon sparks only at the centres of its
// glints, at most two events at once and two cells each.
inline bool ribbonSparks(std::u32string_view strip) { return std::count(strip.begin(), strip.end(), U'✦') >= 5; }

}  // namespace marks

// Every sound preset. aurora_sound, glitch_sound, spline_sound and square_sound draw only glyphs
// their plain siblings draw, and nothing in one strip tells them apart for certain: there the
// rig relies on how often the title changes.
inline constexpr std::array<SoundMark, 17> kSoundMarks{{
    {"aurora_sound", U"", "none: only the bars plain aurora draws", nullptr},
    {"bloom_sound", U"━", "bass-thickened stem", nullptr},
    {"braid_sound", U"╬✦", "bass knot, treble highlight", nullptr},
    {"circuit_sound", U"✦", "treble spark", nullptr},
    {"comet_sound", U"∙•●", "particles, beat points", nullptr},
    {"constellation_sound", U"●─", "beat points, shooting star's trail", nullptr},
    {"domino_sound", U"✦▣▯", "collision spark, cascade origins", nullptr},
    {"glitch_sound", U"", "none: only the line, tears and blocks plain glitch draws", nullptr},
    {"loom_sound", U"", "warp: ▒ or ▓ on every k-th cell only (5 <= k <= 13)", marks::loomWarp},
    {"radar_sound", U"·", "treble dots", nullptr},
    {"ribbon_sound", U"", "five or more ✦ (treble or beat sparks)", marks::ribbonSparks},
    {"ripples_sound", U"◉◎", "onset rings' accents", nullptr},
    {"smileys_sound", U"●✦", "loud dots in the gaps, the cheering face's star", nullptr},
    {"spectrum_sound", U"▄▅▆", "bars below ▇ (plain spectrum draws only ▇ and █)", nullptr},
    {"spline_sound", U"", "none: only braille and the tracers plain spline draws", nullptr},
    {"square_sound", U"", "none: only the trace segments plain square draws", nullptr},
    {"wave_sound", U"≈·≋", "ripple marks, treble sparkles, surge centre", nullptr},
}};

// Whether `strip` shows the mark of `mark`; false for a preset without one.
inline bool showsSoundMark(const SoundMark& mark, std::u32string_view strip) {
  return mark.shows != nullptr ? mark.shows(strip) : marks::holdsAny(strip, mark.glyphs);
}

inline bool hasSoundMark(const SoundMark& mark) { return mark.shows != nullptr || !mark.glyphs.empty(); }

inline const SoundMark* soundMarkOf(std::string_view preset) {
  for (const SoundMark& mark : kSoundMarks) {
    if (mark.preset == preset) return &mark;
  }
  return nullptr;
}

}  // namespace quorvex::testing
