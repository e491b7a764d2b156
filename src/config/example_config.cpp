// SPDX-License-Identifier: MIT
#include "config/config_file.hpp"

namespace quorvex {

// The rotation leaves out domino on purpose: the example shows how to choose a list, and the
// built-in default (which has domino) applies when no list is configured.
std::string_view exampleConfigText() {
  return R"toml([settings]
fps = 25
motion = 0.22
approx_char_width = 8.0
max_art_columns = 220
title_reserve_columns = 18
rotation_hold_frames = 260
rotation_blend_frames = 75
detect_child_process = true

[audio]
# device = "@DEFAULT_MONITOR@"
sensitivity = 1.0
motion = 0.75

[rotation]
presets = [
  "loom",
  "aurora",
  "bloom",
  "spectrum",
  "square",
  "ripples",
  "radar",
  "constellation",
  "circuit",
  "glitch",
  "braid",
  "comet",
  "smileys",
  "wave",
  "spline",
]

[indicators]
unregistered = "○"
pending = "◔"
registered = "●"
pinned = "▲"

[glyphs]
aurora_bars = "▁▂▃▄▅▆▇█"
aurora_dots = "·∙•"
aurora_sparkles = "✦✧"
shade_ramp = " ·░▒▓█"
spectrum_bars = "▁▂▃▄▅▆▇█"
spectrum_left = "⟨([{<"
spectrum_right = ">}])⟩"
radar_levels = " ·┄─═●"
radar_sweep = "◜◠◝◞◡◟"
constellation_stars = "✦✧✶✷"
circuit_tiles = "─╴╶═╡╞╪┄╍╾╼"
comet_trail = "·░▒▓"

[icons]
alacritty = "▣"
firefox = "🌐"
melodeck = "♪"
)toml";
}

}  // namespace quorvex
