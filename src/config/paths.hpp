// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvex {

// The shortest lexically equivalent path: one slash between parts, no "." parts, ".." removed
// with the part before it, none above the root; "" becomes ".". Symbolic links are not consulted.
std::string cleanPath(std::string_view path);

// The non-empty parts joined by one slash and cleaned; "" when every part is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);

// Everything before the last slash, cleaned: "a/b" gives "a", "a" gives ".", "/a" gives "/".
std::string parentDirectory(std::string_view path);

}  // namespace quorvex
