// SPDX-License-Identifier: MIT
#include "titles/pango_markup.hpp"

#include <unistd.h>
#include <wordexp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/regular_file.hpp"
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

// Sway's strip_quotes for an argument that starts with a quote: every quote that is not escaped
// goes, wherever it stands.
std::string stripAllQuotes(std::string_view text) {
  std::string stripped;
  bool inDouble = false, inSingle = false, escaped = false;
  for (const char c : text) {
    if (c == '\'' && !inDouble && !escaped) {
      inSingle = !inSingle;
      continue;
    }
    if (c == '"' && !inSingle && !escaped) {
      inDouble = !inDouble;
      continue;
    }
    escaped = c == '\\' && !escaped;
    stripped.push_back(c);
  }
  return stripped;
}

// The single argument of an `include` line, as Sway's argument splitting sees it; nothing when
// there is not exactly one (Sway refuses those lines).
std::optional<std::string> includeArgument(std::string_view rest) {
  std::size_t end = 0;
  char quote = 0;
  for (; end < rest.size(); ++end) {
    const char c = rest[end];
    if (c == '\\') {
      ++end;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ' || c == '\t') {
      break;
    }
  }
  if (rest.empty() || !trimSpace(rest.substr(std::min(end, rest.size()))).empty()) return std::nullopt;
  const std::string_view argument = rest.substr(0, end);
  if (argument.front() == '"' || argument.front() == '\'') return stripAllQuotes(argument);
  return std::string(argument);
}

// A text that the shell's word expansion reads as exactly `text`, globbing nothing.
std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// Follows the configuration the way Sway reads it: line by line, `set` variables carried across
// files, each `include` read in place, every file at most once. Only the last top-level `font`
// decides.
class swayConfigReader {
 public:
  explicit swayConfigReader(const std::string& mainPath) {
    if (mainPath.empty()) return;
    if (auto real = realPath(mainPath)) loaded_.insert(*real);
  }

  void read(std::string_view text, const std::string& directory) {
    // Only a top-level `font` sets the title font; a bar block's `font` is the bar's own.
    int depth = 0;
    for (const auto& line : logicalLines(text)) {
      if (line.empty() || line.front() == '#') continue;
      if (line.front() == '}') {
        depth = depth > 0 ? depth - 1 : 0;
        continue;
      }
      const auto [word, rest] = splitWord(line);
      if (word == "set") {
        const auto [name, value] = splitWord(rest);
        if (name.starts_with('$')) variables_[std::string(name)] = std::string(stripQuotes(expand(value)));
      } else if (word == "font" && depth == 0) {
        markup_ = stripQuotes(trimSpace(expand(rest))).starts_with("pango:");
      } else if (word == "include" && depth == 0) {
        include(expand(rest), directory);
      }
      if (line.back() == '{') ++depth;
    }
  }

  bool markup() const noexcept { return markup_; }

 private:
  // Enough for any real set of configuration snippets; a glob over a huge tree stops here.
  static constexpr std::size_t kMaximumIncludedFiles = 256;
  static constexpr std::size_t kMaximumFileBytes = 1024 * 1024;

  std::string expand(std::string_view text) const { return expandVariables(text, variables_); }

  static std::optional<std::string> realPath(const std::string& path) {
    std::error_code error;
    auto real = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return real.string();
  }

  // Sway hands the argument to wordexp(3) in the including file's directory: `~`, environment
  // variables and globs expand, and a relative path is taken from that directory. Command
  // substitution is refused here: reading the configuration must never run anything.
  void include(const std::string& rest, const std::string& directory) {
    const auto argument = includeArgument(rest);
    if (!argument || argument->empty()) return;
    const bool relative = argument->front() != '/' && argument->front() != '~' && argument->front() != '$';
    if (relative && directory.empty()) return;
    const std::string pattern = relative ? shellQuoted(directory) + "/" + *argument : *argument;

    wordexp_t words{};
    if (::wordexp(pattern.c_str(), &words, WRDE_NOCMD) != 0) {
      ::wordfree(&words);
      return;
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < words.we_wordc; ++i) paths.emplace_back(words.we_wordv[i]);
    ::wordfree(&words);

    for (std::string path : paths) {
      if (path.empty()) continue;
      if (path.front() != '/') {
        if (directory.empty()) continue;
        path = directory + "/" + path;
      }
      if (loaded_.size() >= kMaximumIncludedFiles) return;
      const auto real = realPath(path);
      if (!real || !loaded_.insert(*real).second) continue;
      // Unreadable, special or oversized files are skipped, as Sway skips what it cannot load.
      auto text = readRegularFile(*real, kMaximumFileBytes);
      if (!text) continue;
      read(*text, std::filesystem::path(*real).parent_path().string());
    }
  }

  std::map<std::string, std::string> variables_;
  std::set<std::string> loaded_;
  bool markup_ = false;
};

}  // namespace

std::string escapePangoMarkup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\\':
        escaped += "&#92;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

bool swayConfigUsesPangoMarkup(std::string_view configText, const std::string& configPath) {
  swayConfigReader reader(configPath);
  const std::string directory =
      configPath.empty() ? std::string() : std::filesystem::path(configPath).parent_path().string();
  reader.read(configText, directory);
  return reader.markup();
}

std::string locateSwayMainConfig(std::string_view configText) {
  // Sway's own search order when it was started without -c.
  const char* home = std::getenv("HOME");
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string homeDir = home != nullptr ? home : "";
  std::string configDir = configHome != nullptr && *configHome != '\0' ? configHome : "";
  if (configDir.empty() && !homeDir.empty()) configDir = homeDir + "/.config";
  std::vector<std::string> candidates;
  for (const auto& [prefix, folder] :
       {std::pair{homeDir, ".sway"}, std::pair{configDir, "sway"}, std::pair{homeDir, ".i3"},
        std::pair{configDir, "i3"}, std::pair{std::string("/etc"), "sway"}, std::pair{std::string("/etc"), "i3"}}) {
    if (!prefix.empty()) candidates.push_back(prefix + "/" + folder + "/config");
  }
  for (const std::string& candidate : candidates) {
    if (::access(candidate.c_str(), R_OK) != 0) continue;
    // The first readable one is Sway's; it counts only when it holds what Sway reported (Sway
    // may have been started with -c, or the file edited since).
    auto text = readRegularFile(candidate, 1024 * 1024);
    return text && *text == configText ? candidate : std::string();
  }
  return {};
}

}  // namespace quorvex
