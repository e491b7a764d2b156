// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// The candidates a mistyped name most likely meant, for "did you mean" hints: those at the
// smallest edit distance (insertions, deletions, substitutions and swaps of neighbouring
// characters, counted in bytes), if that distance is at most 1 for names of up to four bytes and
// at most 2 for longer ones. At most `limit` of them, in the candidates' order; none for an exact
// match, when nothing is close, for a name longer than 64 bytes or among more than 1024 names.
std::vector<std::string> closestNames(std::string_view name, std::span<const std::string> candidates,
                                      std::size_t limit = 3);

// `"a"`, `"a" or "b"`, `"a", "b" or "c"`: the hint's list, each name quoted for a message.
std::string alternativesText(std::span<const std::string> names);

}  // namespace quorvex
