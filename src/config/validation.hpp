// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "config/config_problem.hpp"
#include "settings/settings.hpp"

namespace quorvex {

// The largest motion whose phase, floor(counter × motion), stays below 2^62 after a century of
// frames at 60 per second, leaving room for the offsets that frame keys add to it.
inline constexpr double kMaximumMotion = 0x1p62 / (60.0 * 86400.0 * 366.0 * 100.0);
// The smallest character width for which a tab of 2^31 pixels (Sway's widths are 32-bit) still
// gives a column count below 2^62.
inline constexpr double kMinimumApproxCharWidth = 0x1p-31;

// Wider than any tab of any screen; a renderer asked for more would only allocate for nothing.
inline constexpr std::int64_t kMaximumArtColumns = 4096;

// The final runtime values (after the file, --fps and MORROWICK_FPS), checked once before the
// preview or the daemon starts: settings, then audio, then indicator glyphs. Every problem names
// where the value came from, its key and the value: "PATH:2:7: settings.fps: frames per second
// must be between 1 and 60 (got 61)". validateRuntimeSettings gives the first.
std::vector<ConfigProblem> runtimeSettingProblems();
Status validateRuntimeSettings();

// One value out of bounds: its key, the rule it breaks and the value as a message shows it.
struct SettingProblem {
  std::string key;
  std::string message;
  std::string value;
};
// Every value out of bounds, in the order of the checks, at most one a key.
std::vector<SettingProblem> settingsProblems(const GeneralSettings& values);
std::vector<SettingProblem> audioProblems(std::string_view device, double sensitivity, double motion);
std::vector<SettingProblem> indicatorProblems(const IndicatorGlyphs& glyphs);

// The first of the problems above, as the rule alone.
Status validateSettings(const GeneralSettings& values);
Status validateAudioSettings(std::string_view device, double sensitivity, double motion);
Status validateApplicationIndicatorGlyphs(const IndicatorGlyphs& glyphs);

}  // namespace quorvex
