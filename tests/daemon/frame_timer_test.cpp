// SPDX-License-Identifier: MIT
#include "daemon/frame_timer.hpp"

#include <poll.h>

#include <thread>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

using namespace std::chrono_literals;

bool readable(const FrameTimer& timer, int timeoutMs) {
  pollfd entry{timer.fd(), POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) == 1;
}

TEST(FrameTimer, FiresAndAResetDropsAnExpiryNotYetTaken) {
  auto timer = FrameTimer::create();
  ASSERT_TRUE(timer) << timer.error().message();
  EXPECT_FALSE(readable(*timer, 20)) << "not armed yet";

  timer->reset(1ms);
  ASSERT_TRUE(readable(*timer, 1000));
  std::this_thread::sleep_for(5ms);  // fired and waiting to be taken
  const auto before = std::chrono::steady_clock::now();
  const auto due = timer->reset(10s);
  EXPECT_GE(due - before, 10s);
  // The loop never reads the expiry: re-arming must be what clears it.
  EXPECT_FALSE(readable(*timer, 0)) << "the old expiry must not wake the loop";

  timer->reset(1ms);
  timer->stop();
  EXPECT_FALSE(readable(*timer, 20)) << "a stopped timer never fires";
}

}  // namespace
}  // namespace quorvex
