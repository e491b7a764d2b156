// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quorvex::testing {

// A child process started from a given program with extra environment, its standard output (and, when
// asked, its standard error) on a pipe. Killed (SIGKILL) and reaped when dropped unless it has already been waited for.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, bool captureStderr = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const noexcept { return pid_; }
  // Reads standard output until `line` has appeared or the time runs out; true when it did.
  bool waitForOutput(const std::string& line, int timeoutMs);
  std::string output() const { return output_; }
  // Reads until the child closes its output (or the time runs out), after it has exited.
  void readRest(int timeoutMs);
  // Waits for the exit; -1 when it is still running after `timeoutMs`. A signal gives 128 + n.
  int waitExit(int timeoutMs);
  bool running();

 private:
  void readAvailable(int timeoutMs);
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool reaped_ = false;
  bool outputClosed_ = false;
  int status_ = 0;
  std::string output_;
};

// The path of this test program, which the child modes re-run.
std::string selfExecutable();

}  // namespace quorvex::testing
