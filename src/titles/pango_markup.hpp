#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// Replaces & < > by their entities, for a Sway that parses title formats as Pango markup. Also
// " and \ : Sway shows a title_format argument without undoing its backslash escapes, so in
// markup mode these two travel as entities and the command needs no backslash at all.
std::string escapePangoMarkup(std::string_view text);

// Reads, from the text of Sway's configuration, whether it parses title formats as Pango markup:
// its last top-level `font` directive starts with "pango:".
bool swayConfigUsesPangoMarkup(std::string_view configText);

}  // namespace quorvex
