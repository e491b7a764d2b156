// SPDX-License-Identifier: MIT
#include "ipc/conn.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw_peer.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Exercises a single Conn at the level of bytes, errors, signals and descriptors. FakeSway plays
// the compositor where a scripted reply is enough, and RawPeer where the test must control the
// socket itself. Tests get their connection from dial, which records a failed connect as a test
// failure and returns null, then exchange messages and check the error text and whether the
// connection is still open. An exchange that is canceled or times out closes the connection, while
// a payload refused before writing leaves it usable.
std::unique_ptr<Conn> dial(const std::string& path) {
  auto conn = Conn::Dial(Context::background(), path);
  EXPECT_TRUE(conn) << conn.error().message();
  return conn ? std::move(*conn) : nullptr;
}

TEST(Conn, GetTreeRequestIsExactlyTheFourteenHeaderBytes) {
  RawPeer peer;
  std::string received;
  std::jthread server([&] {
    UniqueFd client = peer.accept();
    char head[kHeaderSize];
    // MSG_WAITALL keeps recv waiting for all fourteen bytes, because a stream socket may otherwise
    // hand over fewer.
    ASSERT_EQ(::recv(client.get(), head, sizeof(head), MSG_WAITALL), static_cast<ssize_t>(kHeaderSize));
    received.assign(head, sizeof(head));
    // The length is given explicitly because the text contains zero bytes, at which a plain C
    // string would end. It is 6 bytes of magic, 4 of length (2), 4 of type (4) and the 2 payload
    // bytes.
    RawPeer::writeAll(client.get(), std::string("i3-ipc\2\0\0\0\4\0\0\0{}", 16));
    received += RawPeer::readAll(client.get());  // anything more the client sent, until it closes
  });
  auto conn = dial(peer.path());
  auto reply = conn->Request(message_type::getTree, {});
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->type, message_type::getTree);
  EXPECT_EQ(reply->payload, "{}");
  // Close has to come before the join: the server reads until the client hangs up, so joining
  // first would wait forever. After the join, received can be read without a race.
  ASSERT_TRUE(conn->Close());
  server.join();
  EXPECT_EQ(received, std::string("i3-ipc\0\0\0\0\4\0\0\0", 14));
}

TEST(Conn, PayloadAtTheLimitIsSentAndOneByteMoreIsRefusedBeforeWriting) {
  FakeSway sway;
  auto conn = dial(sway.socketPath());
  const std::string largest(kMaxPayloadSize, 'x');
  auto reply = conn->Request(message_type::runCommand, largest);
  ASSERT_TRUE(reply) << reply.error().message();
  {
    const auto requests = sway.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, largest);
  }

  auto refused = conn->Request(message_type::runCommand, std::string(kMaxPayloadSize + 1, 'x'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "sway ipc payload is too large: 67108865 bytes exceeds 67108864");
  // Nothing reached the peer: the connection is still in step and the next exchange works.
  auto next = conn->Request(message_type::getTree, {});
  ASSERT_TRUE(next) << next.error().message();
  // The two are the largest command and the tree request; the refused payload left no trace.
  EXPECT_EQ(sway.requests().size(), 2u);
}

struct ReplyFault {
  FakeFault fault;
  const char* message;
};

class ConnReplyFaults : public ::testing::TestWithParam<ReplyFault> {};

TEST_P(ConnReplyFaults, BrokenReplyGivesItsError) {
  FakeSway sway;
  sway.setFault(message_type::getTree, GetParam().fault);
  auto conn = dial(sway.socketPath());
  // The deadline only keeps the test from hanging if a fault goes unnoticed; a different message
  // would then fail it.
  auto reply = conn->Request(Context::background().withTimeout(10s), message_type::getTree, {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), GetParam().message);
}

// A peer that closes before sending any of the reply gives "EOF"; one that stops inside the header
// or payload gives "unexpected EOF". The oversized length is one byte above the limit of 67108864.
INSTANTIATE_TEST_SUITE_P(Faults, ConnReplyFaults,
                         ::testing::Values(ReplyFault{FakeFault::badMagic, "invalid sway ipc magic"},
                                           ReplyFault{FakeFault::oversizedLength,
                                                      "sway ipc payload is too large: 67108865 bytes exceeds 67108864"},
                                           ReplyFault{FakeFault::closeMidHeader, "unexpected EOF"},
                                           ReplyFault{FakeFault::closeMidPayload, "unexpected EOF"},
                                           ReplyFault{FakeFault::closeBeforeReply, "EOF"}));

TEST(Conn, StopEndsABlockedReadAtOnceAndClosesTheConnection) {
  FakeSway sway;
  auto conn = dial(sway.socketPath());
  std::stop_source stop;
  std::jthread stopper([&] {
    // This test sends no request, so there is none to wait for; the sleep gives the read time to
    // block.
    sway.waitForRequests(0);
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  auto read = conn->Read(Context{stop.get_token(), std::nullopt});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "sway ipc read canceled: context canceled");
  EXPECT_TRUE(read.error().is(ErrorKind::canceled));
  EXPECT_TRUE(conn->closed());
}

TEST(Conn, StopBeforeTheExchangeCancelsIt) {
  FakeSway sway;
  auto conn = dial(sway.socketPath());
  std::stop_source stop;
  stop.request_stop();
  auto reply = conn->Request(Context{stop.get_token(), std::nullopt}, message_type::getTree, {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "sway ipc request canceled: context canceled");
  // Even a stop requested beforehand closes the connection, so a caller has to dial again after
  // any cancellation shown here.
  EXPECT_TRUE(conn->closed());
}

TEST(Conn, DeadlineEndsASilentRequest) {
  FakeSway sway;
  sway.stallEverything(true);
  auto conn = dial(sway.socketPath());
  auto reply = conn->Request(Context::background().withTimeout(100ms), message_type::getTree, {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "sway ipc request canceled: context deadline exceeded");
  EXPECT_TRUE(reply.error().is(ErrorKind::deadlineExceeded));
  // The message says "canceled" for deadlines too, so callers must tell the two apart by kind and
  // not by text.
  EXPECT_FALSE(reply.error().is(ErrorKind::canceled));
  EXPECT_TRUE(conn->closed());
  EXPECT_EQ(sway.requests().size(), 1u);  // the request went out; only the reply was missing
}

TEST(Conn, CloseTwiceIsFineAndLaterExchangesReportTheClosedConnection) {
  FakeSway sway;
  auto conn = dial(sway.socketPath());
  EXPECT_TRUE(conn->Close());
  EXPECT_TRUE(conn->Close());
  auto reply = conn->Request(message_type::getTree, {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "sway ipc connection is closed");
  auto read = conn->Read();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "sway ipc connection is closed");
}

TEST(Conn, DialErrorIsThePlatformsConnectError) {
  FakeSway sway;
  const std::string missing = sway.directory() + "/no-such.sock";
  auto conn = Conn::Dial(Context::background(), missing);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().message(), "dial unix " + missing + ": connect: No such file or directory");
  // The system's error number stays available beside the text, so a missing socket (ENOENT) can be
  // told from one that refuses (ECONNREFUSED).
  EXPECT_EQ(conn.error().errnum(), ENOENT);

  sway.refuseConnections();
  auto refused = Conn::Dial(Context::background(), sway.socketPath());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().errnum(), ECONNREFUSED);
}

TEST(Conn, WritingToAVanishedPeerIsAnErrorNotSigpipe) {
  // SIGPIPE keeps its default action here, which would end the test program.
  struct sigaction previous {};
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaultAction, &previous);

  RawPeer peer;
  auto conn = dial(peer.path());
  // Connecting to a listening Unix socket succeeds before the peer accepts, so dial can return
  // first and no server thread is needed. Accepting and closing here leaves the client with a dead
  // connection.
  peer.accept().reset();  // the peer hangs up at once
  auto reply = conn->Request(message_type::runCommand, std::string(1 << 20, 'x'));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), ::testing::AnyOf(StartsWith("write: "), StartsWith("EOF")));
  ::sigaction(SIGPIPE, &previous, nullptr);
}

// An empty handler is needed because SIGUSR1 would end the process by default, and an ignored
// signal would not interrupt system calls.
extern "C" void ignoreSignal(int) {}

TEST(Conn, InterruptedSystemCallsAreRetried) {
  // A handler without SA_RESTART makes every blocking call fail with EINTR while signals come in.
  struct sigaction action {};
  struct sigaction previous {};
  // The braces above zero the flags, which leaves SA_RESTART unset.
  action.sa_handler = ignoreSignal;
  ::sigaction(SIGUSR1, &action, &previous);

  FakeSway sway;
  sway.setReplyHandler([](const RecordedRequest& request) -> std::optional<Message> {
    // Delaying the reply by 300 ms while a signal comes about every 5 ms interrupts the waiting
    // client dozens of times.
    std::this_thread::sleep_for(300ms);
    return Message{request.type, "[]"};
  });
  auto conn = dial(sway.socketPath());
  // Taken here because pthread_self inside the lambda would name the interrupting thread instead
  // of the one making the request.
  const pthread_t requester = ::pthread_self();
  std::atomic<bool> done = false;
  std::jthread interrupter([&] {
    while (!done) {
      ::pthread_kill(requester, SIGUSR1);
      std::this_thread::sleep_for(5ms);
    }
  });
  auto reply = conn->Request(Context::background().withTimeout(10s), message_type::getTree, {});
  done = true;
  // The interrupter must have finished before the old action is restored; a late SIGUSR1 could
  // otherwise meet the default action and end the test program.
  interrupter.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->payload, "[]");
}

std::set<int> openDescriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
  }
  // The listing includes the descriptor of the directory stream itself, which is gone once this
  // function returns. It must be looked up while the stream is still open.
  fds.erase(::dirfd(dir));
  ::closedir(dir);
  return fds;
}

TEST(Conn, EveryDescriptorIsCloseOnExec) {
  FakeSway sway;  // its own descriptors exist before the baseline
  const std::set<int> before = openDescriptors();
  auto conn = dial(sway.socketPath());
  ASSERT_TRUE(conn->Request(message_type::getTree, {}));
  std::size_t checked = 0;
  // The fake runs in this process, so the socket it accepted may be listed and is then checked as
  // well as the client's own.
  for (int fd : openDescriptors()) {
    if (before.contains(fd)) continue;
    ++checked;
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
  }
  // Guards against a loop that skipped everything and so passed without checking a descriptor.
  EXPECT_GE(checked, 1u);
}

}  // namespace
}  // namespace quorvex
