// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvex {

// The command line, with defaults worked out from the environment before parsing.
struct EntryOptions {
  bool replace = false;
  std::string preset;
  double fps = 0;
  std::string config;
  bool initConfig = false;
  bool listPresets = false;
  bool preview = false;
  std::string socket;
  bool version = false;
  bool checkConfig = false;
};

enum class OptionsOutcome {
  parsed,         // run with `values`
  helpRequested,  // -h, -help or --help: print the usage, exit 0
  invalid,        // print `complaint` and the usage, exit 2
};

struct ParsedOptions {
  OptionsOutcome outcome = OptionsOutcome::parsed;
  EntryOptions values;
  std::string complaint;
};

// "<dir>/quorvex/config.toml" under a non-empty XDG_CONFIG_HOME, else under "<home>/.config",
// cleaned lexically; "" when both are empty (no configuration file).
std::string defaultConfigPath(std::string_view xdgConfigHome, std::string_view home);

// Defaults from MORROWICK_ANIMATION, QUORVEX_CONFIG, XDG_CONFIG_HOME, HOME and SWAYSOCK.
EntryOptions optionDefaultsFromEnvironment();

// Parses the arguments after the program name. One or two dashes; "-name=value" or "-name value"
// (a value may start with a dash); booleans take a value only as "=value"; the last repetition
// wins. An argument that is not an option (a lone "-", anything after "--") is invalid.
ParsedOptions parseOptions(std::span<const std::string_view> arguments, EntryOptions defaults);

// The help text: every option sorted by name with its help and any non-zero default.
std::string optionUsage(const EntryOptions& defaults);

}  // namespace quorvex
