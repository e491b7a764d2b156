// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/protocol.hpp"

namespace quorvex {
namespace {

// Checks the framing of the sway IPC protocol: building headers, limiting payload size, and
// decoding messages from a byte stream. The helper here builds raw frames by taking a real header
// and overwriting its six magic bytes; length and payload are separate, so a frame can announce
// more than it carries. Bytes go into a FrameDecoder through append(), and take() then gives an
// error, an empty optional when more bytes are needed, or a message. missing() and readRoom() tell
// a reader how much to read next, and must not trust a large announced length.
std::string frame(std::string_view magic, std::uint32_t length, MessageType type, std::string_view payload) {
  auto head = header(length, type);
  std::string bytes(head.data(), head.size());
  bytes.replace(0, 6, magic);
  return bytes + std::string(payload);
}

TEST(Framing, HeaderIsMagicThenLittleEndianLengthAndType) {
  auto head = header(0, message_type::getTree);
  // The size 14 is spelled out because the header contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(std::string(head.data(), head.size()), std::string("i3-ipc\0\0\0\0\4\0\0\0", 14));
  // Bytes differ in each place so that a wrong order shows: 0x01020304 becomes 4 3 2 1, and
  // 0x80000003 becomes 3 0 0 0x80.
  head = header(0x01020304, 0x80000003);
  EXPECT_EQ(std::string(head.data(), head.size()), std::string("i3-ipc\4\3\2\1\3\0\0\x80", 14));
}

TEST(Framing, PayloadLimitIsSixtyFourMebibytesInclusive) {
  EXPECT_TRUE(validatePayloadSize(0));
  // 64 * 1024 * 1024 = 67108864 is still accepted; one byte more is not.
  EXPECT_TRUE(validatePayloadSize(67108864));
  auto tooLarge = validatePayloadSize(67108865);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message(), "sway ipc payload is too large: 67108865 bytes exceeds 67108864");
}

// One stream of bytes and what decoding it must give. Messages before an error still count;
// leftOver is compared only in rows without an error.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> payloads;  // messages expected, in order
  const char* error;                  // expected error after them, or nullptr
  std::size_t leftOver;               // bytes still buffered without error
};

class FrameDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Feeds the bytes in every possible split into two chunks, so a message cut at any point is
// completed by the next read.
TEST_P(FrameDecoding, AnySplitGivesTheSameResult) {
  const DecodeCase& c = GetParam();
  // Both ends are included: split 0 and split size() make one chunk empty, so appending nothing is
  // covered as well.
  for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
    FrameDecoder decoder;
    std::vector<std::string> payloads;
    std::string error;
    for (std::string_view chunk :
         {std::string_view(c.bytes).substr(0, split), std::string_view(c.bytes).substr(split)}) {
      decoder.append(chunk);
      // Drains the decoder after each chunk, because one chunk may complete several messages:
      // two_messages yields both at once when the split is at either end.
      for (;;) {
        auto taken = decoder.take();
        if (!taken) {
          error = taken.error().message();
          break;
        }
        if (!*taken) break;
        payloads.push_back((*taken)->payload);
      }
      // After an error the second chunk is not fed; the decoder is not used further.
      if (!error.empty()) break;
    }
    SCOPED_TRACE("split at " + std::to_string(split));
    EXPECT_EQ(payloads, c.payloads);
    EXPECT_EQ(error, c.error ? c.error : "");
    if (!c.error) {
      EXPECT_EQ(decoder.buffered(), c.leftOver);
    }
  }
}

// Leftovers include the header until the payload is complete: 14 + 5 = 19 for
// partial_payload_waits and 14 + 2 = 16 for the largest announcement. Oversized rows carry no
// payload, so the error has to come from the header alone. The magic is case-sensitive, as
// "I3-ipc" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameDecoding,
    ::testing::Values(
        DecodeCase{"empty_payload", frame("i3-ipc", 0, 4, ""), {""}, nullptr, 0},
        DecodeCase{
            "two_messages", frame("i3-ipc", 2, 0, "[]") + frame("i3-ipc", 3, 2, "abc"), {"[]", "abc"}, nullptr, 0},
        DecodeCase{"partial_header_waits", std::string("i3-ipc\2\0", 8), {}, nullptr, 8},
        DecodeCase{"partial_payload_waits", frame("i3-ipc", 10, 0, "12345"), {}, nullptr, 19},
        DecodeCase{"bad_magic", frame("i3-ipX", 2, 0, "[]"), {}, "invalid sway ipc magic", 0},
        DecodeCase{"bad_magic_after_good_message",
                   frame("i3-ipc", 1, 0, "x") + frame("I3-ipc", 0, 0, ""),
                   {"x"},
                   "invalid sway ipc magic",
                   0},
        DecodeCase{"oversized_announcement",
                   frame("i3-ipc", 67108865, 0, ""),
                   {},
                   "sway ipc payload is too large: 67108865 bytes exceeds 67108864",
                   0},
        DecodeCase{"largest_announcement_waits_for_payload", frame("i3-ipc", 67108864, 0, "ab"), {}, nullptr, 16},
        DecodeCase{"max_uint32_announcement",
                   frame("i3-ipc", 0xFFFFFFFF, 0, ""),
                   {},
                   "sway ipc payload is too large: 4294967295 bytes exceeds 67108864",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, MessageKeepsItsTypeAndBinaryPayload) {
  FrameDecoder decoder;
  // The explicit length of 4 keeps the bytes after the embedded zero.
  const std::string payload("a\0b\xff", 4);
  decoder.append(frame("i3-ipc", 4, 0x80000006, payload));
  auto taken = decoder.take();
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ((*taken)->type, 0x80000006u);
  EXPECT_EQ((*taken)->payload, payload);
}

TEST(Framing, MissingNeverAsksForMoreThanTheCap) {
  FrameDecoder decoder;
  // With nothing buffered, the next thing needed is a whole header.
  EXPECT_EQ(decoder.missing(), kHeaderSize);
  decoder.append(frame("i3-ipc", 67108865, 0, ""));
  EXPECT_EQ(decoder.missing(), 1u);  // the error comes from take(); no room is reserved for it
  FrameDecoder atCap;
  atCap.append(frame("i3-ipc", 67108864, 0, ""));
  EXPECT_EQ(atCap.missing(), 67108864u);
}

TEST(Framing, TheReadBufferGrowsWithWhatArrivesNotWithWhatIsAnnounced) {
  constexpr std::size_t kChunk = 64 * 1024;
  // A peer announces 60 MB: the first reads are offered one chunk, then at most what has come.
  FrameDecoder decoder;
  decoder.append(frame("i3-ipc", 60'000'000, 0, ""));
  EXPECT_EQ(decoder.readRoom(kChunk), kChunk);
  decoder.append(std::string(200'000, 'x'));
  // 14 + 200000 = 200014 bytes are buffered, more than the chunk of 65536, and that is the room
  // offered although almost 60 million bytes are missing.
  EXPECT_EQ(decoder.readRoom(kChunk), kHeaderSize + 200'000);
  // Near its end, no more than the message still needs.
  decoder.append(std::string(60'000'000 - 200'000 - 1000, 'x'));
  // Only 1000 bytes are missing now, so the room falls back to one chunk instead of matching the
  // nearly 60 MB buffered.
  EXPECT_EQ(decoder.readRoom(kChunk), kChunk);
  // Small messages: one chunk, however little is missing.
  FrameDecoder small;
  EXPECT_EQ(small.readRoom(kChunk), kChunk);
  small.append(frame("i3-ipc", 10, 0, "abc"));
  // 7 bytes are missing, yet a full chunk is offered, so one read can also pick up messages that
  // follow.
  EXPECT_EQ(small.readRoom(kChunk), kChunk);
}

}  // namespace
}  // namespace quorvex
