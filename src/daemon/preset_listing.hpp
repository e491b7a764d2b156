// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvex {

// Every name the preset registry holds, built-in and configured, in byte order, one per line.
std::string presetListing();
// Prints presetListing() on standard output.
void listPresets();

}  // namespace quorvex
