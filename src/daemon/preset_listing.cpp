// SPDX-License-Identifier: MIT
#include "daemon/preset_listing.hpp"

#include <cstdio>

#include "engine/registry.hpp"

namespace quorvex {

std::string presetListing() {
  // The registry is ordered by std::less on std::string, which compares bytes as unsigned.
  std::string listing;
  for (const auto& [name, renderer] : presetRegistry) {
    listing += name;
    listing.push_back('\n');
  }
  return listing;
}

void listPresets() {
  const std::string listing = presetListing();
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  std::fflush(stdout);
}

}  // namespace quorvex
