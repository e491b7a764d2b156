// SPDX-License-Identifier: MIT
#include "ipc/event_stream.hpp"

#include <poll.h>

#include <future>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ipc/event_queue.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

Event windowEvent(int n) {
  Event event;
  event.Type = "window";
  event.Change = "focus";
  event.Payload = std::to_string(n);
  return event;
}

bool readable(const EventQueue& queue) {
  pollfd entry{queue.readyFd(), POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

TEST(EventQueue, KeepsOrderDropsBeyondSixteenAndSignalsWhileNotEmpty) {
  EventQueue queue;
  EXPECT_FALSE(readable(queue));
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(queue.tryPush(windowEvent(i)));
  EXPECT_FALSE(queue.tryPush(windowEvent(16)));
  EXPECT_TRUE(readable(queue));
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(readable(queue));
    auto event = queue.tryPop();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Payload, std::to_string(i));
  }
  EXPECT_FALSE(readable(queue));
  EXPECT_FALSE(queue.tryPop());
  // Wrapping around the ring keeps the order too.
  EXPECT_TRUE(queue.tryPush(windowEvent(100)));
  EXPECT_TRUE(queue.tryPush(windowEvent(101)));
  EXPECT_EQ(queue.tryPop()->Payload, "100");
  EXPECT_EQ(queue.tryPop()->Payload, "101");
}

TEST(EventQueue, WaitingPushGetsInOnceThereIsRoomOrGivesUpOnStop) {
  EventQueue queue;
  for (int i = 0; i < 16; ++i) queue.tryPush(windowEvent(i));
  std::stop_source stop;
  auto pushed =
      std::async(std::launch::async, [&] { return queue.pushWaiting(endpointGoneEvent(), stop.get_token()); });
  EXPECT_EQ(pushed.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(queue.tryPop()->Payload, "0");
  EXPECT_TRUE(pushed.get());
  EXPECT_EQ(queue.size(), 16u);

  auto abandoned =
      std::async(std::launch::async, [&] { return queue.pushWaiting(endpointGoneEvent(), stop.get_token()); });
  EXPECT_EQ(abandoned.wait_for(50ms), std::future_status::timeout);
  stop.request_stop();
  EXPECT_FALSE(abandoned.get());
  EXPECT_EQ(queue.size(), 16u);
}

// Runs the stream on its own thread, as the daemon does.
class Stream {
 public:
  Stream(const std::string& socket, EventQueue& queue) {
    thread_ = std::jthread([this, socket, &queue](std::stop_token stop) {
      StreamEvents(socket, queue, stop);
      done_.set_value();
    });
  }
  bool endsWithin(std::chrono::milliseconds timeout) {
    return finished_.wait_for(timeout) == std::future_status::ready;
  }
  void stop() { thread_.request_stop(); }

 private:
  std::promise<void> done_;
  std::future<void> finished_ = done_.get_future();
  std::jthread thread_;
};

std::optional<Event> nextEvent(EventQueue& queue, std::chrono::milliseconds timeout = 5s) {
  pollfd entry{queue.readyFd(), POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
  return queue.tryPop();
}

std::string windowEventJson(int id) {
  return fmt::format(R"({{"change":"focus","container":{{"id":{},"name":"w{}"}}}})", id, id);
}

// A fake Sway and a stream connected to it, subscribed before the test body runs.
class SubscribedStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sway.waitForSubscribers(1)); }

  FakeSway sway;
  EventQueue queue;
  Stream stream{sway.socketPath(), queue};
};

TEST_F(SubscribedStream, SubscribesWithTheExactPayloadAndDeliversEvents) {
  EXPECT_EQ(sway.requests().at(0).payload, R"(["window","workspace","shutdown"])");
  EXPECT_EQ(sway.requests().at(0).payload.size(), 33u);

  ASSERT_EQ(sway.pushEvent(message_type::windowEvent, windowEventJson(5)), 1u);
  ASSERT_EQ(sway.pushEvent(message_type::workspaceEvent, R"({"change":"init","current":{"id":9}})"), 1u);
  auto first = nextEvent(queue);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Type, "window");
  EXPECT_EQ(first->Container->ID, 5);
  auto second = nextEvent(queue);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Type, "workspace");
  EXPECT_EQ(second->Change, "init");
}

// Nobody behind the path at start: no socket file, or the file a crashed Sway left behind.
TEST(StreamEvents, AbsentOrRefusingSocketGivesTheSyntheticShutdownAtOnce) {
  for (const bool leftBehind : {false, true}) {
    SCOPED_TRACE(leftBehind ? "socket file left behind" : "no socket file");
    FakeSway sway;
    std::string socket = sway.directory() + "/never.sock";
    if (leftBehind) {
      sway.refuseConnections();
      socket = sway.socketPath();
    }
    EventQueue queue;
    Stream stream(socket, queue);
    auto event = nextEvent(queue, 700ms);
    ASSERT_TRUE(event) << "before the first retry";
    EXPECT_EQ(event->Type, "shutdown");
    EXPECT_EQ(event->Change, "endpoint-gone");
    EXPECT_TRUE(stream.endsWithin(5s));
  }
}

TEST_F(SubscribedStream, SwaysShutdownIsQueuedAndEndsTheStream) {
  sway.pushEvent(message_type::shutdownEvent, R"({"change":"exit"})");
  auto event = nextEvent(queue);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Type, "shutdown");
  EXPECT_EQ(event->Change, "exit");
  EXPECT_TRUE(stream.endsWithin(5s));
  EXPECT_TRUE(sway.waitUntil([](const FakeSway& s) { return s.openConnections() == 0; }))
      << "the stream closes its connection";
}

TEST_F(SubscribedStream, CrashWithTheSocketGoneGivesEndpointGone) {
  sway.removeSocket();
  sway.dropConnections();
  auto event = nextEvent(queue);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Change, "endpoint-gone");
  EXPECT_TRUE(stream.endsWithin(5s));
}

TEST_F(SubscribedStream, CrashLeavingTheSocketFileIsNoticedWithoutTheReconnectDelay) {
  sway.crash();
  auto event = nextEvent(queue, 700ms);
  ASSERT_TRUE(event) << "the broken connection is followed by a look at once, not a second later";
  EXPECT_EQ(event->Type, "shutdown");
  EXPECT_EQ(event->Change, "endpoint-gone");
  EXPECT_TRUE(stream.endsWithin(5s));
  EXPECT_EQ(sway.acceptedConnections(), 1u) << "a refused look is no connection";
}

TEST_F(SubscribedStream, BrokenConnectionIsReplacedAndResubscribed) {
  sway.dropConnections();
  // Besides the new subscription, the look at whether Sway still listens is one more connection.
  ASSERT_TRUE(
      sway.waitUntil([](const FakeSway& s) { return s.acceptedConnections() == 3 && s.subscribedConnections() == 1; }));
  sway.pushEvent(message_type::windowEvent, windowEventJson(8));
  auto event = nextEvent(queue);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Container->ID, 8);
}

TEST_F(SubscribedStream, UndecodableEventIsTreatedAsABrokenConnection) {
  sway.pushEvent(message_type::windowEvent, R"({"change":"focus","container":{"pid":"x"}})");
  ASSERT_TRUE(
      sway.waitUntil([](const FakeSway& s) { return s.acceptedConnections() == 2 && s.subscribedConnections() == 1; }));
  EXPECT_EQ(queue.size(), 0u);
  sway.pushRaw("garbage that is no frame at all");
  // A stream that breaks (unlike an event that does not decode) also costs a look at Sway.
  ASSERT_TRUE(
      sway.waitUntil([](const FakeSway& s) { return s.acceptedConnections() == 4 && s.subscribedConnections() == 1; }));
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(SubscribedStream, FullQueueDropsOrdinaryEventsButShutdownWaitsForRoom) {
  for (int i = 1; i <= 20; ++i) sway.pushEvent(message_type::windowEvent, windowEventJson(i));
  sway.pushEvent(message_type::shutdownEvent, R"({"change":"exit"})");
  // The queue offers no wait for "full"; look every few milliseconds.
  for (int i = 0; i < 500 && queue.size() < 16; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(queue.size(), 16u);
  EXPECT_FALSE(stream.endsWithin(200ms)) << "the shutdown waits for room";

  std::vector<std::int64_t> ids;
  std::optional<Event> last;
  while (auto event = nextEvent(queue)) {
    if (event->Type == "shutdown") {
      last = event;
      break;
    }
    ids.push_back(event->Container->ID);
  }
  std::vector<std::int64_t> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back(i);
  EXPECT_EQ(ids, expected) << "the first 16 in order; 17 to 20 dropped";
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Change, "exit");
  EXPECT_TRUE(stream.endsWithin(5s));
}

TEST_F(SubscribedStream, StopEndsAStreamBlockedInARead) {
  stream.stop();
  EXPECT_TRUE(stream.endsWithin(2s));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_TRUE(sway.waitUntil([](const FakeSway& s) { return s.openConnections() == 0; }));
}

TEST(StreamEvents, StopEndsAShutdownThatWaitsForRoom) {
  FakeSway sway;
  EventQueue queue;
  for (int i = 0; i < 16; ++i) queue.tryPush(windowEvent(i));
  Stream stream(sway.socketPath(), queue);
  ASSERT_TRUE(sway.waitForSubscribers(1));
  sway.pushEvent(message_type::shutdownEvent, R"({"change":"exit"})");
  EXPECT_FALSE(stream.endsWithin(200ms));
  stream.stop();
  EXPECT_TRUE(stream.endsWithin(2s));
  EXPECT_EQ(queue.size(), 16u);
}

TEST(StreamEvents, SubscriptionRefusedBySwayIsRetried) {
  FakeSway sway;
  sway.setReply(message_type::subscribe, R"({"success":false})");
  EventQueue queue;
  Stream stream(sway.socketPath(), queue);
  ASSERT_TRUE(sway.waitForRequests(1));
  sway.setReply(message_type::subscribe, R"({"success":true})");
  ASSERT_TRUE(sway.waitForSubscribers(1, 5s));
  EXPECT_EQ(sway.acceptedConnections(), 2u);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(OpenSubscription, ReportsWhatFailed) {
  FakeSway sway;
  auto badTimeout = OpenSubscription(Context::background(), sway.socketPath(), kSubscriptionPayload, 0s);
  ASSERT_FALSE(badTimeout);
  EXPECT_EQ(badTimeout.error().message(), "sway subscription timeout must be positive");

  auto missing = OpenSubscription(Context::background(), sway.directory() + "/x.sock", kSubscriptionPayload, 1s);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("connect to Sway events: dial unix "));

  sway.stallEverything(true);
  auto silent = OpenSubscription(Context::background(), sway.socketPath(), kSubscriptionPayload, 100ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message(), "subscribe to Sway events: sway ipc request canceled: context deadline exceeded");
  EXPECT_TRUE(silent.error().is(ErrorKind::deadlineExceeded));

  sway.stallEverything(false);
  sway.setReply(message_type::subscribe, R"({"success":false})");
  auto rejected = OpenSubscription(Context::background(), sway.socketPath(), kSubscriptionPayload, 1s);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().message(), "subscribe to Sway events: sway rejected event subscription");
}

TEST(CompositorGone, AMissingPathOrARefusedConnection) {
  FakeSway sway;
  const Context ctx = Context::background();
  EXPECT_FALSE(compositorGone(sway.socketPath(), ctx));
  EXPECT_TRUE(compositorGone(sway.directory() + "/missing", ctx));
  sway.refuseConnections();
  EXPECT_TRUE(compositorGone(sway.socketPath(), ctx));
  sway.listenAgain();
  EXPECT_FALSE(compositorGone(sway.socketPath(), ctx)) << "a restarted compositor on the same path";
}

TEST(EndpointGone, OnlyAMissingPathCounts) {
  FakeSway sway;
  EXPECT_FALSE(endpointGone(sway.socketPath()));
  EXPECT_TRUE(endpointGone(sway.directory() + "/missing"));
  const std::string dangling = sway.directory() + "/dangling";
  ASSERT_EQ(::symlink("/nonexistent/target", dangling.c_str()), 0);
  EXPECT_FALSE(endpointGone(dangling)) << "the link itself exists";
}

}  // namespace
}  // namespace quorvex
