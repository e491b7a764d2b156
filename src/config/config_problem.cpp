// SPDX-License-Identifier: MIT
#include "config/config_problem.hpp"

#include <map>
#include <utility>

namespace quorvex {
namespace {

// Holds the process-wide map from setting key to the place its value came from, and turns problems
// into text. The origin functions below reach the map through this one, which builds it on first
// use. Recording a key again replaces its origin, so the last source recorded wins.
SettingOrigins& origins() {
  static SettingOrigins byKey;
  return byKey;
}

}  // namespace

std::string describeProblem(const ConfigProblem& problem) {
  std::string text;
  for (const std::string* part : {&problem.where, &problem.key}) {
    if (part->empty()) continue;
    text += *part;
    text += ": ";
  }
  return text + problem.message;
}

void recordSettingOrigin(std::string key, std::string where) { origins().insert_or_assign(std::move(key), std::move(where)); }

std::string settingOrigin(std::string_view key) {
  const auto found = origins().find(key);
  return found == origins().end() ? std::string() : found->second;
}

void forgetSettingOrigins() { origins().clear(); }

SettingOrigins settingOrigins() { return origins(); }

void restoreSettingOrigins(SettingOrigins restored) { origins() = std::move(restored); }

}  // namespace quorvex
