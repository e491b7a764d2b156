// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvex {

// The i3 IPC message type as Sway speaks it.
using MessageType = std::uint32_t;

namespace message_type {
inline constexpr MessageType runCommand = 0;
inline constexpr MessageType subscribe = 2;
inline constexpr MessageType getOutputs = 3;
inline constexpr MessageType getTree = 4;
inline constexpr MessageType getVersion = 7;
// 6 is GET_BAR_CONFIG (Sway answers it with a list of bar ids); the loaded config text is 9.
inline constexpr MessageType getConfig = 9;
inline constexpr MessageType workspaceEvent = 0x80000000;
inline constexpr MessageType outputEvent = 0x80000001;
inline constexpr MessageType windowEvent = 0x80000003;
inline constexpr MessageType bindingEvent = 0x80000005;
inline constexpr MessageType shutdownEvent = 0x80000006;
inline constexpr MessageType tickEvent = 0x80000007;
}  // namespace message_type

inline constexpr std::size_t kHeaderSize = 14;
inline constexpr std::string_view kMagic = "i3-ipc";
// Largest payload accepted in either direction (64 MiB); one byte more is refused.
inline constexpr std::size_t kMaxPayloadSize = 67108864;

struct Message {
  MessageType type = 0;
  std::string payload;
};

// "sway ipc payload is too large: N bytes exceeds 67108864" for a payload above the limit.
Status validatePayloadSize(std::size_t payloadLength);

// The 14 header bytes: magic, little-endian length, little-endian type.
std::array<char, kHeaderSize> header(std::uint32_t payloadLength, MessageType type);

// Incremental decoder of a byte stream into messages. Bytes are appended with `append` (or
// written into `writableTail` and committed); `take` returns the next complete message, nothing
// when more bytes are needed, or the framing error ("invalid sway ipc magic", payload too large)
// as soon as a header is complete. Announced lengths are checked before any payload space is
// reserved, so a hostile header cannot make it allocate more than the cap.
class FrameDecoder {
 public:
  Result<std::optional<Message>> take();

  void append(std::string_view bytes);
  // Room for at least `minimum` more bytes at the end of the buffer, to be filled by a read and
  // then committed with `commit(count)`.
  char* writableTail(std::size_t minimum);
  std::size_t writableSize() const noexcept { return buffer_.size() - end_; }
  void commit(std::size_t count) noexcept { end_ += count; }

  // Whether `take` would give a message or a framing error without more bytes.
  bool ready() const noexcept;
  // Bytes received but not yet taken as a message.
  std::size_t buffered() const noexcept { return end_ - begin_; }
  // Bytes still missing to complete the message in progress (at least 1 when buffered()==0).
  std::size_t missing() const noexcept;
  // Room to offer the next read: at least `chunk`, and for a long message no more than what has
  // arrived of it so far, so the buffer grows with the bytes a peer really sends (doubling), not
  // with the length it announces: a header that claims 60 MB and sends nothing costs `chunk`.
  std::size_t readRoom(std::size_t chunk) const noexcept;

 private:
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace quorvex
