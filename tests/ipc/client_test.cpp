// SPDX-License-Identifier: MIT
#include "ipc/client.hpp"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Runs a Client against a FakeSway listening on a real socket path, and feeds literal payloads to
// the functions that judge Sway's replies. A Client test sets up the fake, sends requests, then
// compares the returned error with what the fake recorded: connections accepted, requests seen,
// commands received. Faults and stalls have to be set before the request they should affect. The
// rule tested most is about repeating: a tree request may go out again over a new connection,
// while a command whose connection failed is reported as having an unknown outcome and is not sent
// again. This context carries neither deadline nor stop token, so only the client's own timeout
// limits a request.
const Context kNoLimit = Context::background();

// Dialing is lazy: constructing the client opens nothing, and the first request connects. Three
// tree requests and one command then share that connection, so the fake counts a single accept.
TEST(Client, FirstRequestDialsAndLaterRequestsReuseTheConnection) {
  FakeSway sway;
  Client client(sway.socketPath());
  EXPECT_FALSE(client.connected());
  for (int i = 0; i < 3; ++i) {
    auto reply = client.Request(kNoLimit, message_type::getTree, {});
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(reply->type, message_type::getTree);
  }
  ASSERT_TRUE(client.RunCommand(kNoLimit, "[con_id=7] title_format \"x\""));
  EXPECT_EQ(sway.acceptedConnections(), 1u);
  EXPECT_THAT(sway.commands(), ElementsAre("[con_id=7] title_format \"x\""));
}

TEST(Client, DefaultTimeoutIsFiveSeconds) {
  EXPECT_EQ(makeClient("/nowhere")->requestTimeout(), 5s);
  // Zero and negative timeouts select the default instead of making each request expire at once.
  EXPECT_EQ(Client("/nowhere", 0s).requestTimeout(), 5s);
  EXPECT_EQ(Client("/nowhere", -1s).requestTimeout(), 5s);
  EXPECT_EQ(Client("/nowhere", 250ms).requestTimeout(), 250ms);
}

TEST(Context, DerivedDeadlineIsTheEarlierOneAndHugeTimeoutsDoNotWrap) {
  const Context base = Context::background();
  EXPECT_FALSE(base.canEnd());
  // Adding the largest duration to the current time would overflow into the past, so such a
  // timeout has to mean no deadline at all.
  EXPECT_FALSE(base.withTimeout(std::chrono::nanoseconds::max()).canEnd());
  const Context soon = base.withTimeout(1s);
  ASSERT_TRUE(soon.deadline);
  // A child context can shorten its parent's deadline but not extend it: one hour asked under a
  // one-second parent keeps the parent's time point, while one millisecond gives an earlier one.
  EXPECT_EQ(soon.withTimeout(1h).deadline, soon.deadline);
  EXPECT_LT(*soon.withTimeout(1ms).deadline, *soon.deadline);
  // A negative timeout puts the deadline in the past, so the context has ended as soon as it is
  // made.
  EXPECT_TRUE(base.withTimeout(-1s).ended());
  EXPECT_TRUE(base.withTimeout(-1s).err().is(ErrorKind::deadlineExceeded));
  EXPECT_EQ(base.withTimeout(-1s).err().message(), "context deadline exceeded");
}

// Reading the tree changes nothing in Sway, so repeating the request is harmless and the caller
// sees only success. The two accepts are the first dial and the redial.
TEST(Client, TreeRequestSurvivesACompositorThatDroppedTheConnection) {
  FakeSway sway;
  Client client(sway.socketPath());
  ASSERT_TRUE(client.GetTree(kNoLimit));
  // The client is idle here and still holds its end of the socket, so it finds the loss only
  // during the next exchange.
  sway.dropConnections();
  auto tree = client.GetTree(kNoLimit);
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(sway.acceptedConnections(), 2u);
}

TEST(Client, CommandOverADroppedConnectionHasAnUnknownOutcomeAndIsNotRepeated) {
  FakeSway sway;
  Client client(sway.socketPath());
  ASSERT_TRUE(client.RunCommand(kNoLimit, "nop first"));
  sway.dropConnections();
  auto second = client.RunCommand(kNoLimit, "nop second");
  ASSERT_FALSE(second);
  // The two kinds stay apart: this one means that no usable exchange took place, the other that a
  // reply arrived but could not be interpreted.
  EXPECT_TRUE(second.error().is(ErrorKind::commandOutcomeUnknown));
  EXPECT_FALSE(second.error().is(ErrorKind::commandResponseInvalid));
  EXPECT_THAT(second.error().message(), StartsWith("sway command outcome is unknown after connection failure: "));
  EXPECT_FALSE(client.connected());
  ASSERT_TRUE(client.RunCommand(kNoLimit, "nop third"));  // dials again
  EXPECT_EQ(sway.acceptedConnections(), 2u);
  // The missing "nop second" shows that the client did not resend it on its own, even though the
  // next command dials successfully.
  EXPECT_THAT(sway.commands(), ElementsAre("nop first", "nop third"));
}

// The command is recorded before its reply breaks off, so Sway may have run it. The fault applies
// to one reply only, so a repeated attempt would succeed and show up as a second recorded command.
TEST(Client, CommandThatReachedSwayButLostItsReplyIsNotRepeated) {
  FakeSway sway;
  sway.setFault(message_type::runCommand, FakeFault::closeMidPayload, 1);
  Client client(sway.socketPath());
  auto result = client.RunCommand(kNoLimit, "nop once");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(ErrorKind::commandOutcomeUnknown));
  EXPECT_EQ(result.error().message(), "sway command outcome is unknown after connection failure: unexpected EOF");
  EXPECT_THAT(sway.commands(), ElementsAre("nop once"));
}

TEST(Client, MissingSocketGivesTheConnectErrorWithoutPrefix) {
  FakeSway sway;
  const std::string missing = sway.directory() + "/gone.sock";
  Client client(missing);
  // Both types are tried because they differ in how later failures are treated. When the dial
  // itself fails nothing has been sent, so even a command has a known outcome and gets the bare
  // connect error.
  for (MessageType type : {message_type::getTree, message_type::runCommand}) {
    auto reply = client.Request(kNoLimit, type, type == message_type::runCommand ? "nop" : "");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), "dial unix " + missing + ": connect: No such file or directory");
    EXPECT_FALSE(reply.error().is(ErrorKind::commandOutcomeUnknown));
  }
}

// Running out of time is not a reason to try again, although the message keeps the "after
// reconnect" wording used for tree requests. The single recorded request and connection prove that
// there was one attempt.
TEST(Client, SilentCompositorTimesOutOnceWithoutASecondAttempt) {
  FakeSway sway;
  sway.stallEverything(true);
  Client client(sway.socketPath(), 200ms);
  auto tree = client.Request(kNoLimit, message_type::getTree, {});
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(),
            "sway ipc request failed after reconnect: sway ipc request canceled: context deadline exceeded");
  // The kind is still found beneath the prefixes added around the original error.
  EXPECT_TRUE(tree.error().is(ErrorKind::deadlineExceeded));
  EXPECT_EQ(sway.requests().size(), 1u);
  EXPECT_EQ(sway.acceptedConnections(), 1u);
}

TEST(Client, FailedTreeAttemptIsRepeatedOverANewConnection) {
  FakeSway sway;
  // One faulty reply spoils the first attempt only, so the repeat over a second connection
  // succeeds.
  sway.setFault(message_type::getTree, FakeFault::badMagic, 1);
  Client client(sway.socketPath());
  auto tree = client.GetTree(kNoLimit);
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(sway.acceptedConnections(), 2u);

  // Two faulty replies use up both attempts. There is no third, and the error of the last one is
  // returned with its prefix.
  sway.setFault(message_type::getTree, FakeFault::badMagic, 2);
  auto failed = client.GetTree(kNoLimit);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "sway ipc request failed after reconnect: invalid sway ipc magic");
}

// Only tree requests get a second attempt. The fault would be gone by then, so a retry would turn
// this failure into a success and raise the request count to two.
TEST(Client, OtherRequestTypesAreTriedOnce) {
  FakeSway sway;
  sway.setFault(message_type::getConfig, FakeFault::closeBeforeReply, 1);
  Client client(sway.socketPath());
  auto config = client.GetConfig(kNoLimit);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().message(), "sway ipc request failed: EOF");
  EXPECT_EQ(sway.requests().size(), 1u);
}

TEST(Client, StopCancelsABlockedCommandAndTheCauseSaysSo) {
  FakeSway sway;
  sway.stallEverything(true);
  Client client(sway.socketPath());
  std::stop_source stop;
  std::jthread stopper([&] {
    // Stopping only after the fake has the request matters: a stop that came before sending would
    // be an ordinary cancellation, with no doubt about whether the command ran.
    sway.waitForRequests(1);
    stop.request_stop();
  });
  auto result = client.RunCommand(Context{stop.get_token(), std::nullopt}, "nop");
  ASSERT_FALSE(result);
  // One error answers to both kinds: the outcome is unknown, and the cause was a cancellation.
  // Callers can test for either.
  EXPECT_TRUE(result.error().is(ErrorKind::commandOutcomeUnknown));
  EXPECT_TRUE(result.error().is(ErrorKind::canceled));
  EXPECT_EQ(result.error().message(),
            "sway command outcome is unknown after connection failure: sway ipc request canceled: context canceled");
}

// Both checks come before the dial, which the final count of zero connections confirms. An
// oversized command is therefore a plain refusal and not an unknown outcome.
TEST(Client, EndedContextOrOversizedPayloadFailsBeforeConnecting) {
  FakeSway sway;
  Client client(sway.socketPath());
  std::stop_source stop;
  stop.request_stop();
  auto canceled = client.Request(Context{stop.get_token(), std::nullopt}, message_type::getTree, {});
  ASSERT_FALSE(canceled);
  EXPECT_EQ(canceled.error().message(), "sway ipc request canceled: context canceled");

  auto oversized = client.Request(kNoLimit, message_type::runCommand, std::string(kMaxPayloadSize + 1, ' '));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error().message(), "sway ipc payload is too large: 67108865 bytes exceeds 67108864");
  EXPECT_FALSE(oversized.error().is(ErrorKind::commandOutcomeUnknown));
  EXPECT_EQ(sway.acceptedConnections(), 0u);
}

TEST(Client, TreeAndConfigRepliesAreChecked) {
  FakeSway sway;
  FakeWindow window;
  window.id = 42;
  window.name = "editor";
  window.appId = "foot";
  window.focused = true;
  sway.setTree(fakeTreeJson({window}));
  sway.setConfigText("font pango:monospace 10\nbar {\n}\n");
  Client client(sway.socketPath());

  auto tree = client.GetTree(kNoLimit);
  ASSERT_TRUE(tree) << tree.error().message();
  // Following the last child at each level ends at the deepest node, which is the window because
  // the tree holds just one.
  const TreeNode* node = (*tree).get();
  while (node && !node->Nodes.empty()) node = node->Nodes.back().get();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->ID, 42);
  EXPECT_EQ(node->Name, "editor");

  auto config = client.GetConfig(kNoLimit);
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(*config, "font pango:monospace 10\nbar {\n}\n");

  // Only the type in the reply header changes; the payload is still a valid tree. The client must
  // reject it by type.
  sway.setReplyType(message_type::getTree, message_type::runCommand);
  auto wrongType = client.GetTree(kNoLimit);
  ASSERT_FALSE(wrongType);
  EXPECT_EQ(wrongType.error().message(), "unexpected Sway tree response type 0");

  // The matching type has to be restored first, or the type check would fail before the malformed
  // id is ever decoded.
  sway.setReplyType(message_type::getTree, message_type::getTree);
  sway.setTree(R"({"id": "seven"})");
  auto undecodable = client.GetTree(kNoLimit);
  ASSERT_FALSE(undecodable);
  EXPECT_THAT(undecodable.error().message(), StartsWith("decode Sway tree: "));

  sway.setReply(message_type::getConfig, R"({"config": 5})");
  auto badConfig = client.GetConfig(kNoLimit);
  ASSERT_FALSE(badConfig);
  EXPECT_THAT(badConfig.error().message(), StartsWith("decode Sway config: "));
}

// One reply and the verdict expected for it. The name becomes part of the generated test name, so
// it must be unique and hold only letters, digits and underscores.
struct ResponseCase {
  const char* name;
  MessageType type;
  const char* payload;
  const char* message;  // nullptr: accepted
  bool outcomeUnknown;  // kind commandResponseInvalid expected
};

class RunCommandResponses : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(RunCommandResponses, AreJudged) {
  const ResponseCase& c = GetParam();
  auto result = CheckRunCommandResponse(c.type, c.payload);
  // An accepted result holds no error, so the checks below must not be reached.
  if (!c.message) {
    EXPECT_TRUE(result) << result.error().message();
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), c.message);
  // Compared in both directions: a refusal by Sway is a definite answer and must not carry this
  // kind, while a malformed reply must.
  EXPECT_EQ(result.error().is(ErrorKind::commandResponseInvalid), c.outcomeUnknown);
  EXPECT_FALSE(result.error().is(ErrorKind::commandOutcomeUnknown));
}

// An empty list is not success, because nothing in it confirms that the command ran. With several
// failures the first one is reported, so true, "b", "c" gives "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, RunCommandResponses,
    ::testing::Values(
        ResponseCase{"success", 0, R"([{"success":true}])", nullptr, false},
        ResponseCase{"all_succeed", 0, R"([{"success":true},{"success":true,"error":"ignored"}])", nullptr, false},
        ResponseCase{"refused_with_text", 0, R"([{"success":false,"error":"No matching node."}])", "No matching node.",
                     false},
        ResponseCase{"refused_without_text", 0, R"([{"success":false}])", "unknown sway command error", false},
        ResponseCase{"first_failure_wins", 0,
                     R"([{"success":true},{"success":false,"error":"b"},{"success":false,"error":"c"}])", "b", false},
        ResponseCase{"empty_list", 0, "[]",
                     "invalid sway command response leaves outcome unknown: response contains no command result", true},
        ResponseCase{"wrong_type", 4, R"([{"success":true}])",
                     "invalid sway command response leaves outcome unknown: unexpected response type 4", true},
        ResponseCase{"success_as_string", 0, R"([{"success":"yes"}])",
                     "invalid sway command response leaves outcome unknown: decode response: json: cannot unmarshal "
                     "string into field \"success\" of type bool",
                     true},
        ResponseCase{"object_not_list", 0, R"({"success":true})",
                     "invalid sway command response leaves outcome unknown: decode response: json: cannot unmarshal "
                     "object into field \"\" of type []commandResult",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunCommandResponses, GarbageLeavesTheOutcomeUnknown) {
  auto result = CheckRunCommandResponse(0, "[{\"success\":tru");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(ErrorKind::commandResponseInvalid));
  // Only the prefix is compared, since the rest is the JSON parser's own wording.
  EXPECT_THAT(result.error().message(),
              StartsWith("invalid sway command response leaves outcome unknown: decode response: "));
}

TEST(RunCommandResponses, OneStatusPerBatchedCommand) {
  const auto mixed =
      CheckRunCommandResponses(0, R"([{"success":true},{"success":false,"error":"No matching node."}])", 2);
  // The outer result tells whether the reply could be used at all; the inner ones hold the status
  // of each command, in the order sent.
  ASSERT_TRUE(mixed.has_value());
  ASSERT_EQ(mixed->size(), 2u);
  EXPECT_TRUE((*mixed)[0].has_value());
  EXPECT_EQ((*mixed)[1].error().message(), "No matching node.");

  // Sway stops at a command it cannot parse: the rest did not run.
  const auto stopped = CheckRunCommandResponses(0, R"([{"success":false,"error":"bad"}])", 3);
  ASSERT_TRUE(stopped.has_value());
  // One status came back for three commands. The list is filled up to the number sent, so an index
  // still refers to the same command, and the added entries are definite failures.
  ASSERT_EQ(stopped->size(), 3u);
  EXPECT_EQ((*stopped)[2].error().message(), "sway ran no command after an invalid one");
  EXPECT_FALSE((*stopped)[2].error().is(ErrorKind::commandResponseInvalid));

  // Replies that cannot be matched to the single command sent: a wrong type, no status, an object
  // instead of a list, and two statuses for one command.
  for (const auto& [type, payload] : std::vector<std::pair<MessageType, std::string>>{
           {4, R"([{"success":true}])"}, {0, "[]"}, {0, "{}"}, {0, R"([{"success":true},{"success":true}])"}}) {
    const auto invalid = CheckRunCommandResponses(type, payload, 1);
    ASSERT_FALSE(invalid.has_value()) << payload;
    EXPECT_TRUE(invalid.error().is(ErrorKind::commandResponseInvalid)) << payload;
  }
}

TEST(SubscribeResponses, AreJudged) {
  EXPECT_TRUE(CheckSubscribeResponse(2, R"({"success":true})"));
  // A reply without a success field counts as a rejection, just like an explicit false.
  struct {
    MessageType type;
    const char* payload;
    const char* message;
  } const failures[] = {
      {2, "{}", "sway rejected event subscription"},
      {2, R"({"success":false})", "sway rejected event subscription"},
      {0, R"({"success":true})", "unexpected sway subscribe response type 0"},
  };
  for (const auto& failure : failures) {
    auto result = CheckSubscribeResponse(failure.type, failure.payload);
    ASSERT_FALSE(result) << failure.payload;
    EXPECT_EQ(result.error().message(), failure.message);
  }
  auto garbage = CheckSubscribeResponse(2, "nope");
  ASSERT_FALSE(garbage);
  EXPECT_THAT(garbage.error().message(), StartsWith("decode sway subscribe response: "));
}

}  // namespace
}  // namespace quorvex
