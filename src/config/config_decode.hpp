// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "config/config_record.hpp"

namespace quorvex {

// Rejects the keys of the older schema, each with the rename that fixes it. A TOML syntax error
// is reported here too: "<reader's description> (line L, column C)".
Status validateConfigCompatibility(std::string_view bytes);

// The compatibility check followed by decoding into the record, from one parse. Keys the schema
// does not name are ignored; a value of the wrong type names its key and where it is, e.g.
// "settings.fps: expected a floating-point number, got text (line 2, column 7)".
Result<Config> decodeConfigText(std::string_view bytes);

}  // namespace quorvex
