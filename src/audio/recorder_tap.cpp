// SPDX-License-Identifier: MIT
#include "audio/recorder_tap.hpp"

namespace quorvex {
// Two sides meet here under one mutex: serve() publishes a stream and sleeps, while drain() reads
// what is ready, feeds it to the meter and, at the stream's end, leaves the error in end_ and
// wakes serve().
RecorderTap::RecorderTap(AudioMeter& meter)
    : feed_(meter), buffer_(std::make_unique_for_overwrite<std::byte[]>(kBufferBytes)) {}

void RecorderTap::drain() {
  std::lock_guard lock(mu_);
  if (stream_ == nullptr) return;
  const std::span buffer(buffer_.get(), kBufferBytes);
  std::size_t held = 0;
  for (;;) {
    if (held == buffer.size()) {
      // More than the pipe holds arrived while it was read: the older part is of no use.
      feed_.feedNewest(buffer, AudioClock::now(), kMaxBlocksPerDrain);
      held = 0;
    }
    Result<std::size_t> got = stream_->readReady(buffer.subspan(held));
    if (!got) {
      end_ = std::move(got.error());
      stream_ = nullptr;
      ended_.notify_all();
      break;
    }
    if (*got == 0) break;
    held += *got;
  }
  // Also runs after a failed read, so sound read before the stream's end still reaches the meter.
  if (held > 0) feed_.feedNewest(buffer.first(held), AudioClock::now(), kMaxBlocksPerDrain);
}

Error RecorderTap::serve(ByteStream& stream, std::stop_token token) {
  std::unique_lock lock(mu_);
  stream_ = &stream;
  // An end left by the previous capture would satisfy the wait below at once.
  end_.reset();
  feed_.reset();
  ended_.wait(lock, token, [this] { return end_.has_value(); });
  stream_ = nullptr;
  if (end_) return std::move(*end_);
  return Error("capture stopped", ErrorKind::canceled);
}

}  // namespace quorvex
