// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/fake_sway.hpp"

namespace quorvex::testing {

// The three foot tabs of 1920 pixels the steering tests run against, window 10 focused.
inline std::string threeSteeredTabs() {
  std::vector<FakeWindow> windows;
  for (const auto& [id, name] : {std::pair<std::int64_t, const char*>{10, "editor"}, {11, "notes"}, {12, "mail"}}) {
    FakeWindow window;
    window.id = id;
    window.name = name;
    window.appId = "foot";
    window.focused = id == 10;
    window.width = 1920;
    windows.push_back(window);
  }
  return fakeTreeJson(windows);
}

// The window a title_format command is for.
inline std::optional<std::int64_t> titleTarget(const std::string& command) {
  static const std::regex pattern(R"(^\[con_id=(\d+)\] title_format )");
  std::smatch match;
  if (!std::regex_search(command, match, pattern)) return std::nullopt;
  return std::stoll(match[1]);
}

inline bool isTitleReset(const std::string& command) { return command.ends_with(" title_format \"%title\""); }

// The windows `sway` was asked to give back their plain title.
inline std::set<std::int64_t> windowsReset(const FakeSway& sway) {
  std::set<std::int64_t> ids;
  for (const auto& command : sway.commands()) {
    if (isTitleReset(command)) ids.insert(*titleTarget(command));
  }
  return ids;
}

}  // namespace quorvex::testing
