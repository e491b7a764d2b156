// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvex {

// quorvexctl's entry: sends one request to the running daemon and shows its answer. Exit status
// 0 when the daemon did it, 1 when it refused or no daemon answers, 2 for a mistaken command line.
int runControlEntry(int argc, char** argv);

// The help text.
std::string controlUsage();

}  // namespace quorvex
