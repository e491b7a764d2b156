#include "titles/pango_markup.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Sway's config lines, with "\"-continued lines joined and surrounding white space removed.
std::vector<std::string> logicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string pending;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\\') {
      pending.append(line.substr(0, line.size() - 1));
      continue;
    }
    pending.append(line);
    lines.emplace_back(trimSpace(pending));
    pending.clear();
  }
  if (!pending.empty()) lines.emplace_back(trimSpace(pending));
  return lines;
}

std::pair<std::string_view, std::string_view> splitWord(std::string_view line) {
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), trimSpace(line.substr(blank + 1))};
}

// Sway replaces $variables anywhere in a line, longest names first.
std::string expandVariables(std::string_view text, const std::map<std::string, std::string>& variables) {
  std::vector<const std::pair<const std::string, std::string>*> byLength;
  for (const auto& entry : variables) byLength.push_back(&entry);
  std::sort(byLength.begin(), byLength.end(),
            [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
  std::string expanded;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '$') {
      bool replaced = false;
      for (const auto* variable : byLength) {
        if (text.substr(pos).starts_with(variable->first)) {
          expanded += variable->second;
          pos += variable->first.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    expanded.push_back(text[pos++]);
  }
  return expanded;
}

std::string_view stripQuotes(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

}  // namespace

std::string escapePangoMarkup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\\': escaped += "&#92;"; break;
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

bool swayConfigUsesPangoMarkup(std::string_view configText) {
  // Only a top-level `font` sets the title font; a bar block's `font` is the bar's own.
  std::map<std::string, std::string> variables;
  int depth = 0;
  bool markup = false;
  for (const auto& line : logicalLines(configText)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '}') {
      depth = depth > 0 ? depth - 1 : 0;
      continue;
    }
    const auto [word, rest] = splitWord(line);
    if (word == "set") {
      const auto [name, value] = splitWord(rest);
      if (name.starts_with('$')) variables[std::string(name)] = std::string(stripQuotes(value));
    } else if (word == "font" && depth == 0) {
      markup = stripQuotes(trimSpace(expandVariables(rest, variables))).starts_with("pango:");
    }
    if (line.back() == '{') ++depth;
  }
  return markup;
}

}  // namespace quorvex
