// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quorvex {

// An output as GET_OUTPUTS describes it, reduced to whether anything on it can be seen.
struct OutputPower {
  std::string Name;
  // Switched on: "power" from Sway 1.8, "dpms" before; an output that says neither is on.
  bool On = true;
};

// Decodes a GET_OUTPUTS reply (the decoder's error; callers add "decode Sway outputs: ").
Result<std::vector<OutputPower>> DecodeOutputs(std::string_view json);

}  // namespace quorvex
