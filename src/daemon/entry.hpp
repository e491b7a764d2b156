// SPDX-License-Identifier: MIT
#pragma once

namespace quorvex {

// The program's entry: parses options and environment and returns the exit status.
int runEntry(int argc, char** argv);

}  // namespace quorvex
