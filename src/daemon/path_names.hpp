#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// The shortest lexically equivalent path: repeated separators, "." elements and "name/.."
// pairs removed; "" becomes ".". Links are not consulted.
std::string cleanPath(std::string_view path);
// The parts joined with one separator and cleaned; empty parts are skipped.
std::string joinPath(std::string_view first, std::string_view second);

}  // namespace quorvex
