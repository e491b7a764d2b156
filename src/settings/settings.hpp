// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

// The process-wide runtime values, named after their TOML keys. Defaults hold from process
// start; the configuration file and the command line overwrite them once, before the daemon or
// the preview starts, and from then on they are read-only.

struct GeneralSettings {  // [settings]
  double fps = 25;
  double motion = 0.22;
  double approxCharWidth = 8.0;
  std::int64_t maxArtColumns = 220;
  std::int64_t titleReserveColumns = 18;
  std::int64_t rotationHoldFrames = 260;
  std::int64_t rotationBlendFrames = 75;
  bool detectChildProcess = true;
  std::string titleMarkup = "auto";  // "auto" | "on" | "off": Pango escaping of title formats
  bool pauseHiddenArt = true;        // no art frames while the focused title bar is not drawn
};

struct AudioSettings {  // [audio]
  std::string device = "@DEFAULT_MONITOR@";
  double sensitivity = 1.0;
  double motion = 0.75;
};

struct IndicatorGlyphs {  // [indicators]
  std::string unregistered = "○";
  std::string pending = "◔";
  std::string registered = "●";
  std::string pinned = "▲";
};

using GlyphSet = std::vector<char32_t>;

struct GlyphSets {  // [glyphs]
  GlyphSet auroraBars{U'▁', U'▂', U'▃', U'▄', U'▅', U'▆', U'▇', U'█'};
  GlyphSet auroraDots{U'\u00B7', U'\u2219', U'\u2022'};
  GlyphSet auroraSparkles{U'\u2726', U'\u2727'};
  GlyphSet shadeRamp{U' ', U'\u00B7', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};
  GlyphSet spectrumBars{U'▁', U'▂', U'▃', U'▄', U'▅', U'▆', U'▇', U'█'};
  GlyphSet spectrumLeft{U'\u27E8', U'(', U'[', U'{', U'<'};
  GlyphSet spectrumRight{U'>', U'}', U']', U')', U'\u27E9'};
  GlyphSet radarLevels{U' ', U'\u00B7', U'\u2504', U'\u2500', U'\u2550', U'\u25CF'};
  GlyphSet radarSweep{U'\u25DC', U'\u25E0', U'\u25DD', U'\u25DE', U'\u25E1', U'\u25DF'};
  GlyphSet constellationStars{U'\u2726', U'\u2727', U'\u2736', U'\u2737'};
  GlyphSet circuitTiles{U'\u2500', U'\u2574', U'\u2576', U'\u2550', U'\u2561', U'\u255E',
                        U'\u256A', U'\u2504', U'\u254D', U'\u257E', U'\u257C'};
  GlyphSet cometTrail{U'\u00B7', U'\u2591', U'\u2592', U'\u2593'};
};

inline GeneralSettings settings;
inline AudioSettings audioSettings;
inline IndicatorGlyphs indicators;
inline GlyphSets glyphs;

}  // namespace quorvex
