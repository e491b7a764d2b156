#include "ipc/client.hpp"

#include "support/fake_sway.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace quorvex {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(Client, FirstRequestDialsAndLaterRequestsReuseTheConnection) {
  FakeSway sway;
  Client client(sway.socketPath());
  EXPECT_FALSE(client.connected());
  for (int i = 0; i < 3; ++i) {
    auto reply = client.RequestContext(Context::background(), message_type::getTree, {});
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(reply->type, message_type::getTree);
  }
  ASSERT_TRUE(client.RunCommand(Context::background(), "[con_id=7] title_format \"x\""));
  EXPECT_EQ(sway.acceptedConnections(), 1u);
  EXPECT_THAT(sway.commands(), ::testing::ElementsAre("[con_id=7] title_format \"x\""));
}

}  // namespace
}  // namespace quorvex
