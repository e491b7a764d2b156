// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace quorvex {

// One icon rule: a window whose identifiers contain `needle` (lower case) shows `icon`.
struct IconRule {
  std::string needle;
  std::string icon;
};

// The rules in force, first match wins: the configuration's rules, then the built-in ones.
// Holds the built-in rules from process start.
extern std::vector<IconRule> iconRules;

// The 40 built-in rules, in their order.
const std::vector<IconRule>& builtinIconRules();

// Shown when no rule matches.
inline constexpr const char* kFallbackIcon = "\u25C6";

}  // namespace quorvex
