// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "common/error.hpp"

namespace quorvex {

// Reads a file to its end. Files under /proc report a size of 0, so the size is never trusted.
Result<std::string> readWholeFile(const std::string& path);

}  // namespace quorvex
