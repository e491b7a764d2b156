// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvex {

// Finds a program the way the process launcher would: a name with a slash is checked as it is;
// any other name is searched in the absolute directories of PATH (relative entries, such as an
// empty one, are skipped so that the working directory never supplies a program). The result
// must be an executable regular file.
Result<std::string> lookUpExecutable(std::string_view name);

}  // namespace quorvex
