// SPDX-License-Identifier: MIT
#include "daemon/frame_timer.hpp"

#include <sys/timerfd.h>

#include <cerrno>

namespace quorvex {
namespace {

itimerspec oneShot(std::chrono::nanoseconds duration) {
  itimerspec due{};
  // A zero value would disarm the timer; the shortest wait is one nanosecond.
  if (duration <= std::chrono::nanoseconds::zero()) duration = std::chrono::nanoseconds(1);
  due.it_value.tv_sec = static_cast<time_t>(duration.count() / 1'000'000'000);
  due.it_value.tv_nsec = static_cast<long>(duration.count() % 1'000'000'000);
  return due;
}

}  // namespace

Result<FrameTimer> FrameTimer::create() {
  UniqueFd fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!fd) return std::unexpected(Error::fromErrno("create frame timer", errno));
  return FrameTimer(std::move(fd));
}

FrameTimer::Clock::time_point FrameTimer::reset(std::chrono::nanoseconds duration) {
  // Setting the time also drops an expiry that has not been read yet, so one call does all.
  const itimerspec due = oneShot(duration);
  ::timerfd_settime(fd_.get(), 0, &due, nullptr);
  return Clock::now() + duration;
}

void FrameTimer::stop() {
  const itimerspec disarmed{};
  ::timerfd_settime(fd_.get(), 0, &disarmed, nullptr);
}

}  // namespace quorvex
