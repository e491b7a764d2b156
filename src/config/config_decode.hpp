// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "config/config_record.hpp"

namespace quorvex {

// Where in the file a key or value is (1-based; 0 when the problem has no place).
struct ConfigPlace {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

struct PlacedConfigProblem {
  bool isError = true;
  std::string key;          // "settings.fps"; empty for a syntax error
  std::string message;      // without key or place: "expected a floating-point number, got text"
  ConfigPlace place;
  std::string loadMessage;  // an error as loading reports it (below); empty for a warning
};

// Everything one reading of the file found: the record of the values that decoded (none after a
// syntax error); every error (syntax, obsolete keys, values of the wrong type) and warning (keys
// and tables the schema does not name, which are ignored), in that order; and where each decoded
// key is.
struct ConfigReading {
  std::optional<Config> config;
  std::vector<PlacedConfigProblem> problems;
  std::map<std::string, ConfigPlace> places;
};
ConfigReading readConfigText(std::string_view bytes);

// Rejects the keys of the older schema, each with the rename that fixes it. A TOML syntax error
// is reported here too: "<reader's description> (line L, column C)".
Status validateConfigCompatibility(std::string_view bytes);

// The compatibility check followed by decoding into the record, from one parse; the first error
// fails it. Keys the schema does not name are ignored; a value of the wrong type names its key
// and where it is, e.g. "settings.fps: expected a floating-point number, got text (line 2, column 7)".
Result<Config> decodeConfigText(std::string_view bytes);

}  // namespace quorvex
