// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "audio/byte_stream.hpp"
#include "audio/meter.hpp"
#include "common/error.hpp"

namespace quorvex {

// The recorder's output read by the loop that owns the frame ticks, instead of by a thread that
// wakes at every burst: the capture task offers each recorder's stream here and sleeps until the
// loop finds its end; the loop drains whatever arrived at each frame tick and feeds the meter.
// The recorder's pipe is grown so that the sound between two ticks always fits in it.
class RecorderTap {
 public:
  // Blocks fed at one drain at most: after a long sleep only the newest sound is analysed.
  static constexpr std::size_t kMaxBlocksPerDrain = 8;
  // What one drain reads before it feeds the meter: as much as the recorder's pipe holds.
  static constexpr std::size_t kBufferBytes = 256 * 1024;

  explicit RecorderTap(AudioMeter& meter);

  // The loop's side: takes what the recorder wrote since the last call, without waiting, and
  // analyses it. A stream found at its end (or failing) is handed back to the capture task.
  void drain();

  // The capture task's side, as the consumer of one capture: offers `stream` to the loop and
  // waits until the loop finds its end or `token` stops. Returns why the stream ended.
  Error serve(ByteStream& stream, std::stop_token token);

 private:
  std::mutex mu_;  // held by a whole drain, so a stream is never given back while it is read
  std::condition_variable_any ended_;
  ByteStream* stream_ = nullptr;
  std::optional<Error> end_;
  AudioStreamFeed feed_;
  std::unique_ptr<std::byte[]> buffer_;  // as large as the recorder's pipe, never zero-filled
};

}  // namespace quorvex
