// SPDX-License-Identifier: MIT
#include "audio/byte_stream.hpp"

namespace quorvex {

// Fills a buffer by reading repeatedly into its unfilled rest; an empty buffer succeeds without a
// read. Streams that don't override the non-waiting read get an error from it.
Status readFull(ByteStream& stream, std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    Result<std::size_t> got = stream.read(buffer.subspan(filled));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return fail(filled == 0 ? "EOF" : "unexpected EOF");
    filled += *got;
  }
  return {};
}

Result<std::size_t> ByteStream::readReady(std::span<std::byte>) {
  return fail("this stream cannot be read without waiting");
}

}  // namespace quorvex
