// SPDX-License-Identifier: MIT
#include "support/sway_rig.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "common/unique_fd.hpp"

// Starts child processes without a shell of its own and uses them to drive the rig script, which
// does the work of starting, restarting and stopping Sway. SwayRig builds an argument list,
// runRigScript runs it through runProcess and turns the printed KEY=value lines into the map
// behind the accessors. The rig directory in that map is what later restart, run and stop calls
// pass back to the script.
extern char** environ;

namespace quorvex {

Result<ProcessOutput> runProcess(const std::vector<std::string>& argv) {
  int pipeFds[2];
  // Close-on-exec keeps the child from inheriting the two original descriptors; the copy made on
  // descriptor 1 stays open in it.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::unexpected(Error::fromErrno("pipe", errno));
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  std::vector<char*> args;
  // The pointers borrow from argv, which must hold at least the program name and outlive the spawn
  // call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) return std::unexpected(Error::fromErrno("spawn " + argv[0], spawned));
  // While this process holds a write end, the read loop would never see the end of the output.
  writeEnd.reset();

  ProcessOutput result;
  char buffer[4096];
  // Output is drained before waiting, since a child that fills the pipe would block and never
  // exit. The end comes only when all holders of the write end are gone, including background
  // processes that inherited it.
  for (;;) {
    const ssize_t got = ::read(readEnd.get(), buffer, sizeof(buffer));
    if (got > 0) {
      result.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 is reported as 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string SwayRig::scriptPath() {
  const char* source = std::getenv("QUORVEX_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/scripts/sway-rig.sh";
}

namespace {

std::vector<std::string> optionArguments(const SwayRigOptions& options) {
  std::vector<std::string> argv = {"--windows", std::to_string(options.idleWindows), "--layout", options.layout};
  for (const std::string& command : options.windowCommands) argv.insert(argv.end(), {"--window", command});
  if (!options.font.empty()) argv.insert(argv.end(), {"--font", options.font});
  if (options.debugLog) argv.push_back("--debug");
  for (const std::string& line : options.configLines) argv.insert(argv.end(), {"--config-line", line});
  if (!options.socket.empty()) argv.insert(argv.end(), {"--socket", options.socket});
  return argv;
}

Result<std::map<std::string, std::string>> runRigScript(std::vector<std::string> argv) {
  auto started = runProcess(argv);
  if (!started) return std::unexpected(std::move(started).error());
  std::map<std::string, std::string> values;
  std::istringstream lines(started->output);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign, so a value may contain more of them. Other lines are
    // ignored, and a repeated key keeps its last value.
    if (auto equals = line.find('='); equals != std::string::npos)
      values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  for (const char* key :
       {"RIG_DIR", "RIG_USER", "XDG_RUNTIME_DIR", "SWAYSOCK", "WAYLAND_DISPLAY", "SWAY_PID", "SWAY_LOG"}) {
    // Success is judged by these keys, not by the exit status; having them all lets the accessors
    // use at() without throwing.
    if (!values.contains(key)) {
      return fail("sway rig did not start (status " + std::to_string(started->status) + "): " + started->output);
    }
  }
  return values;
}

}  // namespace

Result<std::unique_ptr<SwayRig>> SwayRig::start(const SwayRigOptions& options) {
  std::vector<std::string> argv = {"bash", scriptPath(), "start"};
  const auto rest = optionArguments(options);
  argv.insert(argv.end(), rest.begin(), rest.end());
  auto values = runRigScript(std::move(argv));
  if (!values) return std::unexpected(std::move(values).error());
  // The constructor is private, so make_unique cannot be used here.
  return std::unique_ptr<SwayRig>(new SwayRig(std::move(*values)));
}

Status SwayRig::restart(const SwayRigOptions& options) {
  std::vector<std::string> argv = {"bash", scriptPath(), "restart", directory()};
  const auto rest = optionArguments(options);
  argv.insert(argv.end(), rest.begin(), rest.end());
  auto values = runRigScript(std::move(argv));
  if (!values) return std::unexpected(std::move(values).error());
  // Replaced only on success, so a failed restart still leaves the directory that stop needs.
  // References taken earlier from the accessors become invalid.
  values_ = std::move(*values);
  return {};
}

SwayRig::~SwayRig() { stop(); }

pid_t SwayRig::swayPid() const { return static_cast<pid_t>(std::stol(values_.at("SWAY_PID"))); }

Result<ProcessOutput> SwayRig::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> full = {"bash", scriptPath(), "run", directory()};
  full.insert(full.end(), argv.begin(), argv.end());
  return runProcess(full);
}

void SwayRig::stop() {
  if (stopped_) return;
  // Set before the script runs, so the destructor does not stop the rig again after an explicit
  // call.
  stopped_ = true;
  (void)runProcess({"bash", scriptPath(), "stop", directory()});
}

}  // namespace quorvex
