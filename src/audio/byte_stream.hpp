// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>

#include "common/error.hpp"

namespace quorvex {

// A readable byte stream, as the capture hands the recorder's output to the meter.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads at least one byte, or returns 0 at the end of the stream; an error ends the stream.
  virtual Result<std::size_t> read(std::span<std::byte> buffer) = 0;
  // What has arrived, without waiting: the bytes read, 0 when nothing is there yet; the end of
  // the stream is the error "EOF". A stream that cannot tell without waiting fails.
  virtual Result<std::size_t> readReady(std::span<std::byte> buffer);
};

// Fills `buffer` completely, repeating short reads. The end of the stream before the first byte
// is "EOF", after some bytes "unexpected EOF"; other errors come back as the read gave them.
Status readFull(ByteStream& stream, std::span<std::byte> buffer);

}  // namespace quorvex
