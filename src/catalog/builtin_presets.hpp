// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>

#include "engine/preset_family.hpp"

namespace quorvex {

// Every built-in preset family, in the catalogue's order.
std::span<const PresetFamily* const> presetFamilies();
// The family called `name` (without "_sound"), or nullptr.
const PresetFamily* findPresetFamily(std::string_view name);

// Fills presetRegistry with every built-in preset (plain and sound) and sets rotationPresets to
// the default rotation, keeping only names that are registered. Idempotent; the entry calls it
// before anything else, and test programs call it in their set-up.
void registerBuiltinPresets();

}  // namespace quorvex
