// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvex {

// The Sway at the other end of a connection, as its GET_VERSION reply says. Behaviours that
// changed between releases key on it; a Sway that did not say (Known false) is taken to be the
// newest, since an older one answers GET_VERSION like any other.
struct SwayVersion {
  std::int64_t Major = 0;
  std::int64_t Minor = 0;
  std::int64_t Patch = 0;
  std::string HumanReadable;  // "1.7", "1.10.1-dev", as Sway shows it
  bool Known = false;

  bool atLeast(std::int64_t major, std::int64_t minor) const noexcept {
    return !Known || Major > major || (Major == major && Minor >= minor);
  }
};

// Decodes a GET_VERSION reply; a reply without an integer "major" is not Sway's ("no \"major\"
// version"). The error is the decoder's (callers add "decode Sway version: ").
Result<SwayVersion> DecodeSwayVersion(std::string_view json);

// How Sway divides a tabbed container's width among its tabs.
enum class TabWidthRule {
  // Up to 1.9: every tab floor(W/n) pixels, the last one also what the division leaves.
  remainderOnLast,
  // From 1.10: tab i spans round(W·i/n) to round(W·(i+1)/n).
  roundedEdges,
};
TabWidthRule tabWidthRuleOf(const SwayVersion& version) noexcept;

// From 1.10 a title format that expands to nothing leaves the old text drawn.
bool emptyFormatKeepsOldText(const SwayVersion& version) noexcept;

// From 1.9 Sway sends an "output" event after every output configuration, switching one off
// included; older ones refuse a subscription to it.
bool sendsOutputEvents(const SwayVersion& version) noexcept;

}  // namespace quorvex
