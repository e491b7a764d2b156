// SPDX-License-Identifier: MIT
#pragma once

#include <set>
#include <string>
#include <vector>

namespace quorvex {

// The presets in display order: the rotation first in its own order, then every other registered
// name in byte order, each preset directly followed by its sound-reactive sibling.
std::vector<std::string> previewPresetNames();

// Appends `name`'s family (the plain preset, then its sound sibling) to `list`, skipping names
// already in `seen` and names the registry does not hold.
std::vector<std::string> appendPreviewPresetFamily(std::vector<std::string> list,
                                                   std::set<std::string, std::less<>>& seen, const std::string& name);

}  // namespace quorvex
