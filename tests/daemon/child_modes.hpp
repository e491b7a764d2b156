// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>

#include "support/child_process.hpp"

namespace quorvex::testing {

// This test program re-run with one of the environments below becomes a child of that mode
// instead of running tests; main() asks each mode first.
void runLockHolderIfAsked();
void runLoopChildIfAsked();

// The lock path that makes a lock holder ask runtimeFile() for its location, as the daemon does.
inline constexpr const char* kRuntimeLocation = "runtime";

// The environment that starts this test program in lock-holder mode: it takes the instance lock
// at `lockPath` (or at kRuntimeLocation), prints "locked" and holds it until SIGTERM; a busy lock without replacement
// ends it quietly with status 0, any other failure prints the error and exits 1.
// `slowExit`: after SIGTERM the holder waits 500 ms before it lets go, as a daemon resetting many
// titles does, so that two replacements started together both meet it.
std::map<std::string, std::string> lockHolderEnvironment(const std::string& lockPath, bool replace,
                                                         bool ignoreTerm = false, bool slowExit = false);

// The environment that starts this test program as the daemon's main loop against `socket`
// (runLoopWithFPS at 25 frames per second, the plain "aurora" preset unless `preset` is given);
// it exits with the loop's status.
std::map<std::string, std::string> loopChildEnvironment(const std::string& socket,
                                                        const std::string& preset = "aurora");

}  // namespace quorvex::testing
