// SPDX-License-Identifier: MIT
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "child_modes.hpp"
#include "daemon/instance_lock.hpp"

namespace quorvex::testing {
namespace {

// Turns the test binary into a process that holds the instance lock, steered by environment
// variables. The parent builds them with lockHolderEnvironment; in the child, runLockHolderIfAsked
// finds the path and enters runLockHolder, which does not return. The child reports "locked" on
// standard output and then waits for SIGTERM.
constexpr const char* kLockPathVariable = "QUORVEX_TEST_LOCK_HOLDER";
constexpr const char* kReplaceVariable = "QUORVEX_TEST_LOCK_REPLACE";
constexpr const char* kIgnoreTermVariable = "QUORVEX_TEST_LOCK_IGNORE_TERM";
constexpr const char* kSlowExitVariable = "QUORVEX_TEST_LOCK_SLOW_EXIT";

[[noreturn]] void runLockHolder(const char* path) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  const bool ignoreTerm = std::getenv(kIgnoreTermVariable) != nullptr;
  if (ignoreTerm) {
    signal(SIGTERM, SIG_IGN);
  } else {
    // Blocked before the lock is taken, so that an early SIGTERM stays pending for sigwait instead
    // of killing the process before it can close the lock.
    sigprocmask(SIG_BLOCK, &term, nullptr);
  }
  // "runtime": wherever the daemon would put it (XDG_RUNTIME_DIR, else the private directory).
  auto location = std::string_view(path) == kRuntimeLocation ? runtimeFile() : RuntimeLockFile::atPath(path);
  if (!location) {
    std::fprintf(stderr, "%s\n", location.error().message().c_str());
    _exit(1);
  }
  auto lock = acquireInstanceLock(*location, std::getenv(kReplaceVariable) != nullptr);
  if (!lock) {
    // Meeting a running holder exits 0 like a clean release; the missing "locked" line tells the
    // two apart.
    if (lock.error().is(ErrorKind::alreadyRunning)) _exit(0);
    std::fprintf(stderr, "%s\n", lock.error().message().c_str());
    _exit(1);
  }
  std::fputs("locked\n", stdout);
  // Standard output to a pipe is buffered, and _exit would not flush it.
  std::fflush(stdout);
  if (ignoreTerm) {
    for (;;) pause();
  }
  int received = 0;
  sigwait(&term, &received);
  if (std::getenv(kSlowExitVariable) != nullptr) usleep(500 * 1000);
  _exit((*lock)->Close() ? 0 : 1);
}

}  // namespace

void runLockHolderIfAsked() {
  if (const char* path = std::getenv(kLockPathVariable)) runLockHolder(path);
}

std::map<std::string, std::string> lockHolderEnvironment(const std::string& lockPath, bool replace, bool ignoreTerm,
                                                         bool slowExit) {
  std::map<std::string, std::string> environment{{kLockPathVariable, lockPath}};
  // The child tests these variables for presence, not value, so a false option must be left out.
  if (replace) environment.emplace(kReplaceVariable, "1");
  if (ignoreTerm) environment.emplace(kIgnoreTermVariable, "1");
  if (slowExit) environment.emplace(kSlowExitVariable, "1");
  return environment;
}

}  // namespace quorvex::testing
