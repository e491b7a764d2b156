// SPDX-License-Identifier: MIT
#include "ipc/event_stream.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/unique_fd.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// Drives a stream on a thread of its own the way the daemon's loop does: poll its descriptor
// (or sleep until a reconnect is due), then take what arrived.
class Stream {
 public:
  // The thread starts in the constructor body, when the other members are already initialised,
  // because run() uses them at once. The promise is fulfilled after run() has returned, which is
  // what endsWithin() waits for.
  explicit Stream(const std::string& socket) : stream_(socket) {
    thread_ = std::jthread([this](std::stop_token stop) {
      run(stop);
      done_.set_value();
    });
  }
  // Gives the oldest event not yet handed out, waiting up to the timeout for one to arrive;
  // nullopt means that none came. The predicate is checked before sleeping, so an event queued
  // earlier is returned without a wait.
  std::optional<Event> next(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mu_);
    if (!arrived_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }
  std::size_t waiting() {
    std::lock_guard lock(mu_);
    return events_.size();
  }
  // Waiting on the future does not consume it, so this may be asked repeatedly. True means that
  // run() has also closed the stream.
  bool endsWithin(std::chrono::milliseconds timeout) {
    return finished_.wait_for(timeout) == std::future_status::ready;
  }
  // Returns without waiting for the thread; pair it with endsWithin() to know that the loop has
  // finished.
  void stop() { thread_.request_stop(); }

 private:
  // Runs on the stream's own thread until a stop is requested, the stream ends or poll fails. Only
  // the queue is shared with the test thread, so only the queue is guarded by the mutex.
  void run(std::stop_token stop) {
    // The context has the stop token and no deadline, so a take() that is waiting for Sway can be
    // cut short by a stop.
    const Context ctx{stop, std::nullopt};
    // poll() cannot watch a stop token, so a stop is turned into a readable descriptor. It is
    // declared before the callback so that the callback is gone before the descriptor closes.
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Runs on whichever thread requests the stop, or right here if the stop came first. In both
    // cases the eventfd stays readable, so a stop just before poll() is not lost.
    std::stop_callback onStop(stop, [&] {
      const std::uint64_t one = 1;
      (void)!::write(wake.get(), &one, sizeof one);
    });
    while (!stop.stop_requested() && !stream_.ended()) {
      // Without a due time poll() sleeps until one of the descriptors has something.
      int timeoutMs = -1;
      if (auto due = stream_.dueAt()) {
        const auto now = EventStream::Clock::now();
        // Rounds up: with 0.4 ms left the timeout is 1, not 0. Rounding down would wake the loop
        // before the stream is due and make it spin. A time already past gives 0, since a negative
        // timeout would mean waiting forever.
        timeoutMs =
            *due <= now ? 0 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count());
      }
      // Built anew on each pass because the stream's descriptor changes with a reconnect. While
      // there is no connection it is -1, which poll() ignores, leaving the timeout and the wake
      // descriptor to end the sleep.
      pollfd fds[2] = {{wake.get(), POLLIN, 0}, {stream_.fd(), POLLIN, 0}};
      if (::poll(fds, 2, timeoutMs) < 0 || fds[0].revents != 0) break;
      // Called without the mutex, since it may connect and wait for replies; next() and waiting()
      // must not be held up by that.
      std::vector<Event> taken = stream_.take(ctx);
      EXPECT_LE(taken.size(), EventStream::kBurst);
      std::lock_guard lock(mu_);
      for (Event& event : taken) events_.push_back(std::move(event));
      // Also notifies when nothing was taken, which is harmless because next() checks the queue
      // again.
      arrived_.notify_all();
    }
    // Closing comes before the promise is fulfilled, so a test that sees the stream end can go on
    // to expect the connection closed.
    stream_.close();
  }

  EventStream stream_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<Event> events_;
  std::promise<void> done_;
  // Must stay below done_, since members are initialised in declaration order.
  std::future<void> finished_ = done_.get_future();
  // Declared last so that it is destroyed first: its destructor requests a stop and joins while
  // the stream, the mutex and the queue still exist.
  std::jthread thread_;
};

// Doubled braces are literal ones to fmt. An id of 5 gives
// {"change":"focus","container":{"id":5,"name":"w5"}}.
std::string windowEventJson(int id) {
  return fmt::format(R"({{"change":"focus","container":{{"id":{},"name":"w{}"}}}})", id, id);
}

// A fake Sway and a stream connected to it, subscribed before the test body runs.
class SubscribedStream : public ::testing::Test {
 protected:
  // An event pushed before the subscription exists would have nobody to go to, so the body waits
  // for it; a failed assertion here skips the body.
  void SetUp() override { ASSERT_TRUE(sway.waitForSubscribers(1)); }

  // The order matters twice: the stream needs the fake's socket path to start, and on the way out
  // its thread is joined before the fake goes away.
  FakeSway sway;
  Stream stream{sway.socketPath()};
};

TEST_F(SubscribedStream, SubscribesWithTheExactPayloadAndDeliversEvents) {
  ASSERT_EQ(sway.requests().size(), 2u);  // the fake says it is Sway 1.7, which has no output events
  EXPECT_EQ(sway.requests().at(0).type, message_type::getVersion);
  EXPECT_EQ(sway.requests().at(1).type, message_type::subscribe);
  EXPECT_EQ(sway.requests().at(1).payload, R"(["window","workspace","shutdown"])");
  // Counted by hand: 8 + 11 + 10 for the quoted names, 2 commas and 2 brackets make 33, so no
  // space may slip into the JSON.
  EXPECT_EQ(sway.requests().at(1).payload.size(), 33u);

  ASSERT_EQ(sway.pushEvent(message_type::windowEvent, windowEventJson(5)), 1u);
  ASSERT_EQ(sway.pushEvent(message_type::workspaceEvent, R"({"change":"init","current":{"id":9}})"), 1u);
  auto first = stream.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Type, "window");
  EXPECT_EQ(first->Container->ID, 5);
  auto second = stream.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Type, "workspace");
  EXPECT_EQ(second->Change, "init");
}

// Nobody behind the path at start: no socket file, or the file a crashed Sway left behind.
TEST(EventStream, AbsentOrRefusingSocketGivesTheSyntheticShutdownAtOnce) {
  for (const bool leftBehind : {false, true}) {
    SCOPED_TRACE(leftBehind ? "socket file left behind" : "no socket file");
    FakeSway sway;
    std::string socket = sway.directory() + "/never.sock";
    if (leftBehind) {
      sway.refuseConnections();
      socket = sway.socketPath();
    }
    Stream stream(socket);
    auto event = stream.next(700ms);
    ASSERT_TRUE(event) << "before the first retry";
    EXPECT_EQ(event->Type, "shutdown");
    EXPECT_EQ(event->Change, "endpoint-gone");
    EXPECT_TRUE(stream.endsWithin(5s));
  }
}

TEST_F(SubscribedStream, SwaysShutdownIsGivenAndEndsTheStream) {
  sway.pushEvent(message_type::shutdownEvent, R"({"change":"exit"})");
  auto event = stream.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Type, "shutdown");
  EXPECT_EQ(event->Change, "exit");
  EXPECT_TRUE(stream.endsWithin(5s));
  EXPECT_TRUE(sway.waitUntil([](const FakeSway& s) { return s.openConnections() == 0; }))
      << "the stream closes its connection";
}

TEST_F(SubscribedStream, CrashWithTheSocketGoneGivesEndpointGone) {
  // The path goes first. Were the connections dropped first, the stream could look while the
  // socket still accepts and subscribe again instead of ending.
  sway.removeSocket();
  sway.dropConnections();
  auto event = stream.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Change, "endpoint-gone");
  EXPECT_TRUE(stream.endsWithin(5s));
}

TEST_F(SubscribedStream, CrashLeavingTheSocketFileIsNoticedWithoutTheReconnectDelay) {
  sway.crash();
  auto event = stream.next(700ms);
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
  auto event = stream.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Container->ID, 8);
}

TEST_F(SubscribedStream, UndecodableEventIsTreatedAsABrokenConnection) {
  // The frame is well formed and the JSON parses, but a string does not fit the integer "pid". The
  // count of 2 is the first subscription and its replacement, with no look at Sway between them.
  sway.pushEvent(message_type::windowEvent, R"({"change":"focus","container":{"pid":"x"}})");
  ASSERT_TRUE(
      sway.waitUntil([](const FakeSway& s) { return s.acceptedConnections() == 2 && s.subscribedConnections() == 1; }));
  // The event that failed to decode is dropped, not handed out half filled.
  EXPECT_EQ(stream.waiting(), 0u);
  // Adds two connections to the 2 so far: the look at whether Sway listens, then the new
  // subscription.
  sway.pushRaw("garbage that is no frame at all");
  // A stream that breaks (unlike an event that does not decode) also costs a look at Sway.
  ASSERT_TRUE(
      sway.waitUntil([](const FakeSway& s) { return s.acceptedConnections() == 4 && s.subscribedConnections() == 1; }));
  EXPECT_EQ(stream.waiting(), 0u);
}

TEST(EventStream, ABurstIsTakenInOrderAFewAtATimeWithTheShutdownLast) {
  FakeSway sway;
  // Used directly, without the thread of the Stream helper, so that each take() and the state
  // after it can be checked step by step.
  EventStream stream(sway.socketPath());
  EXPECT_EQ(stream.fd(), -1);
  ASSERT_TRUE(stream.dueAt()) << "the first attempt is due at once";
  const Context ctx = Context::background();
  // The first take() connects and subscribes; it gives no events, but afterwards there is a
  // descriptor to poll and nothing is due.
  EXPECT_TRUE(stream.take(ctx).empty());
  ASSERT_GE(stream.fd(), 0) << "subscribed";
  ASSERT_TRUE(sway.waitForSubscribers(1));
  EXPECT_FALSE(stream.dueAt());
  EXPECT_TRUE(stream.take(ctx).empty()) << "nothing has arrived, and nothing waits for it";
  EXPECT_FALSE(stream.dueAt());

  // Twenty events and the shutdown are sent before any is taken, so a backlog builds up that has
  // to come out over several calls.
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(sway.pushEvent(message_type::windowEvent, windowEventJson(i)), 1u);
  ASSERT_EQ(sway.pushEvent(message_type::shutdownEvent, R"({"change":"exit"})"), 1u);
  std::vector<std::int64_t> ids;
  std::optional<Event> last;
  // The limit of 100 rounds turns a stream that never ends into a failed check instead of a hang.
  for (int round = 0; round < 100 && !stream.ended(); ++round) {
    // Events read beyond a burst make the stream due at once: the socket may not wake anyone.
    pollfd entry{stream.fd(), POLLIN, 0};
    // Either more events are already buffered or the socket must become readable within 5 s.
    // Polling alone could stall, since buffered events no longer show on the descriptor.
    ASSERT_TRUE(stream.dueAt() || ::poll(&entry, 1, 5000) == 1);
    std::vector<Event> taken = stream.take(ctx);
    EXPECT_LE(taken.size(), EventStream::kBurst);
    for (Event& event : taken) {
      ASSERT_FALSE(last) << "nothing after the shutdown";
      if (event.Type == "shutdown") {
        last = std::move(event);
      } else {
        ids.push_back(event.Container->ID);
      }
    }
  }
  std::vector<std::int64_t> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(ids, expected) << "none dropped, none reordered";
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Change, "exit");
  EXPECT_TRUE(stream.ended());
  // After the shutdown the stream is inert: no descriptor, no due time, and further calls to
  // take() give nothing.
  EXPECT_EQ(stream.fd(), -1);
  EXPECT_FALSE(stream.dueAt());
  EXPECT_TRUE(stream.take(ctx).empty());
  EXPECT_TRUE(sway.waitUntil([](const FakeSway& s) { return s.openConnections() == 0; }));
}

TEST_F(SubscribedStream, StopEndsTheStreamAndClosesItsConnection) {
  stream.stop();
  EXPECT_TRUE(stream.endsWithin(2s));
  EXPECT_EQ(stream.waiting(), 0u);
  EXPECT_TRUE(sway.waitUntil([](const FakeSway& s) { return s.openConnections() == 0; }));
}

TEST(EventStream, StopCutsASubscriptionThatSwayNeverAnswers) {
  FakeSway sway;
  sway.stallEverything(true);
  EventStream stream(sway.socketPath());
  std::stop_source stop;
  // take() blocks here until Sway replies, so it runs on another thread while this one requests
  // the stop.
  auto taking = std::async(std::launch::async, [&] { return stream.take(Context{stop.get_token(), std::nullopt}); });
  // Once the request has reached the fake, the stop is sure to hit a subscription in progress
  // rather than one not yet begun.
  ASSERT_TRUE(sway.waitForRequests(1));
  EXPECT_EQ(taking.wait_for(100ms), std::future_status::timeout) << "waits for the subscription's reply";
  stop.request_stop();
  ASSERT_EQ(taking.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(taking.get().empty());
  EXPECT_FALSE(stream.ended()) << "a stop is no reason to give up on Sway";
  EXPECT_EQ(stream.fd(), -1);
}

TEST(EventStream, SubscriptionRefusedBySwayIsRetried) {
  FakeSway sway;
  sway.setReply(message_type::subscribe, R"({"success":false})");
  Stream stream(sway.socketPath());
  // Changing the reply before both requests are in could let the first attempt succeed, and the
  // connection count below would then be 1.
  ASSERT_TRUE(sway.waitForRequests(2));  // its version, then the subscription
  sway.setReply(message_type::subscribe, R"({"success":true})");
  ASSERT_TRUE(sway.waitForSubscribers(1, 5s));
  // One connection for the refused attempt and one for the retry: a refusal does not set off a
  // separate look at Sway.
  EXPECT_EQ(sway.acceptedConnections(), 2u);
  EXPECT_EQ(stream.waiting(), 0u);
}

// Takes the stages in turn: the timeout argument, the connection, a reply that does not come, and
// a reply that says no. The prefix of the message tells connecting from subscribing.
TEST(OpenSubscription, ReportsWhatFailed) {
  FakeSway sway;
  // The fake is listening, so it is the zero timeout alone that fails.
  auto badTimeout = OpenSubscription(Context::background(), sway.socketPath(), 0s);
  ASSERT_FALSE(badTimeout);
  EXPECT_EQ(badTimeout.error().message(), "sway subscription timeout must be positive");

  auto missing = OpenSubscription(Context::background(), sway.directory() + "/x.sock", 1s);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("connect to Sway events: dial unix "));

  // The connection succeeds and the reply stays away, so the 100 ms run out. The error keeps its
  // deadlineExceeded kind through the added prefix, which callers can test instead of the text.
  sway.stallEverything(true);
  auto silent = OpenSubscription(Context::background(), sway.socketPath(), 100ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message(), "subscribe to Sway events: sway ipc request canceled: context deadline exceeded");
  EXPECT_TRUE(silent.error().is(ErrorKind::deadlineExceeded));

  // Replies must flow again, or the next call would run into its timeout instead of the rejection.
  sway.stallEverything(false);
  sway.setReply(message_type::subscribe, R"({"success":false})");
  auto rejected = OpenSubscription(Context::background(), sway.socketPath(), 1s);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().message(), "subscribe to Sway events: sway rejected event subscription");
}

TEST(OpenSubscription, AsksTheVersionFirstAndOutputEventsOnlyOfASwayThatSendsThem) {
  struct Case {
    std::string versionReply;
    std::string shown;  // empty: not known
    bool outputEvents;
  };
  // Output events start at 1.9: 1.8.1 is below, and 1.12 is above because the minor is compared as
  // a number. 2.0 qualifies by its major although its minor is 0. Without "human_readable" the
  // shown text is made from the numbers, 2 and 0 giving "2.0".
  const Case cases[] = {
      {R"({"human_readable":"1.7","major":1,"minor":7,"patch":0})", "1.7", false},
      {R"({"human_readable":"1.8.1","major":1,"minor":8,"patch":1})", "1.8.1", false},
      {R"({"human_readable":"1.9","major":1,"minor":9,"patch":0})", "1.9", true},
      {R"({"human_readable":"1.12-dev","major":1,"minor":12,"patch":0})", "1.12-dev", true},
      {R"({"major":2,"minor":0})", "2.0", true},
      {R"([])", "", true},  // a Sway that cannot say is taken for the newest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versionReply);
    FakeSway sway;
    sway.setReply(message_type::getVersion, c.versionReply);
    // An older Sway than it claims refuses the output events: that costs only those.
    sway.setReplyHandler([](const RecordedRequest& request) -> std::optional<Message> {
      if (request.type != message_type::subscribe || request.payload != R"(["output"])") return std::nullopt;
      return Message{message_type::subscribe, R"({"success":false})"};
    });
    auto subscription = OpenSubscription(Context::background(), sway.socketPath(), 2s);
    // Succeeds in the rows that ask for output events too, although the fake refuses them.
    ASSERT_TRUE(subscription) << subscription.error().message();
    EXPECT_EQ(subscription->version.Known, !c.shown.empty());
    EXPECT_EQ(subscription->version.HumanReadable, c.shown);
    std::vector<std::string> asked;
    for (const RecordedRequest& request : sway.requests()) asked.push_back(fmt::format("{} {}", request.type, request.payload));
    // Output events are asked for in a request of their own, after the main three, so a refusal
    // cannot take those down. "7 " is the version request, whose payload is empty.
    std::vector<std::string> expected{"7 ", R"(2 ["window","workspace","shutdown"])"};
    if (c.outputEvents) expected.push_back(R"(2 ["output"])");
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(sway.subscribedConnections(), 1u);
  }
}

TEST(CompositorGone, AMissingPathOrARefusedConnection) {
  // One fake goes through listening, refusing and listening again on the same path, so the answer
  // has to come from a fresh attempt each time and not from the file's existence.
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
  // The target does not exist, so a check that follows links would call this path missing.
  ASSERT_EQ(::symlink("/nonexistent/target", dangling.c_str()), 0);
  EXPECT_FALSE(endpointGone(dangling)) << "the link itself exists";
}

}  // namespace
}  // namespace quorvex
