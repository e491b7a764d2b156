#include "titles/title_format_command.hpp"

#include <algorithm>
#include <array>

#include "text/unicode_text.hpp"
#include "titles/pango_markup.hpp"

namespace quorvex {
namespace {

constexpr std::array<std::string_view, 5> kPlaceholderNames{"title", "app_id", "class", "instance", "shell"};

// Sway expands these wherever a % starts them and has no escape for them: a word joiner (drawn
// by nothing) after the %, or in markup the % as an entity, keeps them as text.
std::string literalFormatText(std::string_view literal, bool pangoMarkup) {
  std::string text = dropControlCharacters(literal);
  if (pangoMarkup) text = escapePangoMarkup(text);
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = std::string_view(text).substr(i + 1);
    const bool placeholder =
        text[i] == '%' && std::any_of(kPlaceholderNames.begin(), kPlaceholderNames.end(),
                                      [&](std::string_view name) { return rest.starts_with(name); });
    if (!placeholder) {
      kept.push_back(text[i]);
    } else {
      kept += pangoMarkup ? "&#37;" : "%\u2060";
    }
  }
  return kept;
}

}  // namespace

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

std::string titleFormatCommand(std::int64_t id, std::span<const TitleFormatPart> parts, bool pangoMarkup) {
  std::string argument;
  for (const TitleFormatPart& part : parts) {
    if (std::holds_alternative<WindowTitlePlaceholder>(part)) {
      argument += "%title";
    } else {
      argument += literalFormatText(std::get<std::string_view>(part), pangoMarkup);
    }
  }
  return "[con_id=" + std::to_string(id) + "] title_format " + quoteSwayString(argument);
}

}  // namespace quorvex
