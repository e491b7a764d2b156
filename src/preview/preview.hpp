// SPDX-License-Identifier: MIT
#pragma once

#include "common/error.hpp"

namespace quorvex {

// The full-screen terminal preview of every preset, drawn on `outputFd` (standard output) at
// `fps`, reading keys from standard input; returns when the user quits. Both must be terminals.
Status runPreview(int outputFd, double fps);

}  // namespace quorvex
