// SPDX-License-Identifier: MIT
#pragma once

// A model of how Sway 1.7 reads a runtime command and draws a title_format, written from Sway's
// own code (sway/commands.c execute_command, common/stringop.c argsep, split_args and
// strip_quotes, sway/config.c do_var_replacement, sway/tree/view.c parse_title_format), so
// quoting can be tested against it without a compositor.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::testing {

struct ModelCommand {
  std::string criteria;           // "[...]" as written, or empty
  std::vector<std::string> argv;  // the handler's name and its arguments, after quote removal and variables
};

// Sway's variables: name with its $, and value. Longer names are tried first, as Sway sorts them.
using SwayVariables = std::map<std::string, std::string>;

// The commands Sway runs for one RUN_COMMAND payload, in order.
std::vector<ModelCommand> modelExecuteCommand(std::string_view payload, const SwayVariables& variables);

// The text of each ";"-separated command of a payload, criteria included, as Sway's splitter
// divides it (commands joined by "," stay one piece).
std::vector<std::string> modelSplitCommands(std::string_view payload);

// Whose format expansion: Sway 1.7's five placeholders, or the current one's (1.11 and later), which
// adds %sandbox_engine, %sandbox_app_id and %sandbox_instance_id. Command splitting, quote removal
// and variables are the same in both.
enum class SwayTitleParser { sway1_7, current };
inline constexpr SwayTitleParser kEverySwayTitleParser[] = {SwayTitleParser::sway1_7, SwayTitleParser::current};
const char* parserName(SwayTitleParser parser);

// What Sway stores as the window's formatted title: %title, %app_id, %class, %instance and %shell
// (and the sandbox placeholders of the current parser, filled as for a Flatpak window) expanded,
// the window's own values markup-escaped in markup mode.
std::string modelExpandTitleFormat(std::string_view format, std::string_view title, std::string_view appId,
                                   bool pangoMarkup, SwayTitleParser parser = SwayTitleParser::sway1_7);

// The characters Pango draws for a formatted title: entities decoded in markup mode (nothing
// when Pango would refuse the markup), characters that draw nothing (U+2060) left out.
std::optional<std::string> modelDrawnText(std::string_view formatted, bool pangoMarkup);

}  // namespace quorvex::testing
