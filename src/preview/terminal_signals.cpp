// SPDX-License-Identifier: MIT
#include "preview/terminal_signals.hpp"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quorvex {

namespace {

sigset_t viewSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGWINCH, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

}  // namespace

Result<TerminalSignals> TerminalSignals::block() {
  const sigset_t set = viewSignals();
  sigset_t previous;
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, &previous); error != 0) {
    return std::unexpected(Error::fromErrno("block signals", error));
  }
  UniqueFd fd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::unexpected(Error::fromErrno("open signal descriptor", error));
  }
  return TerminalSignals(std::move(fd), previous);
}

TerminalSignals::TerminalSignals(UniqueFd fd, sigset_t previousMask) noexcept
    : fd_(std::move(fd)), previousMask_(previousMask) {}

TerminalSignals::TerminalSignals(TerminalSignals&& other) noexcept
    : fd_(std::move(other.fd_)), previousMask_(other.previousMask_), active_(std::exchange(other.active_, false)) {}

TerminalSignals::~TerminalSignals() {
  if (!active_) return;
  // Consume what arrived after the view stopped listening: the view has ended already, and an
  // interrupt now must not kill the process before it has written its diverted messages.
  signalfd_siginfo info;
  while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace quorvex
