// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "ipc/tree.hpp"

namespace quorvex {
namespace {

// Feeds hand-written JSON payloads and numeric message types to DecodeEvent and checks the event
// or error that comes back. The type number settles the event's Type string, while the JSON fills
// Change and the optional parts, which stay null when the payload lacks them. Failures come back
// as an error value whose exact text is part of the contract, so rewording a message in the
// decoder means changing the table here too. The last test checks the event built without any
// payload when the endpoint is gone.
TEST(DecodeEvent, WindowTitleEventCarriesTheContainer) {
  auto event = DecodeEvent(0x80000003, R"({"change":"title","container":{"id":7,"name":"new title","app_id":"foot"}})");
  ASSERT_TRUE(event) << event.error().message();
  EXPECT_EQ(event->Type, "window");
  EXPECT_EQ(event->Change, "title");
  ASSERT_NE(event->Container, nullptr);
  EXPECT_EQ(event->Container->ID, 7);
  EXPECT_EQ(event->Container->Name, "new title");
  EXPECT_EQ(event->Current, nullptr);
  EXPECT_EQ(event->StreamEpoch, 0u);
}

TEST(DecodeEvent, WorkspaceEventCarriesCurrentAndOld) {
  // An explicit JSON null for "old" ends up as a null pointer, just as a key that is absent does.
  auto event = DecodeEvent(0x80000000, R"({"change":"focus","current":{"id":3,"name":"2"},"old":null})");
  ASSERT_TRUE(event) << event.error().message();
  EXPECT_EQ(event->Type, "workspace");
  EXPECT_EQ(event->Change, "focus");
  ASSERT_NE(event->Current, nullptr);
  EXPECT_EQ(event->Current->Name, "2");
  EXPECT_EQ(event->Old, nullptr);
}

TEST(DecodeEvent, TickIsAlwaysTick) {
  auto plain = DecodeEvent(0x80000007, R"({"first":true,"payload":""})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Type, "tick");
  EXPECT_EQ(plain->Change, "tick");
  EXPECT_TRUE(plain->First);
  // A tick's "change" in the payload is overridden: "other" goes in and "tick" comes out, while
  // payload and first are still taken from the JSON.
  auto withChange = DecodeEvent(0x80000007, R"({"change":"other","payload":"hello","first":false})");
  ASSERT_TRUE(withChange);
  EXPECT_EQ(withChange->Change, "tick");
  EXPECT_EQ(withChange->Payload, "hello");
}

TEST(DecodeEvent, ShutdownAndBindingKinds) {
  auto shutdown = DecodeEvent(0x80000006, R"({"change":"exit"})");
  ASSERT_TRUE(shutdown);
  EXPECT_EQ(shutdown->Type, "shutdown");
  EXPECT_EQ(shutdown->Change, "exit");
  // The numeric "symbol" inside the binding does not make decoding fail, although a number in
  // "change" would.
  auto binding = DecodeEvent(0x80000005, R"({"change":"run","binding":{"command":"nop","symbol":5}})");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->Type, "binding");
  EXPECT_EQ(binding->Change, "run");
}

struct Failure {
  MessageType type;
  const char* payload;
  const char* message;  // exact, or a prefix when it ends in ": "
};

TEST(DecodeEvent, FailuresAreNamed) {
  // A JSON null payload decodes and then fails for want of a change, so it gets the same error as
  // a missing, null or empty "change". Unsupported types are printed in hex without padding:
  // 0x00000004 gives 0x4.
  const Failure failures[] = {
      {0x80000000, R"({"current":{"id":1}})", "sway workspace event has no change type"},
      {0x80000003, R"({"change":""})", "sway window event has no change type"},
      {0x80000006, R"({"change":null})", "sway shutdown event has no change type"},
      {0x80000005, "null", "sway binding event has no change type"},
      {0x80000002, R"({"change":"x"})", "unsupported sway event message type 0x80000002"},
      {0x00000004, R"({"change":"x"})", "unsupported sway event message type 0x4"},
      {0x80000003, R"({"change":5})",
       "decode sway event: json: cannot unmarshal number into field \"change\" of type string"},
      // The payload is decoded before the type is looked at.
      {0x80000002, "{", "decode sway event: "},
      {0x80000003, R"({"change":"title","container":{"pid":1.5}})",
       "decode sway event: json: cannot unmarshal number into field \"pid\" of type int64"},
      {0x80000003, R"({"change":"new","container":[]})",
       "decode sway event: json: cannot unmarshal array into field \"container\" of type TreeNode"},
      {0x80000007, R"({"first":"yes"})",
       "decode sway event: json: cannot unmarshal string into field \"first\" of type bool"},
  };
  for (const Failure& f : failures) {
    auto event = DecodeEvent(f.type, f.payload);
    ASSERT_FALSE(event) << f.payload;
    const std::string expected = f.message;
    // A row ending in ": " leaves the parser's own detail open: "decode sway event: " accepts
    // whatever follows it. Other rows must match to the last character.
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(event.error().message().starts_with(expected)) << event.error().message();
    } else {
      EXPECT_EQ(event.error().message(), expected);
    }
  }
}

TEST(DecodeEvent, EndpointGoneIsAShutdownWithNothingElse) {
  const Event event = endpointGoneEvent();
  EXPECT_EQ(event.Type, "shutdown");
  EXPECT_EQ(event.Change, "endpoint-gone");
  EXPECT_EQ(event.Container, nullptr);
  EXPECT_EQ(event.Payload, "");
}

}  // namespace
}  // namespace quorvex
