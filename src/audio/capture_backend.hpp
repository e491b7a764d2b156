// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "audio/byte_stream.hpp"
#include "common/error.hpp"

namespace quorvex {

// Reads the raw sample stream a capture provides; returns why it stopped reading.
using AudioStreamConsumer = std::function<Status(ByteStream&)>;

// Where raw s16le stereo 48 kHz samples come from.
class AudioCaptureBackend {
 public:
  virtual ~AudioCaptureBackend() = default;
  // None when a capture can be attempted.
  virtual Status Available() const = 0;
  // Starts the capture, hands its stream to `consumer` once, and returns when the consumer
  // returns or the capture ends. Stopping `token` ends the capture and unblocks the consumer.
  virtual Status Capture(std::stop_token token, const AudioStreamConsumer& consumer) = 0;
  // Short name for messages.
  virtual std::string Name() const = 0;
};

// The PulseAudio recorder. `executable` is always "parec" in the program; tests point it at
// stand-in recorders.
class ParecCaptureBackend final : public AudioCaptureBackend {
 public:
  ParecCaptureBackend(std::string executable, std::string device);

  // The recorder's arguments after its name; the device is one argument, whatever it holds.
  std::vector<std::string> arguments() const;

  Status Available() const override;
  Status Capture(std::stop_token token, const AudioStreamConsumer& consumer) override;
  std::string Name() const override { return "parec"; }

 private:
  std::string executable_;
  std::string device_;
};

// "parec" on the configured audio.device.
std::shared_ptr<ParecCaptureBackend> defaultAudioCaptureBackend();

}  // namespace quorvex
