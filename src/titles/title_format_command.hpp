// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvex {

// Sway 1.7 reads a runtime command by splitting it on ; and , and its arguments on blanks outside
// quotes, removing unescaped quote marks but keeping every backslash (a backslash only stops the
// next quote mark or separator from counting), and replacing $name by configuration variables
// and $$ by $. The argument returned here reads back as exactly `text`: single-quoted runs, a '
// in a double-quoted run, every $ that Sway would expand doubled, and trailing backslashes
// outside the quotes. A backslash escape is never left to reach a quote mark or separator, so
// nothing in `text` can end the command, start another or touch its criteria. `text` must not
// hold a NUL (Sway ends a command there).
std::string quoteSwayString(std::string_view text);

// Drawn by nothing, put where Sway must not see two characters as one piece of syntax.
inline constexpr std::string_view kInvisibleSeparator = "\u2060";  // WORD JOINER

// Sway's "%title" placeholder, which Sway fills with the window's own title when it draws.
struct WindowTitlePlaceholder {};
inline constexpr WindowTitlePlaceholder kWindowTitle{};

// A piece of a title format: text to show as it is, or the window's own title.
using TitleFormatPart = std::variant<std::string_view, WindowTitlePlaceholder>;

// The title_format argument under which Sway draws exactly the given parts: control characters
// dropped and tabs as spaces (titleSafeText), invalid UTF-8 shown as U+FFFD, a literal % before a
// letter or "_" (%title, %app_id, any placeholder of any Sway) kept from expanding, and, when Sway
// parses formats as Pango markup, markup characters as entities.
std::string titleFormatArgument(std::span<const TitleFormatPart> parts, bool pangoMarkup);
std::string titleFormatArgument(std::string_view literalText, bool pangoMarkup);

// The RUN_COMMAND text that sets a container's title format to the literal `format`. The reset
// text "%title" itself is sent as Sway's placeholder, exactly as "%title".
std::string titleFormatCommand(std::int64_t id, std::string_view format, bool pangoMarkup);
std::string titleFormatCommand(std::int64_t id, std::span<const TitleFormatPart> parts, bool pangoMarkup);

// The commands, sent together in one RUN_COMMAND and in this order, that give a container back
// Sway's own title: "%title", after an invisible format when `mayExpandToNothing`. Sway 1.10 and
// later keep drawing the old text when a format expands to nothing (a window whose own title is
// empty); after the invisible one, what stays is nothing to see. Only then is the second command
// worth its cost: at thousands of windows, twice the commands take Sway a third longer.
std::vector<std::string> titleResetCommands(std::int64_t id, bool mayExpandToNothing);

// Commands that share one RUN_COMMAND are joined by ";". One that ends in an odd run of
// backslashes (trailing backslashes stand outside the quotes) would escape that ";" and run on
// into the next command: an invisible separator after them ends the escape inside this command.
std::string joinableCommand(std::string command);

}  // namespace quorvex
