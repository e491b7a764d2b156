#include "titles/title_format_command.hpp"

#include "text/unicode_text.hpp"
#include "titles/pango_markup.hpp"

namespace quorvex {

std::string quoteSwayString(std::string_view text) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string titleFormatCommand(std::int64_t id, std::string_view format, bool pangoMarkup) {
  // Widths are worked out before this point: escaping must not count entities as columns.
  std::string text = dropControlCharacters(format);
  if (pangoMarkup) text = escapePangoMarkup(text);
  return "[con_id=" + std::to_string(id) + "] title_format " + quoteSwayString(text);
}

}  // namespace quorvex
