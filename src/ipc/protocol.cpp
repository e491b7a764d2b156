// SPDX-License-Identifier: MIT
#include "ipc/protocol.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace quorvex {
namespace {

// Writes and reads the framing of IPC messages: 6 bytes of magic, 4 of length, 4 of type, then the
// payload. FrameDecoder keeps unread bytes in buffer_ between begin_ and end_; whatever lies
// beyond end_ is room for the next read, not data. A reader asks for writableTail, fills it,
// commits the count and calls take until it gives nothing. Numbers are handled byte by byte, so
// the host's byte order does not matter.
void putLittleEndian32(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getLittleEndian32(const char* in) {
  std::uint32_t value = 0;
  // The cast keeps a byte above 0x7F from sign-extending into the higher bytes. 2C 01 00 00 gives
  // 0x2C + 0x100 = 300.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

constexpr std::size_t kRetainedBufferSize = std::size_t{4} << 20;

Error payloadTooLarge(std::uint64_t length) {
  return Error(fmt::format("sway ipc payload is too large: {} bytes exceeds {}", length, kMaxPayloadSize));
}

}  // namespace

Status validatePayloadSize(std::size_t payloadLength) {
  if (payloadLength > kMaxPayloadSize) return std::unexpected(payloadTooLarge(payloadLength));
  return {};
}

std::array<char, kHeaderSize> header(std::uint32_t payloadLength, MessageType type) {
  std::array<char, kHeaderSize> bytes{};
  std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
  putLittleEndian32(bytes.data() + 6, payloadLength);
  putLittleEndian32(bytes.data() + 10, type);
  return bytes;
}

// An error consumes nothing, so a further call reports the same error again.
Result<std::optional<Message>> FrameDecoder::take() {
  const std::size_t available = end_ - begin_;
  if (available < kHeaderSize) return std::optional<Message>{};
  const char* head = buffer_.data() + begin_;
  if (std::string_view(head, kMagic.size()) != kMagic) return fail("invalid sway ipc magic");
  const std::uint32_t length = getLittleEndian32(head + 6);
  if (length > kMaxPayloadSize) return std::unexpected(payloadTooLarge(length));
  if (available - kHeaderSize < length) return std::optional<Message>{};

  Message message;
  message.type = getLittleEndian32(head + 10);
  if (length > kRetainedBufferSize && begin_ == 0 && end_ == kHeaderSize + length) {
    // A huge reply that fills the buffer: hand the buffer itself over instead of copying it.
    buffer_.erase(0, kHeaderSize);
    // The buffer may be longer than the message because of unused read room; this cuts that off.
    buffer_.resize(length);
    message.payload = std::move(buffer_);
    // A moved-from string has unspecified content, while later calls rely on size() and the
    // indices agreeing.
    buffer_ = std::string();
    begin_ = end_ = 0;
    return std::optional<Message>(std::move(message));
  }
  message.payload.assign(head + kHeaderSize, length);
  begin_ += kHeaderSize + length;
  if (begin_ == end_) {
    begin_ = end_ = 0;
    // One huge reply must not pin its buffer for the life of the connection.
    if (buffer_.size() > kRetainedBufferSize) std::string().swap(buffer_);
  }
  return std::optional<Message>(std::move(message));
}

// Mirrors the checks of take() without consuming anything; bad magic counts as ready because
// take() can report it at once.
bool FrameDecoder::ready() const noexcept {
  const std::size_t available = end_ - begin_;
  if (available < kHeaderSize) return false;
  const char* head = buffer_.data() + begin_;
  if (std::string_view(head, kMagic.size()) != kMagic) return true;
  const std::uint32_t length = getLittleEndian32(head + 6);
  return length > kMaxPayloadSize || available - kHeaderSize >= length;
}

std::size_t FrameDecoder::missing() const noexcept {
  const std::size_t available = end_ - begin_;
  // Until the header is whole the length is unknown, so only the rest of the header is asked for:
  // 4 when 10 bytes are here.
  if (available < kHeaderSize) return kHeaderSize - available;
  const std::size_t length = getLittleEndian32(buffer_.data() + begin_ + 6);
  // An oversized announcement is reported by take(); never ask for room for it.
  if (length > kMaxPayloadSize) return 1;
  const std::size_t total = kHeaderSize + length;
  return total > available ? total - available : 0;
}

std::size_t FrameDecoder::readRoom(std::size_t chunk) const noexcept {
  // With a chunk of 16384 and 65536 bytes of a 1 MiB message buffered, 983054 are missing and
  // 65536 are offered.
  return std::max(chunk, std::min(missing(), buffered()));
}

// `bytes` must not point into this decoder's own buffer, which writableTail may shift or
// reallocate before the copy.
void FrameDecoder::append(std::string_view bytes) {
  char* tail = writableTail(bytes.size());
  std::memcpy(tail, bytes.data(), bytes.size());
  commit(bytes.size());
}

// The pointer holds only until the next call that changes the buffer, and bytes written there do
// not count until commit.
char* FrameDecoder::writableTail(std::size_t minimum) {
  if (buffer_.size() - end_ < minimum) {
    // Move the unread bytes to the front before growing, so a long-lived stream does not creep.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < minimum) buffer_.resize(end_ + minimum);
  }
  return buffer_.data() + end_;
}

}  // namespace quorvex
