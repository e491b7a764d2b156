// SPDX-License-Identifier: MIT
#include "titles/indicator.hpp"

#include <charconv>

#include "text/unicode_text.hpp"

namespace quorvex::titleindicator {

// Writes and reads marks that join a state and a container id. Mark builds the string, parse takes
// one apart, and FromMarks runs parse over a list to find the state of one id. valid guards both
// directions, so a state outside the four constants is neither written nor read.
bool valid(std::string_view state) noexcept {
  return state == kUnregistered || state == kPending || state == kRegistered || state == kPinned;
}

Result<std::string> Mark(std::string_view state, std::int64_t id) {
  if (!valid(state)) {
    return fail("unsupported application indicator state " + quoteForMessage(state));
  }
  if (id <= 0) return fail("application indicator container ID must be positive");
  std::string mark(kMarkPrefix);
  mark += state;
  mark += '_';
  mark += std::to_string(id);
  return mark;
}

std::optional<ParsedMark> parse(std::string_view mark) {
  if (!mark.starts_with(kMarkPrefix)) return std::nullopt;
  const std::string_view rest = mark.substr(kMarkPrefix.size());
  const std::size_t separator = rest.rfind('_');
  // Refuses an empty state or an empty id.
  if (separator == std::string_view::npos || separator == 0 || separator + 1 == rest.size()) {
    return std::nullopt;
  }
  const std::string_view state = rest.substr(0, separator);
  const std::string_view digits = rest.substr(separator + 1);
  if (!valid(state)) return std::nullopt;
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops at the first non-digit and accepts a minus sign, hence the checks on end and
  // sign.
  if (error != std::errc() || end != digits.data() + digits.size() || id <= 0) return std::nullopt;
  // Only the one spelling Mark writes counts: no "+", no leading zeros.
  const auto canonical = Mark(state, id);
  // An id of "007" parses as 7, but Mark writes "7", so the strings differ.
  if (!canonical || *canonical != mark) return std::nullopt;
  return ParsedMark{std::string(mark), State(state), id};
}

std::optional<State> FromMarks(const std::vector<std::string>& marks, std::int64_t id) {
  std::optional<State> found;
  for (const auto& mark : marks) {
    const auto parsed = parse(mark);
    if (!parsed || parsed->id != id) continue;
    // Repeated marks that agree are fine.
    if (found && *found != parsed->state) return std::nullopt;
    found = parsed->state;
  }
  return found;
}

}  // namespace quorvex::titleindicator
