// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvex {

// Whether some value of a TOML document sits more than `limit` levels below the root, judged on
// the text alone so that no parser ever recurses into a hostile file: each part of a table
// header or dotted key is a level, an array of tables one more, and every array and inline
// table one level for what it holds. Text that is not valid TOML is measured as far as it goes
// and left to the parser to reject. Linear in the text; its memory grows with the depth only,
// which the scan stops following past the limit.
bool tomlNestsDeeperThan(std::string_view text, std::size_t limit);

}  // namespace quorvex
