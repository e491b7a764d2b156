// SPDX-License-Identifier: MIT
#include "support/sway_command_model.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/utf8.hpp"

namespace quorvex::testing {
namespace {

// Turns a command payload into the handler calls Sway would make, and a title_format into the text
// it would draw, working on strings alone. In modelExecuteCommand, modelArgsep cuts the payload
// into commands and modelSplitArgs cuts a command into arguments; quotes are then removed before
// variables are filled in, and the result depends on that order. modelSplitCommands shares the
// cutter but returns raw text. Titles take a separate path: modelExpandTitleFormat fills and
// escapes the placeholders, and modelDrawnText decodes the outcome. Nothing is remembered between
// calls.
constexpr std::string_view kWhitespace = " \f\n\r\t\v";

// NUL does not count as whitespace, so the skipping loop in modelSplitArgs stops at the end of the
// text.
bool isWhitespace(char c) { return c != '\0' && kWhitespace.find(c) != std::string_view::npos; }

// argsep: the next command of `text` from `head`, split at one of `delimiters` outside quotes.
// Sway's own loop, including how it remembers a backslash across neighbouring quote marks and
// separators. `head` becomes npos after the last command.
std::string modelArgsep(const std::string& text, std::size_t& head, std::string_view delimiters, char& matched) {
  std::size_t start = head;
  std::size_t end = start;
  bool inString = false;
  bool inChar = false;
  bool escaped = false;
  const auto nextInteresting = [&](std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (text[i] == '"' || text[i] == '\'' || text[i] == '\\' || delimiters.find(text[i]) != std::string_view::npos) {
        return i;
      }
    }
    return std::string::npos;
  };
  std::size_t interesting;
  while ((interesting = nextInteresting(end)) != std::string::npos) {
    // A gap before the next special character means an ordinary one followed the backslash, which
    // uses up the escape. Without a gap the escape lasts: in a\";b it covers both the quote and
    // the semicolon, so the text stays one command.
    if (escaped && interesting != end) escaped = false;
    const char c = text[interesting];
    if (c == '"' && !inChar && !escaped) {
      inString = !inString;
      end = interesting + 1;
    } else if (c == '\'' && !inString && !escaped) {
      inChar = !inChar;
      end = interesting + 1;
    } else if (c == '\\') {
      escaped = !escaped;
      end = interesting + 1;
    } else if (!inString && !inChar && !escaped) {
      end = interesting;
      // The caller learns the separator through this: after ';' it reads new criteria, after ','
      // it keeps the old ones.
      matched = c;
      if (end != start) {
        head = end + 1;
        return text.substr(start, end - start);
      }
      // A separator at the very start would give an empty piece, so it is skipped and the search
      // goes on behind it.
      end = ++start;
    } else {
      // A quoted or escaped special character is plain text here. The step is one from end, not
      // from the character found, so it can take several rounds to pass it.
      ++end;
    }
  }
  head = std::string::npos;
  matched = '\0';
  return text.substr(start);
}

// Splits at whitespace outside quotes and brackets, leaving quote marks and backslashes in the
// tokens: title_format "a b" gives two tokens, the second still quoted. modelExecuteCommand relies
// on that to see which arguments were quoted.
std::vector<std::string> modelSplitArgs(const std::string& command) {
  std::vector<std::string> argv;
  const std::string text = command;  // text[text.size()] is the terminating NUL, as in C
  bool inToken = false;
  bool inString = false;
  bool inChar = false;
  bool inBrackets = false;
  bool escaped = false;
  std::size_t start = 0;
  std::size_t end = 0;
  while (start < text.size()) {
    if (!inToken) {
      while (isWhitespace(text[end])) ++end;
      start = end;
      inToken = true;
    }
    const char c = text[end];
    bool addToken = false;
    if (c == '"' && !inChar && !escaped) {
      inString = !inString;
    } else if (c == '\'' && !inString && !escaped) {
      inChar = !inChar;
    } else if (c == '[' && !inString && !inChar && !inBrackets && !escaped) {
      inBrackets = true;
    } else if (c == ']' && !inString && !inChar && inBrackets && !escaped) {
      inBrackets = false;
    } else if (c == '\\') {
      escaped = !escaped;
    } else if (c == '\0' || (!inString && !inChar && !inBrackets && !escaped && isWhitespace(c))) {
      // NUL ends the token even inside an open quote or bracket, so end never runs past the
      // terminator.
      addToken = true;
    }
    if (!addToken) {
      // An escape covers just the next character. A backslash is left out because it has already
      // toggled the flag, so two in a row cancel out.
      if (c != '\\') escaped = false;
      ++end;
      continue;
    }
    // Empty tokens, as after trailing blanks, are dropped; callers may therefore call front() on
    // what is returned.
    if (end > start) argv.push_back(text.substr(start, end - start));
    inToken = false;
    escaped = false;
    start = end;  // Sway's loop tests the token start; at the NUL it stops
    if (c == '\0') break;
  }
  return argv;
}

// Removes the quote marks that open or close a string and keeps everything else, backslashes
// included: "it's" becomes it's, while "a\"b" becomes a\"b.
std::string modelStripQuotes(const std::string& argument) {
  std::string kept;
  bool inString = false;
  bool inChar = false;
  bool escaped = false;
  for (const char c : argument) {
    if (c == '\'' && !inString && !escaped) {
      inChar = !inChar;
      continue;
    }
    if (c == '"' && !inChar && !escaped) {
      inString = !inString;
      continue;
    }
    if (c == '\\') {
      escaped = !escaped;
    } else {
      escaped = false;
    }
    kept.push_back(c);
  }
  return kept;
}

std::string modelVariableReplacement(std::string text, const SwayVariables& variables) {
  std::vector<std::pair<std::string, std::string>> byLength(variables.begin(), variables.end());
  // The map puts $a before $ab, so without this sort $abc would be read as $a followed by bc. The
  // first match wins below.
  std::stable_sort(byLength.begin(), byLength.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::size_t find = 0;
  while ((find = text.find('$', find)) != std::string::npos) {
    if (find > 0 && text[find - 1] == '\\') {
      // A single backslash protects the dollar sign and both stay in the text. With two, the
      // backslash is itself escaped and the variable is still replaced.
      if (find == 1 || !(find > 1 && text[find - 2] == '\\')) {
        ++find;
        continue;
      }
    }
    if (find + 1 < text.size() && text[find + 1] == '$') {
      // $$ stands for a literal dollar sign: $$x becomes $x, and the search resumes behind the
      // sign so that x is not looked up.
      text.erase(find, 1);
      ++find;
      continue;
    }
    bool replaced = false;
    for (const auto& [name, value] : byLength) {
      if (text.compare(find, name.size(), name) == 0) {
        text.replace(find, name.size(), value);
        // Skipping the inserted value keeps a $ inside it from being expanded again.
        find += value.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) ++find;
  }
  return text;
}

// Works character by character and does not notice existing entities, so &amp; becomes &amp;amp;
// and one decoding gives back the original.
std::string escapeMarkupText(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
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
      case '\'':
        escaped += "&apos;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace

// Criteria last until the next semicolon: in [con_id=7] mark a, focus; kill the first two commands
// carry [con_id=7] and kill carries none.
std::vector<ModelCommand> modelExecuteCommand(std::string_view payload, const SwayVariables& variables) {
  // Sway works on a C string: a NUL ends the command.
  const std::string exec(payload.substr(0, payload.find('\0')));
  std::vector<ModelCommand> commands;
  std::size_t head = 0;
  char matched = ';';
  std::string criteria;
  do {
    while (head < exec.size() && std::isspace(static_cast<unsigned char>(exec[head]))) ++head;
    if (matched == ';') {
      criteria.clear();
      if (head < exec.size() && exec[head] == '[') {
        // Enough of criteria_parse for unquoted values such as con_id=7.
        const std::size_t close = exec.find(']', head);
        // Unclosed criteria end the run, but the commands before them are still returned.
        if (close == std::string::npos) return commands;
        criteria = exec.substr(head, close + 1 - head);
        head = close + 1;
        while (head < exec.size() && std::isspace(static_cast<unsigned char>(exec[head]))) ++head;
      }
    }
    std::string command = modelArgsep(exec, head, ";,", matched);
    // For a blank command find_first_not_of returns npos, and min turns that into the full length,
    // so everything is erased.
    command.erase(0, std::min(command.size(), command.find_first_not_of(kWhitespace)));
    // In a do-while loop, continue jumps to the test of head, so a blank last command still ends
    // the loop.
    if (command.empty()) continue;
    auto argv = modelSplitArgs(command);
    if (argv.empty()) continue;
    // These three keep their quotes.
    if (argv[0] != "exec" && argv[0] != "exec_always" && argv[0] != "mode") {
      for (std::size_t i = 1; i < argv.size(); ++i) {
        // Only an argument that begins with a quote mark is stripped; a"b" stays as written.
        if (argv[i].front() == '"' || argv[i].front() == '\'') argv[i] = modelStripQuotes(argv[i]);
      }
    }
    // For set, argument 1 is the name being defined and must not be replaced by its present value.
    // Quotes that come in with a value stay, since stripping is already done.
    for (std::size_t i = argv[0] == "set" ? 2 : 1; i < argv.size(); ++i) {
      argv[i] = modelVariableReplacement(argv[i], variables);
    }
    commands.push_back({criteria, std::move(argv)});
  } while (head != std::string::npos);
  return commands;
}

std::vector<std::string> modelSplitCommands(std::string_view payload) {
  const std::string exec(payload.substr(0, payload.find('\0')));
  std::vector<std::string> commands;
  std::size_t head = 0;
  std::size_t commandStart = 0;
  char matched = ';';
  do {
    while (head < exec.size() && std::isspace(static_cast<unsigned char>(exec[head]))) ++head;
    if (matched == ';') {
      // Recorded only after a semicolon, so a,b;c gives a,b and c.
      commandStart = head;
      if (head < exec.size() && exec[head] == '[') {
        const std::size_t close = exec.find(']', head);
        if (close == std::string::npos) break;
        head = close + 1;
      }
    }
    (void)modelArgsep(exec, head, ";,", matched);
    if (head == std::string::npos) {
      // The last piece is kept even when empty: a payload ending in a semicolon adds an empty
      // string.
      commands.push_back(exec.substr(commandStart));
    } else if (matched == ';') {
      // head is one past the semicolon, hence the minus one: for a;b it is 2, giving length 1.
      commands.push_back(exec.substr(commandStart, head - 1 - commandStart));
    }
  } while (head != std::string::npos);
  return commands;
}

// Sway 1.11's placeholders for a sandboxed window, with what a Flatpak window fills them with.
const std::pair<std::string_view, std::string_view> kSandboxPlaceholders[] = {
    {"%sandbox_engine", "flatpak"},
    {"%sandbox_app_id", "org.example.App"},
    {"%sandbox_instance_id", "2871309405"},
};

const char* parserName(SwayTitleParser parser) {
  return parser == SwayTitleParser::sway1_7 ? "Sway 1.7" : "Sway 1.11+";
}

std::string modelExpandTitleFormat(std::string_view format, std::string_view title, std::string_view appId,
                                   bool pangoMarkup, SwayTitleParser parser) {
  const auto value = [&](std::string_view v) { return pangoMarkup ? escapeMarkupText(v) : std::string(v); };
  if (format == "%title") return value(title);
  std::string formatted;
  std::size_t i = 0;
  // Only the format is scanned, never the inserted values, so a title containing %app_id shows it
  // literally.
  while (i < format.size()) {
    if (format[i] != '%') {
      formatted.push_back(format[i++]);
      continue;
    }
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("%title")) {
      formatted += value(title);
      i += 6;
    } else if (rest.starts_with("%app_id")) {
      formatted += value(appId);
      i += 7;
    } else if (rest.starts_with("%class") || rest.starts_with("%shell")) {
      formatted += value(rest.starts_with("%shell") ? "xdg_shell" : "");
      i += 6;
    } else if (rest.starts_with("%instance")) {
      i += 9;
    } else if (const auto sandbox = std::find_if(std::begin(kSandboxPlaceholders), std::end(kSandboxPlaceholders),
                                                 [&](const auto& p) { return rest.starts_with(p.first); });
               parser == SwayTitleParser::current && sandbox != std::end(kSandboxPlaceholders)) {
      formatted += value(sandbox->second);
      i += sandbox->first.size();
    } else {
      // An unknown placeholder stays as text, which is how %sandbox_engine comes out under
      // sway1_7. In %%title the first sign is kept and the title follows.
      formatted.push_back('%');
      ++i;
    }
  }
  return formatted;
}

std::optional<std::string> modelDrawnText(std::string_view formatted, bool pangoMarkup) {
  if (!isValidUtf8(formatted)) return std::nullopt;
  std::string text;
  if (pangoMarkup) {
    for (std::size_t i = 0; i < formatted.size(); ++i) {
      const char c = formatted[i];
      if (c == '<' || c == '>') return std::nullopt;  // a tag, or a stray bracket Pango refuses
      if (c != '&') {
        text.push_back(c);
        continue;
      }
      const std::size_t semicolon = formatted.find(';', i);
      // A bare ampersand, as in a & b, makes the whole markup invalid.
      if (semicolon == std::string_view::npos) return std::nullopt;
      const std::string_view entity = formatted.substr(i + 1, semicolon - i - 1);
      static const std::map<std::string_view, char> named{
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      if (const auto found = named.find(entity); found != named.end()) {
        text.push_back(found->second);
      } else if (entity.size() > 1 && entity.front() == '#' &&
                 std::all_of(entity.begin() + 1, entity.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        // Only decimal references get here, such as &#38; for an ampersand; the hexadecimal form
        // is refused below.
        appendUtf8(text, static_cast<char32_t>(std::stoul(std::string(entity.substr(1)))));
      } else {
        return std::nullopt;
      }
      // Continuing behind the semicolon decodes once only: &amp;lt; gives &lt; and not a bracket.
      i = semicolon;
    }
  } else {
    text = formatted;
  }
  // U+2060 takes three bytes in UTF-8. Removal comes after decoding, so one written as &#8288;
  // goes too.
  for (std::size_t at; (at = text.find("\u2060")) != std::string::npos;) text.erase(at, 3);
  return text;
}

}  // namespace quorvex::testing
