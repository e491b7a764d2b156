#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// Sway's command parser reads the argument as one double-quoted string: backslashes doubled,
// double quotes escaped, nothing else touched. Sway keeps these escapes in the shown title, so a
// title with quotes or backslashes shows them escaped unless markup mode spells them as entities.
std::string quoteSwayString(std::string_view text);

// The RUN_COMMAND text that sets a container's title format. Control characters are dropped and,
// when Sway parses formats as Pango markup, & < > " \ become entities; the plain "%title" reset
// needs neither.
std::string titleFormatCommand(std::int64_t id, std::string_view format, bool pangoMarkup);

}  // namespace quorvex
