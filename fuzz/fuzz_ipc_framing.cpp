// SPDX-License-Identifier: MIT
// The i3-ipc frame decoder on arbitrary bytes arriving in arbitrary pieces: it must return
// messages, ask for more, or fail with a framing error, never read out of bounds or reserve more
// than the payload cap; and say beforehand, through ready(), whether take() gives anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ipc/protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvex;
  if (size < 1) return 0;
  // The first byte picks how many bytes each simulated read delivers.
  const std::size_t piece = std::size_t{data[0]} + 1;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  FrameDecoder decoder;
  while (!input.empty()) {
    // As a connection does: ask for room for what is missing, then fill part of it.
    const std::size_t want = std::min(decoder.missing(), input.size());
    char* tail = decoder.writableTail(want == 0 ? 1 : want);
    const std::size_t count = std::min({piece, input.size(), decoder.writableSize()});
    std::memcpy(tail, input.data(), count);
    decoder.commit(count);
    input.remove_prefix(count);
    for (;;) {
      // A loop that polls the socket relies on this: what take() would give without more bytes.
      const bool ready = decoder.ready();
      auto taken = decoder.take();
      if (ready != (!taken || *taken)) std::abort();
      if (!taken) return 0;  // a framing error ends the connection
      if (!*taken) break;
      if ((*taken)->payload.size() > kMaxPayloadSize) std::abort();
    }
    if (decoder.missing() > kMaxPayloadSize + kHeaderSize) std::abort();
  }
  (void)validatePayloadSize(size);
  return 0;
}
