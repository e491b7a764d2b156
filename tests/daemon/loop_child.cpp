// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdlib>

#include "catalog/builtin_presets.hpp"
#include "child_modes.hpp"
#include "daemon/main_loop.hpp"
#include "engine/registry.hpp"

namespace quorvex::testing {
namespace {

// Runs the daemon's loop at 25 frames per second in a child process when the environment names a
// socket, and leaves with the loop's status, so the code after the call runs in the parent alone.
constexpr const char* kSocketVariable = "QUORVEX_TEST_LOOP_SOCKET";
constexpr const char* kPresetVariable = "QUORVEX_TEST_LOOP_PRESET";

}  // namespace

void runLoopChildIfAsked() {
  if (const char* socket = std::getenv(kSocketVariable)) {
    registerBuiltinPresets();
    const char* preset = std::getenv(kPresetVariable);
    // getenv gives null for an unset variable, which must not be turned into a string.
    selectedPreset = preset == nullptr ? "" : preset;
    _exit(runLoopWithFPS(socket, 25));
  }
}

std::map<std::string, std::string> loopChildEnvironment(const std::string& socket, const std::string& preset) {
  return {{kSocketVariable, socket}, {kPresetVariable, preset}};
}

}  // namespace quorvex::testing
