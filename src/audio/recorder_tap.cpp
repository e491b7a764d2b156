// SPDX-License-Identifier: MIT
#include "audio/recorder_tap.hpp"

namespace quorvex {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

}  // namespace

RecorderTap::RecorderTap(AudioMeter& meter) : feed_(meter) {}

void RecorderTap::drain() {
  std::lock_guard lock(mu_);
  if (stream_ == nullptr) return;
  pending_.clear();
  for (;;) {
    const std::size_t held = pending_.size();
    pending_.resize(held + kReadPiece);
    Result<std::size_t> got = stream_->readReady(std::span(pending_).subspan(held));
    pending_.resize(held + (got ? *got : 0));
    if (!got) {
      end_ = std::move(got.error());
      stream_ = nullptr;
      ended_.notify_all();
      break;
    }
    if (*got == 0) break;
  }
  if (!pending_.empty()) feed_.feedNewest(pending_, AudioClock::now(), kMaxBlocksPerDrain);
}

Error RecorderTap::serve(ByteStream& stream, std::stop_token token) {
  std::unique_lock lock(mu_);
  stream_ = &stream;
  end_.reset();
  feed_.reset();
  ended_.wait(lock, token, [this] { return end_.has_value(); });
  stream_ = nullptr;
  if (end_) return std::move(*end_);
  return Error("capture stopped", ErrorKind::canceled);
}

}  // namespace quorvex
