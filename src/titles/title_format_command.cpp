// SPDX-License-Identifier: MIT
#include "titles/title_format_command.hpp"

#include <array>
#include <string>

#include "common/utf8.hpp"
#include "text/unicode_text.hpp"
#include "titles/pango_markup.hpp"

namespace quorvex {
namespace {

constexpr std::string_view kResetFormat = "%title";

// Sway's parsers remember a backslash until the next character, and its command splitter keeps
// remembering it across a run of quote marks and separators. An odd run of backslashes right
// before one of those gets an invisible separator, so no escape ever reaches a quote mark that
// opens or closes a run.
std::string separateEscapes(std::string_view text) {
  std::string separated;
  separated.reserve(text.size());
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c != '\\' && backslashes % 2 == 1 && (c == '"' || c == '\'' || c == ';' || c == ',')) {
      separated += kInvisibleSeparator;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    separated.push_back(c);
  }
  return separated;
}

// Sway leaves a $ alone only when one backslash, not two, stands right before it; every other $
// starts a variable name or, doubled, stands for itself.
std::string doubleExpandedDollars(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$') {
      const bool skippedBySway = i >= 1 && text[i - 1] == '\\' && (i == 1 || text[i - 2] != '\\');
      if (!skippedBySway) doubled.push_back('$');
    }
    doubled.push_back(text[i]);
  }
  return doubled;
}

// Runs of text in single quotes, each ' in a double-quoted run; backslashes travel in the run of
// the character they stand before, and trailing ones after the last quote, so no run ever ends
// in an escaped quote mark.
std::string quoteRuns(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  char openQuote = 0;
  std::size_t pendingBackslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++pendingBackslashes;
      continue;
    }
    const char quote = c == '\'' ? '"' : '\'';
    if (quote != openQuote) {
      if (openQuote != 0) quoted.push_back(openQuote);
      quoted.push_back(quote);
      openQuote = quote;
    }
    quoted.append(pendingBackslashes, '\\');
    pendingBackslashes = 0;
    quoted.push_back(c);
  }
  if (openQuote != 0) {
    quoted.push_back(openQuote);
  } else if (pendingBackslashes == 0) {
    quoted += "''";
  }
  quoted.append(pendingBackslashes, '\\');
  return quoted;
}

// Sway 1.7 knows %title, %app_id, %class, %instance and %shell; 1.11 added three %sandbox_
// names, and a later one may add more. Any % before a letter or an underscore is kept from
// expanding, so that no name Sway learns can ever take text of ours.
bool startsPlaceholderName(std::string_view rest) {
  if (rest.empty()) return false;
  const char c = rest.front();
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Literal text as Sway's format expansion and text drawing will show it unchanged.
std::string literalFormatText(std::string_view literal, bool pangoMarkup) {
  std::string text = titleSafeText(literal);
  if (pangoMarkup) text = escapePangoMarkup(text);
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && startsPlaceholderName(std::string_view(text).substr(i + 1))) {
      // Markup can spell the % as an entity; plain text has only an invisible break to offer.
      kept += pangoMarkup ? "&#37;" : std::string("%").append(kInvisibleSeparator);
      continue;
    }
    kept.push_back(text[i]);
  }
  return kept;
}

}  // namespace

std::string quoteSwayString(std::string_view text) { return quoteRuns(doubleExpandedDollars(separateEscapes(text))); }

std::string titleFormatArgument(std::span<const TitleFormatPart> parts, bool pangoMarkup) {
  std::string format;
  std::string literal;
  // Adjacent literals are kept from expanding as one text: "%" and "title" must not meet.
  for (const auto& part : parts) {
    if (const auto* text = std::get_if<std::string_view>(&part)) {
      literal.append(*text);
    } else {
      format += literalFormatText(literal, pangoMarkup);
      literal.clear();
      format += kResetFormat;
    }
  }
  format += literalFormatText(literal, pangoMarkup);
  return format;
}

std::string titleFormatArgument(std::string_view literalText, bool pangoMarkup) {
  const TitleFormatPart part{literalText};
  return titleFormatArgument(std::span(&part, 1), pangoMarkup);
}

std::string titleFormatCommand(std::int64_t id, std::string_view format, bool pangoMarkup) {
  const std::string target = "[con_id=" + std::to_string(id) + "] title_format ";
  if (format == kResetFormat) return target + "\"%title\"";
  // Widths are worked out before this point: neither entities nor separators count as columns.
  return target + quoteSwayString(titleFormatArgument(format, pangoMarkup));
}

std::vector<std::string> titleResetCommands(std::int64_t id, bool mayExpandToNothing) {
  const std::string target = "[con_id=" + std::to_string(id) + "] title_format ";
  std::vector<std::string> commands;
  if (mayExpandToNothing) commands.push_back(target + quoteSwayString(kInvisibleSeparator));
  commands.push_back(target + "\"%title\"");
  return commands;
}

std::string titleFormatCommand(std::int64_t id, std::span<const TitleFormatPart> parts, bool pangoMarkup) {
  return "[con_id=" + std::to_string(id) + "] title_format " + quoteSwayString(titleFormatArgument(parts, pangoMarkup));
}

std::string joinableCommand(std::string command) {
  const std::size_t lastOther = command.find_last_not_of('\\');
  const std::size_t trailing = command.size() - (lastOther == std::string::npos ? 0 : lastOther + 1);
  if (trailing % 2 == 1) command += kInvisibleSeparator;
  return command;
}

}  // namespace quorvex
