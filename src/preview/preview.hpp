#pragma once

#include "common/error.hpp"

namespace quorvex {

// The full-screen terminal preview of every preset, drawn on `outputFd` (standard output) at
// `fps`; returns when the user quits.
Status runPreview(int outputFd, double fps);

}  // namespace quorvex
