// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "common/error.hpp"

namespace quorvex {

// A 64-bit float as --fps and MORROWICK_FPS accept it: an optional sign, decimal digits with an
// optional fraction and exponent, or a 0x hex mantissa with a mandatory p exponent; "_" only
// between digits (or after the 0x); "inf", "infinity" (either signed) and "nan" in any case. No
// white space anywhere. Errors: "parse error", or "value out of range" for a finite text that
// overflows (underflow rounds toward zero and is accepted).
Result<double> parseFloat64(std::string_view text);

}  // namespace quorvex
