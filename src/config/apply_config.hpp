// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.hpp"
#include "settings/icon_rules.hpp"

namespace quorvex {

// Copies every present value into the process-wide settings, glyph sets, icon rules, preset
// registry and rotation. Never fails: validation is a separate step after all overrides.
void applyConfig(const Config& config);

void applyIndicatorConfig(const ConfigIndicators& indicators);
void applyGlyphConfig(const ConfigGlyphs& glyphs);

// The configured rules, longest needle first, then by needle and icon in byte order, so the
// result does not depend on the order the table was read in.
std::vector<IconRule> configuredIconRules(const std::map<std::string, std::string>& icons);

// The two frame tables that earlier example files carried for `ribbon` and `shutter`; loading
// them would hide the built-in ribbon renderer or add a preset nobody asked for.
bool isLegacyBundledFrameAnimation(std::string_view name, const FrameAnimation& animation);

// The names the registry holds, in the given order, duplicates kept.
std::vector<std::string> filterKnownPresets(const std::vector<std::string>& names);

}  // namespace quorvex
