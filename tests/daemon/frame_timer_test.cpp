#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "daemon/frame_timer.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

bool readable(const frameTimer& timer, int timeoutMs) {
  pollfd entry{timer.fd(), POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) == 1;
}

TEST(FrameTimer, FiresOnceAndAResetDropsAnExpiryNotYetTaken) {
  auto timer = frameTimer::create();
  ASSERT_TRUE(timer) << timer.error().message();
  EXPECT_FALSE(timer->takeExpiry()) << "not armed yet";

  timer->reset(1ms);
  ASSERT_TRUE(readable(*timer, 1000));
  std::this_thread::sleep_for(5ms);  // fired and waiting to be taken
  const auto before = std::chrono::steady_clock::now();
  const auto due = timer->reset(10s);
  EXPECT_GE(due - before, 10s);
  EXPECT_FALSE(readable(*timer, 0)) << "the old expiry must not wake the loop";
  EXPECT_FALSE(timer->takeExpiry());

  timer->reset(1ms);
  ASSERT_TRUE(readable(*timer, 1000));
  EXPECT_TRUE(timer->takeExpiry());
  EXPECT_FALSE(timer->takeExpiry()) << "one-shot: taken once";

  timer->reset(1ms);
  timer->stop();
  EXPECT_FALSE(readable(*timer, 20)) << "a stopped timer never fires";
}

}  // namespace
}  // namespace quorvex
