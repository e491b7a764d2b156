// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

#include <stop_token>
#include <thread>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// Turns SIGINT, SIGTERM and SIGHUP into a stop request. While it lives, these are blocked in the
// creating thread (and in every thread started after it, which inherit the mask) and read from a
// signalfd by one small watcher thread. The watcher, unlike the main loop, is never inside a
// request, so a signal also cuts a request that is blocked at that moment: the request watches
// the same stop token. Later signals are taken and have no further effect. Dropping it gives the
// signals their default effect back.
//
// SIGUSR1 and SIGUSR2 steer the daemon instead (toggle the art, reload the configuration): they
// are blocked as well, so that neither ever ends the process, and read by the main loop from
// `steeringFd()`.
class SignalStop {
 public:
  static Result<std::unique_ptr<SignalStop>> install();
  ~SignalStop();
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

  std::stop_token token() const noexcept { return source_.get_token(); }
  int steeringFd() const noexcept { return steering_.get(); }

 private:
  SignalStop(sigset_t previousMask, UniqueFd signals, UniqueFd steering, UniqueFd wake);
  void watch(std::stop_token ownStop);

  sigset_t previousMask_;
  UniqueFd signals_;
  UniqueFd steering_;  // signalfd of SIGUSR1 and SIGUSR2
  UniqueFd wake_;      // eventfd that ends the watcher
  std::stop_source source_;
  std::jthread watcher_;
};

}  // namespace quorvex
