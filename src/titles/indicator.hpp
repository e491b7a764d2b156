// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

// Application-indicator marks: another program records a container's registration state as a
// Sway mark "_dorvane_app_indicator_v1_<state>_<con_id>"; the daemon only reads them.
namespace quorvex::titleindicator {

using State = std::string;

inline constexpr std::string_view kMarkPrefix = "_dorvane_app_indicator_v1_";
inline constexpr std::string_view kUnregistered = "unregistered";
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kRegistered = "registered";
inline constexpr std::string_view kPinned = "pinned";

bool valid(std::string_view state) noexcept;

// The mark for a state on a container.
Result<std::string> Mark(std::string_view state, std::int64_t id);

struct ParsedMark {
  std::string mark;
  State state;
  std::int64_t id = 0;
};
// The mark's state and container, when it is exactly a mark that Mark would write.
std::optional<ParsedMark> parse(std::string_view mark);

// The state the marks give container `id`; none when there is no mark for it or two marks
// disagree.
std::optional<State> FromMarks(const std::vector<std::string>& marks, std::int64_t id);

}  // namespace quorvex::titleindicator
