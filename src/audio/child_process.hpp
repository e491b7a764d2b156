// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// A child started with posix_spawnp (never through a shell): standard input on /dev/null,
// standard output on `stdoutFd`, standard error on `stderrFd` (/dev/null when it is negative),
// an empty signal mask, default signal actions and
// a process group of its own, so a Ctrl-C meant for the daemon's terminal does not reach it
// first. Owning it means reaping it: the destructor kills and reaps a child still running.
class ChildProcess {
 public:
  static Result<std::unique_ptr<ChildProcess>> spawn(const std::string& path, const std::vector<std::string>& argv,
                                                     int stdoutFd, int stderrFd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const noexcept { return pid_; }
  // SIGKILL through the pidfd, or by pid only while the child is not yet reaped, so it can never
  // hit a process that reused the number. Safe from any thread while the object lives.
  void kill() noexcept;
  // Waits for the child to end and reaps it; an error describes an unsuccessful end.
  Status wait();

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_;
  UniqueFd pidfd_;  // absent on kernels without pidfd_open
  std::mutex reapMutex_;
  bool reaped_ = false;
};

}  // namespace quorvex
