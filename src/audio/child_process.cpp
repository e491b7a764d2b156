// SPDX-License-Identifier: MIT
#include "audio/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/system_calls.hpp"

extern char** environ;

namespace quorvex {

namespace {

// RAII for the two spawn descriptions.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int describeChild(SpawnSetup& setup, int stdoutFd, int stderrFd) {
  // The pipes go to standard output and error first: if one happens to be descriptor 0 or 2,
  // opening /dev/null there afterwards cannot clobber it.
  if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, stdoutFd, STDOUT_FILENO)) return rc;
  if (stderrFd >= 0) {
    if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, stderrFd, STDERR_FILENO)) return rc;
  }
  if (int rc = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return rc;
  if (stderrFd < 0) {
    if (int rc = posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0)) return rc;
  }
  // Descriptors the daemon itself inherited without close-on-exec stop here too.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1)) return rc;

  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  if (int rc = posix_spawnattr_setsigmask(&setup.attributes, &none)) return rc;
  // Ignored signals survive exec; a daemon that ignores SIGPIPE must not hand that to the child.
  if (int rc = posix_spawnattr_setsigdefault(&setup.attributes, &all)) return rc;
  if (int rc = posix_spawnattr_setpgroup(&setup.attributes, 0)) return rc;
  return posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

Status describeWaitStatus(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail(fmt::format("exit status {}", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return fail(fmt::format("signal: {}", ::strsignal(WTERMSIG(status))));
  return fail("process ended abnormally");
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::spawn(const std::string& path, const std::vector<std::string>& argv,
                                                          int stdoutFd, int stderrFd) {
  SpawnSetup setup;
  if (const int rc = describeChild(setup, stdoutFd, stderrFd); rc != 0) {
    return std::unexpected(Error::fromErrno("prepare " + path, rc));
  }
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t pid = -1;
  if (const int rc = ::posix_spawnp(&pid, path.c_str(), &setup.actions, &setup.attributes, arguments.data(), environ);
      rc != 0) {
    return std::unexpected(Error::fromErrno("fork/exec " + path, rc));
  }
  // The child is not reaped before this object exists, so the pid cannot have been reused here.
  UniqueFd pidfd(pidfdOpen(pid));
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(pidfd)));
}

ChildProcess::~ChildProcess() {
  bool reaped;
  {
    std::lock_guard lock(reapMutex_);
    reaped = reaped_;
  }
  if (!reaped) {
    kill();
    (void)wait();
  }
}

void ChildProcess::kill() noexcept {
  std::lock_guard lock(reapMutex_);
  if (reaped_) return;
  if (pidfd_) {
    (void)pidfdSendSignal(pidfd_.get(), SIGKILL);
  } else {
    (void)::kill(pid_, SIGKILL);
  }
}

Status ChildProcess::wait() {
  // Wait without reaping first, so that kill() from another thread never races the reap.
  siginfo_t info{};
  if (retryOnInterrupt([&] { return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT); }) != 0) {
    const int problem = errno;
    if (problem == ECHILD) {  // someone else reaped it: never signal that number again
      std::lock_guard lock(reapMutex_);
      reaped_ = true;
    }
    return std::unexpected(Error::fromErrno("wait", problem));
  }
  std::lock_guard lock(reapMutex_);
  if (reaped_) return fail("wait: process already reaped");
  int status = 0;
  const pid_t reapedPid = retryOnInterrupt([&] { return ::waitpid(pid_, &status, 0); });
  reaped_ = true;
  if (reapedPid < 0) return std::unexpected(Error::fromErrno("wait", errno));
  return describeWaitStatus(status);
}

}  // namespace quorvex
