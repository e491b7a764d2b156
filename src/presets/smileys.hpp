// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>

namespace quorvex {

// The 85 faces smileys picks from by number, each a sequence of code points.
std::span<const std::u32string_view> smileysFaces();

}  // namespace quorvex
