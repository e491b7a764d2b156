// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// Replaces & < > by their entities, for a Sway that parses title formats as Pango markup. Also
// " and \ : Sway shows a title_format argument without undoing its backslash escapes, so in
// markup mode these two travel as entities and the command needs no backslash at all.
std::string escapePangoMarkup(std::string_view text);

// Reads, from the text of Sway's configuration, whether it parses title formats as Pango markup:
// its last top-level `font` directive starts with "pango:". That directive may sit in a file the
// configuration includes (Sway reports the main file only), so `include` lines are followed as
// Sway follows them: `set` variables, `~`, environment variables and globs expanded, each file
// read once, unreadable ones skipped. A relative include is taken from the including file's
// directory; for the main file that is `configPath`'s, and without it such includes are skipped.
bool swayConfigUsesPangoMarkup(std::string_view configText, const std::string& configPath = {});

// Where Sway found the configuration whose text it reported: the first readable file of its own
// search order ($HOME/.sway/config, $XDG_CONFIG_HOME/sway/config, ..., /etc/i3/config), if it
// holds exactly `configText`; else "" (Sway was started with -c, or the file changed since).
std::string locateSwayMainConfig(std::string_view configText);

}  // namespace quorvex
