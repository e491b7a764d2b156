// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "child_modes.hpp"

// The tests start copies of this program as lock holders and daemon loops: real processes that
// compete for the lock and receive signals. Those copies never reach the test framework.
int main(int argc, char** argv) {
  quorvex::testing::runLockHolderIfAsked();
  quorvex::testing::runLoopChildIfAsked();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
