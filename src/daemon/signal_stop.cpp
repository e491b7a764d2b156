// SPDX-License-Identifier: MIT
#include "daemon/signal_stop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/system_calls.hpp"

namespace quorvex {
namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // The terminal that started the daemon went away: not a reason to leave every title decorated.
  sigaddset(&set, SIGHUP);
  return set;
}

sigset_t steeringSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  return set;
}

sigset_t allHandledSignals() {
  sigset_t set = stopSignals();
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  return set;
}

}  // namespace

Result<std::unique_ptr<SignalStop>> SignalStop::install() {
  const sigset_t set = stopSignals();
  const sigset_t steering = steeringSignals();
  const sigset_t all = allHandledSignals();
  sigset_t previous;
  if (const int error = pthread_sigmask(SIG_BLOCK, &all, &previous); error != 0) {
    return std::unexpected(Error::fromErrno("block stop signals", error));
  }
  UniqueFd signals(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  UniqueFd steeringFd(::signalfd(-1, &steering, SFD_CLOEXEC | SFD_NONBLOCK));
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!signals || !steeringFd || !wake) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::unexpected(Error::fromErrno("watch stop signals", error));
  }
  return std::unique_ptr<SignalStop>(
      new SignalStop(previous, std::move(signals), std::move(steeringFd), std::move(wake)));
}

SignalStop::SignalStop(sigset_t previousMask, UniqueFd signals, UniqueFd steering, UniqueFd wake)
    : previousMask_(previousMask),
      signals_(std::move(signals)),
      steering_(std::move(steering)),
      wake_(std::move(wake)) {
  watcher_ = std::jthread([this](std::stop_token ownStop) { watch(ownStop); });
}

SignalStop::~SignalStop() {
  watcher_.request_stop();
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
  watcher_.join();
  // Signals that came after the watcher's last read are taken here: they asked for a stop that
  // is already happening (or to steer a loop that has ended), and must not kill the process
  // once unblocked.
  const sigset_t set = allHandledSignals();
  const timespec now{};
  while (::sigtimedwait(&set, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void SignalStop::watch(std::stop_token ownStop) {
  pollfd fds[2] = {{signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  while (!ownStop.stop_requested()) {
    if (retryOnInterrupt([&] { return ::poll(fds, 2, -1); }) < 0) return;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        source_.request_stop();
      }
    }
  }
}

}  // namespace quorvex
