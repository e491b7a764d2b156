// SPDX-License-Identifier: MIT
#include "daemon/options.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "daemon/number_parsing.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

using OptionField = std::variant<bool EntryOptions::*, std::string EntryOptions::*, double EntryOptions::*>;

// The alternative held by field decides how parseOptions reads the value and how optionUsage
// prints the type, so a new option of an existing type needs only a member in EntryOptions and a
// row in kOptions.
struct OptionDefinition {
  std::string_view name;
  std::string_view help;
  OptionField field;
};

// The array size is spelled out and must grow with each added row. The order here does not matter
// to the help text, which sorts by name.
const std::array<OptionDefinition, 10> kOptions{{
    {"replace", "replace an existing tab title daemon", &EntryOptions::replace},
    {"preset", "animation preset (default: configured rotation)", &EntryOptions::preset},
    {"fps", "animation frames per second", &EntryOptions::fps},
    {"config", "TOML config path", &EntryOptions::config},
    {"init-config", "write an example config if it does not exist", &EntryOptions::initConfig},
    {"list-presets", "list animation presets", &EntryOptions::listPresets},
    {"preview", "preview all animations in the terminal", &EntryOptions::preview},
    {"socket", "sway IPC socket", &EntryOptions::socket},
    {"version", "print the version and exit", &EntryOptions::version},
    {"check-config", "check the config (and --fps) and exit: 0 when usable, 2 on errors", &EntryOptions::checkConfig},
}};

// Matches the whole name exactly, with no abbreviations and no case folding. The result points
// into kOptions and stays valid for the whole run.
const OptionDefinition* findOption(std::string_view name) {
  for (const OptionDefinition& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Accepts just these spellings, so "yes" or "tRUE" gives an empty result, which parseOptions
// reports as a parse error.
std::optional<bool> parseBoolean(std::string_view text) {
  for (const std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (const std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// An unset variable and an empty one both come back as "", so callers need to test only for
// emptiness.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The values are left default-constructed, so options read before the mistake do not reach the
// caller.
ParsedOptions invalid(std::string complaint) { return {OptionsOutcome::invalid, {}, std::move(complaint)}; }

}  // namespace

std::string defaultConfigPath(std::string_view xdgConfigHome, std::string_view home) {
  if (!xdgConfigHome.empty()) return joinPath({xdgConfigHome, "quorvex", "config.toml"});
  if (!home.empty()) return joinPath({home, ".config", "quorvex", "config.toml"});
  return {};
}

// The result is meant to be passed to parseOptions as its starting values, so that the command
// line overrides the environment. Fields with no variable, such as fps, keep their initial values.
EntryOptions optionDefaultsFromEnvironment() {
  EntryOptions defaults;
  defaults.preset = environmentValue("MORROWICK_ANIMATION");
  defaults.config = environmentValue("QUORVEX_CONFIG");
  // The standard locations are consulted only when no explicit path was given.
  if (defaults.config.empty()) {
    defaults.config = defaultConfigPath(environmentValue("XDG_CONFIG_HOME"), environmentValue("HOME"));
  }
  defaults.socket = environmentValue("SWAYSOCK");
  return defaults;
}

ParsedOptions parseOptions(std::span<const std::string_view> arguments, EntryOptions defaults) {
  ParsedOptions parsed{OptionsOutcome::parsed, std::move(defaults), {}};
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view argument = arguments[next];
    // quorvex takes no words, so one is a mistake (`quorvex comet` for `--preset comet`), never
    // something to pass over in silence.
    if (argument.size() < 2 || argument[0] != '-') {
      return invalid(fmt::format("unexpected argument: {}", quoteForMessage(argument)));
    }
    const std::size_t dashes = argument[1] == '-' ? 2 : 1;
    if (argument == "--") {
      // A trailing "--" with nothing after it is accepted and ends the parsing.
      if (next + 1 == arguments.size()) break;
      return invalid(fmt::format("unexpected argument: {}", quoteForMessage(arguments[next + 1])));
    }
    std::string_view name = argument.substr(dashes);
    // Refuses what is left of "--", "---x" or "--=x" style arguments once the dashes are gone,
    // since no option name could be found there.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return invalid(fmt::format("bad option syntax: {}", textForMessage(argument)));
    }
    // Step past the option now, so that next already points at a possible separate value.
    ++next;
    std::optional<std::string_view> value;
    // Splits at the first equals sign only: "--config=a=b" gives the name "config" and the value
    // "a=b". The optional keeps "--preset=", an empty value, apart from "--preset", which has none
    // yet.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // The option as typed, for complaints; it is outside text like any other.
    const std::string spelled = textForMessage(fmt::format("{}{}", argument.substr(0, dashes), name));
    const OptionDefinition* option = findOption(name);
    if (option == nullptr) {
      // Checked after the table lookup and after the split, so "--help=x" asks for help too.
      // Parsing stops here, and later arguments are not examined.
      if (name == "help" || name == "h") return {OptionsOutcome::helpRequested, {}, {}};
      return invalid(fmt::format("option provided but not defined: {}", spelled));
    }
    if (const auto* flag = std::get_if<bool EntryOptions::*>(&option->field)) {
      // A flag never takes the following argument: in "--replace false" the word "false" is left
      // for the next round, which rejects it as unexpected.
      if (!value) {
        parsed.values.*(*flag) = true;
        continue;
      }
      const std::optional<bool> truth = parseBoolean(*value);
      if (!truth) {
        return invalid(fmt::format("invalid boolean value {} for {}: parse error", quoteForMessage(*value), spelled));
      }
      parsed.values.*(*flag) = *truth;
      continue;
    }
    if (!value) {
      if (next == arguments.size()) return invalid(fmt::format("option needs an argument: {}", spelled));
      // Takes the next argument whatever it looks like and steps over it, so "--config --fps" sets
      // config to "--fps".
      value = arguments[next++];
    }
    if (const auto* text = std::get_if<std::string EntryOptions::*>(&option->field)) {
      parsed.values.*(*text) = std::string(*value);
      continue;
    }
    const auto number = parseFloat64(*value);
    if (!number) {
      return invalid(fmt::format("invalid value {} for option {}: {}", quoteForMessage(*value), spelled,
                                 number.error().message()));
    }
    // Flags and strings have already continued the loop, so the field must hold the double
    // alternative and std::get cannot throw.
    parsed.values.*std::get<double EntryOptions::*>(option->field) = *number;
  }
  return parsed;
}

std::string optionUsage(const EntryOptions& defaults) {
  // Sorts pointers, because the table itself is constant.
  std::vector<const OptionDefinition*> sorted;
  for (const OptionDefinition& option : kOptions) sorted.push_back(&option);
  std::ranges::sort(sorted, {}, &OptionDefinition::name);

  std::string usage = "Usage of quorvex:\n";
  for (const OptionDefinition* option : sorted) {
    std::visit(
        [&](auto field) {
          using Value = std::remove_cvref_t<decltype(defaults.*field)>;
          const Value& fallback = defaults.*field;
          std::string_view typeName;
          std::string shownDefault;
          if constexpr (std::is_same_v<Value, std::string>) {
            typeName = " string";
            if (!fallback.empty()) shownDefault = fmt::format(" (default {})", quoteForMessage(fallback));
          } else if constexpr (std::is_same_v<Value, double>) {
            typeName = " float";
            if (fallback != 0) shownDefault = fmt::format(" (default {})", fallback);
          } else {
            if (fallback) shownDefault = " (default true)";
          }
          // With a default of 30, fps prints as "--fps float" and, on the next line, its help
          // followed by "(default 30)". Flags show no type name.
          usage += fmt::format("  --{}{}\n    \t{}{}\n", option->name, typeName, option->help, shownDefault);
        },
        option->field);
  }
  return usage;
}

}  // namespace quorvex
