// SPDX-License-Identifier: MIT
// Title formats read through a model of Sway 1.7's own command parser, format expansion and text
// drawing: what the user sees must be exactly the text that was composed.

#include "titles/title_format_command.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/sway_command_model.hpp"

namespace quorvex {
namespace {

using testing::modelDrawnText;
using testing::modelExecuteCommand;
using testing::modelExpandTitleFormat;

// The variables of a user's config; "$t" shares its start with "$term" and "$title-ish" texts.
const testing::SwayVariables kVariables{{"$term", "foot"}, {"$mod", "Mod4"}, {"$t", "EXPANDED"}};

constexpr std::string_view kOwnTitle = "OWN";

// The text Sway draws on the tab when `command` sets the format of a window titled kOwnTitle,
// or a description of why it would not.
std::string drawnBySway(const std::string& command, bool pangoMarkup, std::int64_t id = 42,
                        testing::SwayTitleParser parser = testing::SwayTitleParser::sway1_7) {
  const auto commands = modelExecuteCommand(command, kVariables);
  if (commands.size() != 1) return fmt::format("<{} commands>", commands.size());
  const auto& only = commands.front();
  if (only.criteria != fmt::format("[con_id={}]", id)) return fmt::format("<criteria {}>", only.criteria);
  if (only.argv.size() != 2 || only.argv[0] != "title_format") return fmt::format("<{} args>", only.argv.size());
  const auto drawn =
      modelDrawnText(modelExpandTitleFormat(only.argv[1], kOwnTitle, "foot", pangoMarkup, parser), pangoMarkup);
  return drawn ? *drawn : "<markup refused>";
}

struct HostileTitle {
  const char* what;
  std::string text;
};

const HostileTitle kHostileTitles[] = {
    {"plain", "\u25C6 foot: hello"},
    {"both quote kinds", R"(say "hi" and 'bye' it's)"},
    {"backslash before quotes", R"(a\"b\'c\\"d\\'e)"},
    {"backslash at the end", "ends in \\"},
    {"backslashes at the end", "ends in \\\\\\"},
    {"only backslashes", "\\\\\\"},
    {"backslash before separators", "a\\;b\\,c\\;\\'x\\\"\\\\;"},
    {"the measured one", R"(say "hi" \ 100%)"},
    {"a config variable", "$term and $mod and ${term} and $t"},
    {"dollars of every kind", "$$ $$$ \\$term \\\\$term \\\\\\$term $ \\$ $\\$"},
    {"a dollar after one backslash at the start", "\\$term"},
    {"placeholders", "%title %app_id %class %instance %shell %%title %titl %"},
    {"placeholders of newer Sways", "vim %sandbox_app_id.txt %sandbox_engine%sandbox_instance_id %_x %Z9 %"},
    {"separators", "a; exec touch /tmp/x, kill; [con_id=1] kill"},
    {"a criteria and a closing bracket", "[con_id=1] ] [ title_format x"},
    {"markup", "Tom & Jerry <b>bold</b> &amp; &#37; <span foreground='red'>x</span>"},
    {"emoji, combining marks, right to left",
     "\U0001F600 e\u0301 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"},
    {"blanks and tabs at both ends", "  \tpadded\t  "},
    {"quote marks only", "'\"'\"\"''"},
    {"a word joiner of its own", "a\u2060b"},
};

// Sway draws a tab as a box, so a title shows it as a space.
std::string withTabsAsSpaces(std::string text) {
  std::ranges::replace(text, '\t', ' ');
  return text;
}

TEST(TitleFormatQuoting, HostileTitlesDrawExactlyInBothModes) {
  for (const auto parser : testing::kEverySwayTitleParser) {
    for (const bool pangoMarkup : {false, true}) {
      for (const auto& title : kHostileTitles) {
        const std::string command = titleFormatCommand(42, title.text, pangoMarkup);
        const std::string expected = title.text == "a\u2060b" ? "ab" : withTabsAsSpaces(title.text);
        EXPECT_EQ(drawnBySway(command, pangoMarkup, 42, parser), expected)
            << title.what << (pangoMarkup ? " (markup, " : " (plain, ") << parserName(parser)
            << ")\n  command: " << command;
      }
    }
  }
}

TEST(TitleFormatQuoting, BadInputIsDrawnSafely) {
  const std::string longTitle = [] {
    std::string text;
    while (text.size() < 10'000) text += "x'\"\\$%title;,";
    return text.substr(0, 10'000);
  }();
  struct Case {
    const char* what;
    std::string text;
    std::string drawn;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"10,000 characters of syntax", longTitle, longTitle},
      {"invalid UTF-8 drawn as replacement characters", "a\xff\xc3(b\xe2\x82", "a\uFFFD\uFFFD(b\uFFFD\uFFFD"},
      {"only control characters", std::string("\x01\x02\n\r\x1b\x7f", 6), ""},
      {"control characters around a separator", std::string("a\n;\rb", 5), "a;b"},
  };
  for (const bool pangoMarkup : {false, true}) {
    for (const auto& c : cases) {
      EXPECT_EQ(drawnBySway(titleFormatCommand(7, c.text, pangoMarkup), pangoMarkup, 7), c.drawn)
          << c.what << (pangoMarkup ? " (markup)" : " (plain)");
    }
  }
}

// Every arrangement of the characters Sway's parsers care about, not only the ones in the table.
TEST(TitleFormatQuoting, RandomSyntaxSoupDrawsExactly) {
  const std::string_view alphabet[] = {"'", "\"",   "\\",    "$",    "%", ";",      ",",  " ", "[",
                                       "]", "t",    "title", "term", "&", "<",      "\u00E9", "\t", "a",
                                       "_", "sandbox_app_id", "Z"};
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<int> length(0, 14);
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    const bool pangoMarkup = round % 2 == 1;
    // The one text that a literal cannot be: it is the reset, sent as Sway's placeholder.
    if (text == "%title") continue;
    const std::string command = titleFormatCommand(9, text, pangoMarkup);
    for (const auto parser : testing::kEverySwayTitleParser) {
      ASSERT_EQ(drawnBySway(command, pangoMarkup, 9, parser), withTabsAsSpaces(text))
          << (pangoMarkup ? "(markup, " : "(plain, ") << parserName(parser) << ") command: " << command;
    }
  }
}

// Several commands share one RUN_COMMAND, joined by ";": each must still be read alone, with its
// own target and exactly its own text.
TEST(TitleFormatQuoting, CommandsJoinedInOneRequestStayApart) {
  const auto readBack = [](const std::vector<std::string>& texts, bool pangoMarkup) {
    std::string payload;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) payload += ';';
      payload += joinableCommand(titleFormatCommand(static_cast<std::int64_t>(100 + i), texts[i], pangoMarkup));
    }
    std::vector<std::string> drawn;
    for (const auto& command : modelExecuteCommand(payload, kVariables)) {
      const bool oneFormat = command.argv.size() == 2 && command.argv[0] == "title_format";
      const std::string text =
          oneFormat
              ? modelDrawnText(modelExpandTitleFormat(command.argv[1], kOwnTitle, "foot", pangoMarkup), pangoMarkup)
                    .value_or("<markup refused>")
              : "<not one title_format>";
      drawn.push_back(command.criteria + text);
    }
    return drawn;
  };
  const auto expected = [](const std::vector<std::string>& texts) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      shown.push_back(fmt::format("[con_id={}]{}", 100 + i, texts[i] == "a\u2060b" ? "ab" : withTabsAsSpaces(texts[i])));
    }
    return shown;
  };
  std::vector<std::string> table;
  for (const auto& title : kHostileTitles) table.push_back(title.text);
  for (const bool pangoMarkup : {false, true}) {
    EXPECT_EQ(readBack(table, pangoMarkup), expected(table)) << (pangoMarkup ? "(markup)" : "(plain)");
  }

  const std::string_view alphabet[] = {"'", "\"", "\\", "$", "%", ";", ",", " ", "t", "title", "a"};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int round = 0; round < 5'000; ++round) {
    std::vector<std::string> texts(3);
    for (auto& text : texts) {
      for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
      if (text == "%title") text = "%titl";  // a literal cannot be the reset, sent as Sway's placeholder
    }
    ASSERT_EQ(readBack(texts, false), expected(texts));
  }

  // Without the separator a trailing backslash escapes the ";", and the next command is lost.
  const std::string joined = titleFormatCommand(1, "ends in \\", false) + ";" + titleFormatCommand(2, "x", false);
  EXPECT_EQ(modelExecuteCommand(joined, kVariables).size(), 1u);
}

TEST(TitleFormatQuoting, ArgumentReadsBackAsOneUnexpandedWord) {
  // quoteSwayString alone: what Sway's handler receives, before any format expansion.
  struct Case {
    std::string text;
    std::string received;
  };
  const Case cases[] = {
      {"", ""},
      {"x", "x"},
      {"\\", "\\"},
      {"'", "'"},
      {"\"", "\""},
      {"$term", "$term"},
      {"\\$t", "\\$t"},
      {"a b\tc", "a b\tc"},
      {"a\\\\\"b", "a\\\\\"b"},
      {"%title", "%title"},
      // One backslash right before a quote mark or separator gets a word joiner after it.
      {"a\\\"b\\;", "a\\\u2060\"b\\\u2060;"},
  };
  for (const auto& c : cases) {
    const auto commands =
        modelExecuteCommand(fmt::format("[con_id=1] title_format {}", quoteSwayString(c.text)), kVariables);
    ASSERT_EQ(commands.size(), 1u) << c.text;
    ASSERT_EQ(commands[0].argv.size(), 2u) << c.text;
    EXPECT_EQ(commands[0].argv[1], c.received) << quoteSwayString(c.text);
  }
}

TEST(TitleFormatQuoting, ResetIsSwaysOwnPlaceholderUnchanged) {
  for (const bool pangoMarkup : {false, true}) {
    const std::string reset = titleFormatCommand(5, "%title", pangoMarkup);
    EXPECT_EQ(reset, "[con_id=5] title_format \"%title\"");
    EXPECT_EQ(drawnBySway(reset, pangoMarkup, 5), kOwnTitle);
  }
}

// What a window's title bar shows after a run of formats. Up to Sway 1.9 a format that expands
// to nothing clears the bar (sway/desktop/render.c drops the old texture first); from 1.10 it
// leaves the old text node in place (container_update_title_bar returns early without a
// formatted title).
std::string titleBarAfter(const std::vector<std::string>& payloads, std::string_view ownTitle, bool keepsOldOnEmpty,
                          bool pangoMarkup) {
  std::string shown;
  for (const std::string& payload : payloads) {
    for (const auto& command : modelExecuteCommand(payload, kVariables)) {
      if (command.argv.size() != 2 || command.argv[0] != "title_format") return "<not a title_format>";
      const std::string formatted = modelExpandTitleFormat(command.argv[1], ownTitle, "foot", pangoMarkup);
      if (formatted.empty() && keepsOldOnEmpty) continue;
      shown = modelDrawnText(formatted, pangoMarkup).value_or("<markup refused>");
    }
  }
  return shown;
}

TEST(TitleFormatQuoting, AResetLeavesNothingOfTheArtOnEverySway) {
  const std::string art = titleFormatCommand(5, "\u25C6 foot: vim \u2582\u2583\u2585", false);
  const auto payload = [](const std::vector<std::string>& commands) {
    std::string joined;
    for (const std::string& command : commands) joined += (joined.empty() ? "" : ";") + command;
    return joined;
  };
  for (const bool keepsOldOnEmpty : {false, true}) {
    for (const bool pangoMarkup : {false, true}) {
      for (const std::string_view ownTitle : {"vim", ""}) {
        SCOPED_TRACE(fmt::format("{} {} title \"{}\"", keepsOldOnEmpty ? "1.10+" : "1.7", pangoMarkup, ownTitle));
        const auto reset = titleResetCommands(5, keepsOldOnEmpty && ownTitle.empty());
        EXPECT_EQ(titleBarAfter({art, payload(reset)}, ownTitle, keepsOldOnEmpty, pangoMarkup), ownTitle);
      }
    }
  }
  // "%title" alone leaves the art drawn on 1.10 for a window without a title.
  EXPECT_EQ(titleResetCommands(5, false), std::vector<std::string>{"[con_id=5] title_format \"%title\""});
  EXPECT_NE(titleBarAfter({art, payload(titleResetCommands(5, false))}, "", true, false), "");
}

TEST(TitleFormatQuoting, PlaceholderPartsExpandAndLiteralsDoNot) {
  struct Case {
    const char* what;
    std::vector<TitleFormatPart> parts;
    std::string drawn;
  };
  const Case cases[] = {
      {"prefix, own title, art",
       {"\u25C6 foot %title $term: ", kWindowTitle, " \u2581\u2582"},
       "\u25C6 foot %title $term: OWN \u2581\u2582"},
      {"a % ending the prefix stays a %", {"100%", kWindowTitle}, "100%OWN"},
      {"literals that meet make no placeholder", {"%", "title", kWindowTitle, "%", "app_id"}, "%titleOWN%app_id"},
      {"only the placeholder", {kWindowTitle}, "OWN"},
  };
  for (const bool pangoMarkup : {false, true}) {
    for (const auto& c : cases) {
      const std::string command = titleFormatCommand(3, c.parts, pangoMarkup);
      EXPECT_EQ(drawnBySway(command, pangoMarkup, 3), c.drawn) << c.what << "\n  command: " << command;
    }
  }
}

TEST(TitleFormatQuoting, ModelCatchesTheOldDoubleQuotedForm) {
  // The old quoting: right for the parser, wrong for the eye. The model must see that.
  const std::string old = "[con_id=1] title_format \"say \\\"hi\\\" \\\\ 100%\"";
  EXPECT_EQ(drawnBySway(old, false, 1), R"(say \"hi\" \\ 100%)");
  // Sway's splitter remembers a backslash across neighbouring quote marks and separators; a
  // quoting that ignores this lets a title start a command of its own.
  const auto split = modelExecuteCommand(R"([con_id=1] title_format "\'"';x'"'"';exec foo')", kVariables);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1].argv.front(), "exec");
}

}  // namespace
}  // namespace quorvex
