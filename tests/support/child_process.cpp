// SPDX-License-Identifier: MIT
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvex::testing {

// readlink does not terminate the buffer, so the string is built from the returned length.
std::string selfExecutable() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) throw std::runtime_error("readlink /proc/self/exe");
  return std::string(buffer, static_cast<std::size_t>(length));
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, bool captureStderr) {
  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // An inherited entry that `environment` also names is left out, so the child sees one value
    // for it, the caller's.
    if (!environment.contains(text.substr(0, text.find('=')))) envStrings.push_back(text);
  }
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers refer into envStrings, which must not change again before the spawn; the same
  // holds for argStrings and argv.
  for (auto& text : envStrings) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argStrings) argv.push_back(text.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Both ends close on exec. The copies made by dup2 do not carry that flag, so the child keeps
  // the write end only as its output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (captureStderr) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The signal mask is inherited across exec, so the child gets an empty one and no signal blocked
  // in the test stays blocked in it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While the parent held a write end, reading would never reach the end of the output.
  close(pipeFds[1]);
  stdout_ = pipeFds[0];
  // posix_spawn returns the error number. The destructor does not run when a constructor throws,
  // so the pipe is closed here.
  if (error != 0) {
    close(stdout_);
    throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  close(stdout_);
}

// Does at most one read of up to 512 bytes. After the end of the output it sleeps instead, because
// poll would return at once and the callers' loops would spin.
void ChildProcess::readAvailable(int timeoutMs) {
  if (outputClosed_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return;
  }
  pollfd entry{stdout_, POLLIN, 0};
  if (poll(&entry, 1, timeoutMs) <= 0) return;
  char buffer[512];
  const ssize_t got = read(stdout_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
  if (got == 0) outputClosed_ = true;
}

// Searches everything read so far, so text that arrived before the call counts at once.
bool ChildProcess::waitForOutput(const std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(line) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    readAvailable(static_cast<int>(std::min<long>(left.count(), 50)));
  }
  return true;
}

void ChildProcess::readRest(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!outputClosed_ && std::chrono::steady_clock::now() < deadline) readAvailable(10);
}

// Also reaps the child when it has ended and keeps its status for waitExit.
bool ChildProcess::running() {
  if (reaped_) return false;
  const pid_t done = waitpid(pid_, &status_, WNOHANG);
  if (done == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProcess::waitExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Draining while waiting keeps a child with much output from blocking on a full pipe.
    readAvailable(10);
  }
  readAvailable(0);
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // A child ended by SIGKILL, signal 9, gives 137.
  return 128 + WTERMSIG(status_);
}

}  // namespace quorvex::testing
