// SPDX-License-Identifier: MIT
#include "daemon/entry.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_presets.hpp"
#include "common/system_calls.hpp"
#include "config/config_file.hpp"
#include "config/validation.hpp"
#include "daemon/instance_lock.hpp"
#include "daemon/main_loop.hpp"
#include "daemon/number_parsing.hpp"
#include "daemon/options.hpp"
#include "daemon/preset_listing.hpp"
#include "engine/registry.hpp"
#include "preview/preview.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

template <class... Args>
void complain(fmt::format_string<Args...> format, Args&&... args) {
  // Standard output may hold part of a listing; keep the two streams in the order written.
  std::fflush(stdout);
  printErrorLine(fmt::format(format, std::forward<Args>(args)...));
}

// A value that does not parse is ignored without a word: the configured rate stays.
void settleFrameRate(double fpsOption) {
  if (fpsOption > 0) {
    settings.fps = fpsOption;
    return;
  }
  const char* fromEnvironment = std::getenv("MORROWICK_FPS");
  if (fromEnvironment == nullptr || *fromEnvironment == '\0') return;
  if (const auto parsed = parseFloat64(fromEnvironment)) settings.fps = *parsed;
}

int runDaemon(const EntryOptions& options) {
  if (options.socket.empty()) {
    complain("SWAYSOCK is not set; pass --socket or start from Sway\n");
    return kExitUsage;
  }
  auto lockFile = runtimeFile();
  if (!lockFile) {
    complain("Unable to prepare instance lock: {}\n", lockFile.error().message());
    return kExitFailure;
  }
  auto lock = acquireInstanceLock(*lockFile, options.replace);
  if (!lock) {
    if (lock.error().is(ErrorKind::alreadyRunning)) return 0;
    complain("Unable to acquire instance lock: {}\n", lock.error().message());
    return kExitFailure;
  }
  int status = runLoopWithFPS(options.socket, settings.fps);
  if (auto released = (*lock)->Close(); !released) {
    complain("Unable to release instance lock: {}\n", released.error().message());
    if (status == 0) status = kExitFailure;
  }
  return status;
}

}  // namespace

int runEntry(int argc, char** argv) {
  // A closed standard error or a Sway socket that died mid-write must give EPIPE, not end the
  // process before it has put the titles back. The recorder child gets the default back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  registerBuiltinPresets();

  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  const EntryOptions defaults = optionDefaultsFromEnvironment();
  const ParsedOptions parsed = parseOptions(arguments, defaults);
  if (parsed.outcome == OptionsOutcome::helpRequested) {
    complain("{}", optionUsage(defaults));
    return 0;
  }
  if (parsed.outcome == OptionsOutcome::invalid) {
    complain("{}\n{}", parsed.complaint, optionUsage(defaults));
    return kExitUsage;
  }
  const EntryOptions& options = parsed.values;

  if (options.version) {
    fmt::print(stdout, "quorvex {}\n", QUORVEX_VERSION);
    return 0;
  }

  if (options.initConfig) {
    if (auto created = initConfig(options.config); !created) {
      complain("Unable to initialize config {}: {}\n", options.config, created.error().message());
      return kExitFailure;
    }
    fmt::print(stdout, "Created {}\n", options.config);
    return 0;
  }

  if (auto loaded = loadConfig(options.config); !loaded) {
    complain("Unable to load config {}: {}\n", options.config, loaded.error().message());
    return kExitUsage;
  }
  settleFrameRate(options.fps);

  if (options.listPresets) {
    listPresets();
    return 0;
  }

  if (options.preview) {
    if (auto valid = validateRuntimeSettings(); !valid) {
      complain("{}\n", valid.error().message());
      return kExitUsage;
    }
    if (auto shown = runPreview(STDOUT_FILENO, settings.fps); !shown) {
      complain("Unable to preview animations: {}\n", shown.error().message());
      return kExitUsage;
    }
    return 0;
  }

  if (!options.preset.empty() && !presetRegistry.contains(options.preset)) {
    complain("Unknown animation preset: {}\nAvailable:\n", options.preset);
    listPresets();
    return kExitUsage;
  }
  selectedPreset = options.preset;

  if (auto valid = validateRuntimeSettings(); !valid) {
    complain("{}\n", valid.error().message());
    return kExitUsage;
  }
  return runDaemon(options);
}

}  // namespace quorvex
