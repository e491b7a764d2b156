#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quorvex {

// Sway's command parser reads the argument as one double-quoted string: backslashes doubled,
// double quotes escaped, nothing else touched. Sway keeps these escapes in the shown title, so a
// title with quotes or backslashes shows them escaped unless markup mode spells them as entities.
std::string quoteSwayString(std::string_view text);

// The RUN_COMMAND text that sets a container's title format. Control characters are dropped and,
// when Sway parses formats as Pango markup, & < > " \ become entities; the plain "%title" reset
// needs neither.
std::string titleFormatCommand(std::int64_t id, std::string_view format, bool pangoMarkup);

// Sway's "%title" placeholder, which Sway fills with the window's own title when it draws.
struct WindowTitlePlaceholder {};
inline constexpr WindowTitlePlaceholder kWindowTitle{};

// A piece of a title format: text to show as it is, or the window's own title.
using TitleFormatPart = std::variant<std::string_view, WindowTitlePlaceholder>;

// The command for a format made of parts: text parts as above, with a literal %title (or
// %app_id, %class, %instance, %shell) kept from expanding; placeholders as Sway's own.
std::string titleFormatCommand(std::int64_t id, std::span<const TitleFormatPart> parts, bool pangoMarkup);

}  // namespace quorvex
