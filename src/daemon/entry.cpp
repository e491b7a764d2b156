// SPDX-License-Identifier: MIT
#include "daemon/entry.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_presets.hpp"
#include "common/system_calls.hpp"
#include "config/config_file.hpp"
#include "config/config_problem.hpp"
#include "config/configured_state.hpp"
#include "config/validation.hpp"
#include "daemon/control_protocol.hpp"
#include "daemon/control_socket.hpp"
#include "daemon/instance_lock.hpp"
#include "daemon/main_loop.hpp"
#include "daemon/number_parsing.hpp"
#include "daemon/options.hpp"
#include "daemon/preset_listing.hpp"
#include "daemon/steering.hpp"
#include "engine/registry.hpp"
#include "ipc/client.hpp"
#include "ipc/context.hpp"
#include "preview/preview.hpp"
#include "settings/settings.hpp"
#include "text/closest_names.hpp"
#include "text/unicode_text.hpp"
#include "titles/title_format_command.hpp"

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
    recordSettingOrigin("settings.fps", "--fps");
    return;
  }
  const char* fromEnvironment = std::getenv("MORROWICK_FPS");
  if (fromEnvironment == nullptr || *fromEnvironment == '\0') return;
  if (const auto parsed = parseFloat64(fromEnvironment)) {
    settings.fps = *parsed;
    recordSettingOrigin("settings.fps", "MORROWICK_FPS");
  }
}

// A file of thousands of unknown keys must not flood Sway's log at every start; --check-config
// lists them all.
constexpr std::size_t kMostProblemsAtStart = 20;

void printProblems(const std::vector<ConfigProblem>& problems, std::size_t most = SIZE_MAX) {
  for (std::size_t i = 0; i < problems.size() && i < most; ++i) complain("{}\n", describeProblem(problems[i]));
  if (problems.size() > most) {
    complain("... and {} more (quorvex --check-config lists them all)\n", problems.size() - most);
  }
}

// --check-config: everything the daemon would find wrong with what it reads, then a summary.
int checkConfig(const EntryOptions& options, std::vector<ConfigProblem> problems) {
  std::vector<ConfigProblem> invalid = runtimeSettingProblems();
  problems.insert(problems.end(), invalid.begin(), invalid.end());
  printProblems(problems);
  const auto errors = static_cast<std::size_t>(std::ranges::count_if(problems, &ConfigProblem::isError));
  const std::size_t warnings = problems.size() - errors;
  std::string checked = options.config.empty() ? std::string("built-in defaults") : textForMessage(options.config);
  if (!options.config.empty() && ::access(options.config.c_str(), F_OK) != 0 && errno == ENOENT) {
    checked += " (no such file: the built-in defaults)";
  }
  if (problems.empty()) {
    fmt::print(stdout, "{}: ok\n", checked);
  } else {
    fmt::print(stdout, "{}: {} error{}, {} warning{}\n", checked, errors, errors == 1 ? "" : "s", warnings,
               warnings == 1 ? "" : "s");
  }
  return errors == 0 ? 0 : kExitUsage;
}

// Every problem of the settings, after the warnings of the file; true when the run may go on.
bool settingsUsable(const std::vector<ConfigProblem>& warnings) {
  printProblems(warnings, kMostProblemsAtStart);
  const std::vector<ConfigProblem> invalid = runtimeSettingProblems();
  printProblems(invalid);
  return invalid.empty();
}

// What the start-up check may take: Sway answers in well under a millisecond.
constexpr std::chrono::seconds kSwayCheckTimeout{2};

// Started on a socket that is not Sway's (a SWAYSOCK left from an earlier Sway, a mistyped
// --socket), the loop would find nothing to do and end, or wait for ever, and a user unit would
// count that as a success. Sway must answer GET_VERSION first.
Status swayAnswersAt(const std::string& socket) {
  struct stat status {};
  if (::stat(socket.c_str(), &status) != 0) {
    if (errno == ENOENT) return fail("no such socket (is SWAYSOCK left from an earlier Sway?)");
    return std::unexpected(Error::fromErrno("stat", errno));
  }
  if (!S_ISSOCK(status.st_mode)) return fail("not a socket");
  Client client(socket, kSwayCheckTimeout);
  auto version = client.GetVersion(Context::background().withTimeout(kSwayCheckTimeout));
  if (!version) return std::unexpected(std::move(version).error());
  return {};
}

// A reload reads the file over the built-in values, as a start does, and keeps the result only
// when it is usable: anything wrong puts the running values back and says every problem.
Result<std::string> reloadConfiguration(const EntryOptions& options, const ConfiguredState& builtins) {
  const ConfiguredState running = ConfiguredState::capture();
  builtins.restore();
  std::vector<ConfigProblem> problems;
  const Status loaded = loadConfig(options.config, &problems);
  std::vector<ConfigProblem> errors;
  if (loaded) {
    settleFrameRate(options.fps);
    errors = runtimeSettingProblems();
  } else {
    std::ranges::copy_if(problems, std::back_inserter(errors), &ConfigProblem::isError);
    if (errors.empty()) {  // unreadable: no place to point at
      errors.push_back(
          {.isError = true, .where = textForMessage(options.config), .key = {}, .message = loaded.error().message()});
    }
  }
  std::string text;
  const auto say = [&text](const std::vector<ConfigProblem>& some, bool errorsOnly) {
    std::size_t said = 0;
    for (const ConfigProblem& problem : some) {
      if (errorsOnly && !problem.isError) continue;
      if (++said > kMostProblemsAtStart) {
        text += "... and more (quorvex --check-config lists them all)\n";
        return;
      }
      text += describeProblem(problem) + "\n";
    }
  };
  if (!errors.empty()) {
    running.restore();
    text = "config not reloaded; the running one stays:\n";
    say(errors, true);
    text.pop_back();
    return fail(std::move(text));
  }
  const std::string shownPath =
      options.config.empty() ? std::string("built-in defaults") : textForMessage(options.config);
  text = fmt::format("reloaded {}\n", shownPath);
  say(problems, false);
  if (!selectedPreset.empty() && !presetRegistry.contains(selectedPreset)) {
    text += fmt::format("preset {} is gone from the configuration; back to the rotation\n",
                        quoteForMessage(selectedPreset));
    selectedPreset.clear();
  }
  return text;
}

// What a successor does when it cannot go on after its predecessor handed the titles over:
// nobody else will put them back.
void resetHandedOverTitles(const std::string& socket, const std::vector<std::int64_t>& windows) {
  if (windows.empty()) return;
  Client client(socket, kShutdownResetTimeout);
  const Context ctx = Context::background().withTimeout(kShutdownResetTimeout);
  constexpr std::size_t kCommandsPerRequest = 512;
  for (std::size_t first = 0; first < windows.size(); first += kCommandsPerRequest) {
    std::vector<std::string> commands;
    for (std::size_t i = first; i < windows.size() && i < first + kCommandsPerRequest; ++i) {
      commands.push_back(titleFormatCommand(windows[i], "%title", false));
    }
    if (auto sent = client.RunCommands(ctx, commands); !sent) {
      complain("Unable to reset all title formats: {}\n", textForMessage(sent.error().message()));
      return;
    }
  }
}

// --replace first asks the running daemon to hand its titles over: it stops without putting
// them back, and this one sets them all at once, so that no title shows plain %title in
// between. A daemon that does not answer is replaced the old way, by SIGTERM.
std::optional<std::vector<std::int64_t>> askForHandover() {
  const auto path = controlSocketPath(false);
  if (!path) return std::nullopt;
  constexpr std::chrono::seconds kHandoverTimeout{2};
  auto answered = requestControl(*path, controlRequestText({ControlVerb::handover, {}}), kHandoverTimeout);
  if (!answered) return std::nullopt;
  auto reply = parseControlReply(*answered);
  if (!reply || !reply->ok) return std::nullopt;
  return parseHandedOver(reply->text);
}

// A predecessor that handed over leaves by itself: its lock is waited for, not taken by SIGTERM,
// which would meet a process past its loop and end it by the signal. One that is still there
// after the usual two seconds is replaced the usual way.
Result<std::unique_ptr<InstanceLock>> lockLeftByPredecessor(const RuntimeLockFile& lockFile) {
  constexpr std::chrono::seconds kPredecessorExit{2};
  constexpr std::chrono::milliseconds kLockRetry{20};
  const auto deadline = std::chrono::steady_clock::now() + kPredecessorExit;
  for (;;) {
    auto lock = acquireInstanceLock(lockFile, false);
    if (lock || !lock.error().is(ErrorKind::alreadyRunning)) return lock;
    if (std::chrono::steady_clock::now() >= deadline) return acquireInstanceLock(lockFile, true);
    std::this_thread::sleep_for(kLockRetry);
  }
}

int runDaemon(const EntryOptions& options, const ConfiguredState& builtins) {
  if (options.socket.empty()) {
    complain("SWAYSOCK is not set; pass --socket or start from Sway\n");
    return kExitUsage;
  }
  // Before the lock: a --replace pointed at the wrong socket must not end the daemon that runs.
  if (auto answered = swayAnswersAt(options.socket); !answered) {
    complain("Unable to reach Sway at {}: {}\n", textForMessage(options.socket), answered.error().message());
    return kExitFailure;
  }
  auto lockFile = runtimeFile();
  if (!lockFile) {
    complain("Unable to prepare instance lock: {}\n", lockFile.error().message());
    return kExitFailure;
  }
  const std::optional<std::vector<std::int64_t>> inherited =
      options.replace ? askForHandover() : std::optional<std::vector<std::int64_t>>();
  auto lock = inherited ? lockLeftByPredecessor(*lockFile) : acquireInstanceLock(*lockFile, options.replace);
  if (!lock) {
    if (inherited) resetHandedOverTitles(options.socket, *inherited);
    if (lock.error().is(ErrorKind::alreadyRunning)) return 0;
    complain("Unable to acquire instance lock: {}\n", lock.error().message());
    return kExitFailure;
  }
  LoopSteering steering;
  if (auto control = controlSocketPath(true)) {
    steering.controlSocket = std::move(*control);
  } else {
    complain("Unable to listen for quorvexctl: {}; signals still steer it\n", control.error().message());
  }
  steering.reloadConfiguration = [&options, &builtins] { return reloadConfiguration(options, builtins); };
  if (inherited) steering.inheritedWindows = *inherited;
  int status = runLoopWithFPS(options.socket, settings.fps, std::move(steering));
  // A loop that could not start never took the titles over.
  if (status != 0 && inherited) resetHandedOverTitles(options.socket, *inherited);
  if (auto released = (*lock)->Close(); !released) {
    complain("Unable to release instance lock: {}\n", released.error().message());
    if (status == 0) status = kExitFailure;
  }
  return status;
}

// Started with standard input, output or error closed (a careless launcher, `2>&-`), the next
// file opened would take that number, and a message meant for standard error would land in the
// instance lock. Each closed one is opened on /dev/null before anything else is.
void keepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    // open takes the lowest free number, which is this one; anything else is not ours to keep.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace

int runEntry(int argc, char** argv) {
  keepStandardDescriptorsOpen();
  // A closed standard error or a Sway socket that died mid-write must give EPIPE, not end the
  // process before it has put the titles back. The recorder child gets the default back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // SIGUSR1 and SIGUSR2 steer a running daemon; before its loop reads them, and after, they do
  // nothing at all (their default would end the process with the art frozen in a title).
  ::sigaction(SIGUSR1, &ignore, nullptr);
  ::sigaction(SIGUSR2, &ignore, nullptr);
  registerBuiltinPresets();
  // What a reload starts from, as this start does.
  const ConfiguredState builtins = ConfiguredState::capture();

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
      complain("Unable to initialize config {}: {}\n", textForMessage(options.config), created.error().message());
      return kExitFailure;
    }
    fmt::print(stdout, "Created {}\n", textForMessage(options.config));
    return 0;
  }

  std::vector<ConfigProblem> fileProblems;
  if (options.checkConfig) {
    const Status loaded = loadConfig(options.config, &fileProblems, ConfigErrors::applyWhatDecoded);
    if (!loaded && fileProblems.empty()) {  // unreadable: no place to point at
      fileProblems.push_back(
          {.isError = true, .where = textForMessage(options.config), .key = {}, .message = loaded.error().message()});
    }
    settleFrameRate(options.fps);
    return checkConfig(options, std::move(fileProblems));
  }
  const Status loaded = loadConfig(options.config, &fileProblems);
  if (!loaded) {
    complain("Unable to load config {}: {}\n", textForMessage(options.config), loaded.error().message());
    return kExitUsage;
  }
  settleFrameRate(options.fps);

  // The shell completions list presets through this, so a usable file lists them whatever its
  // settings; what is wrong with it is still said.
  if (options.listPresets) {
    printProblems(fileProblems, kMostProblemsAtStart);
    printProblems(runtimeSettingProblems());
    listPresets();
    return 0;
  }

  if (options.preview) {
    if (!settingsUsable(fileProblems)) return kExitUsage;
    if (auto shown = runPreview(STDOUT_FILENO, settings.fps); !shown) {
      complain("Unable to preview animations: {}\n", shown.error().message());
      return kExitUsage;
    }
    return 0;
  }

  if (!options.preset.empty() && !presetRegistry.contains(options.preset)) {
    std::vector<std::string> names;
    for (const auto& [name, renderer] : presetRegistry) names.push_back(name);
    const std::vector<std::string> closest = closestNames(options.preset, names);
    complain("Unknown animation preset: {}\n", textForMessage(options.preset));
    if (!closest.empty()) complain("Did you mean {}?\n", alternativesText(closest));
    complain("Available:\n");
    listPresets();
    return kExitUsage;
  }
  selectedPreset = options.preset;

  if (!settingsUsable(fileProblems)) return kExitUsage;
  return runDaemon(options, builtins);
}

}  // namespace quorvex
