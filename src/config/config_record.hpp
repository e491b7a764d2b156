// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvex {

// The decoded configuration file. Optional members tell a key that is absent (the runtime value
// stays) from one that is present (it overwrites, even with a value validation will reject).

struct ConfigSettings {                             // [settings]
  std::optional<double> FPS;                        // fps
  std::optional<double> Motion;                     // motion
  std::optional<double> ApproxCharWidth;            // approx_char_width
  std::optional<std::int64_t> MaxArtColumns;        // max_art_columns
  std::optional<std::int64_t> TitleReserveColumns;  // title_reserve_columns
  std::optional<std::int64_t> RotationHoldFrames;   // rotation_hold_frames
  std::optional<std::int64_t> RotationBlendFrames;  // rotation_blend_frames
  std::optional<bool> DetectChildProcess;           // detect_child_process
  std::optional<std::string> TitleMarkup;           // title_markup
  std::optional<bool> PauseHiddenArt;               // pause_hidden_art
};

struct ConfigAudio {  // [audio]
  std::optional<std::string> Device;
  std::optional<double> Sensitivity;
  std::optional<double> Motion;
};

struct ConfigRotation {  // [rotation]
  std::vector<std::string> Presets;
};

struct ConfigIndicators {  // [indicators]
  std::optional<std::string> Unregistered;
  std::optional<std::string> Pending;
  std::optional<std::string> Registered;
  std::optional<std::string> Pinned;
};

// Plain texts: an absent key and an empty text both keep the built-in set.
struct ConfigGlyphs {  // [glyphs]
  std::string AuroraBars;
  std::string AuroraDots;
  std::string AuroraSparkles;
  std::string ShadeRamp;
  std::string SpectrumBars;
  std::string SpectrumLeft;
  std::string SpectrumRight;
  std::string RadarLevels;
  std::string RadarSweep;
  std::string ConstellationStar;  // key constellation_stars
  std::string CircuitTiles;
  std::string CometTrail;
};

struct FrameAnimation {  // [animation.<name>]
  std::vector<std::string> Frames;
  bool Fill = false;
};

struct Config {
  ConfigSettings Settings;
  ConfigAudio Audio;
  ConfigRotation Rotation;
  ConfigIndicators Indicators;
  ConfigGlyphs Glyphs;
  std::map<std::string, std::string> Icons;
  std::map<std::string, FrameAnimation> Animation;
};

}  // namespace quorvex
