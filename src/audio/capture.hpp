// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "common/error.hpp"

namespace quorvex {

class AudioMeter;
class AudioCaptureBackend;
class RecorderTap;

// Receives the capture's human-readable lines, each ending in a line feed. It is called from the
// capture task, so it must be safe to call from another thread than the one that started it.
using AudioMessageWriter = std::function<void(std::string_view line)>;

inline constexpr std::chrono::milliseconds kAudioRetryDelay{1500};
inline constexpr std::chrono::milliseconds kAudioStopWait{750};

// A running capture task. `stop()` cancels it and waits at most 750 ms for the task to end; only
// the first call acts, later (or concurrent) calls return once that one has. The destructor
// stops too. A default-constructed monitor stands for "no capture was needed": stopping it does
// nothing.
class AudioMonitor {
 public:
  AudioMonitor() noexcept;
  AudioMonitor(AudioMonitor&&) noexcept;
  AudioMonitor& operator=(AudioMonitor&&) noexcept;
  AudioMonitor(const AudioMonitor&) = delete;
  AudioMonitor& operator=(const AudioMonitor&) = delete;
  ~AudioMonitor();

  void stop() noexcept;
  void operator()() noexcept { stop(); }

  struct control;  // the task's thread and the once-only stop; defined by the capture
  explicit AudioMonitor(std::unique_ptr<control> control) noexcept;

 private:
  std::unique_ptr<control> control_;
};

// Starts the capture of `backend` into `meter`; `writer` receives the two capture messages. When
// the backend is unavailable it writes the "is unavailable" line, clears the meter and returns a
// monitor that has nothing to stop. `meter` must outlive the task: a task that does not end within
// the 750 ms of `stop()` is left to finish on its own. With a `tap`, the task only starts,
// restarts and stops the recorder: the caller's loop reads its stream through the tap (which
// must feed the same meter).
AudioMonitor startAudioMonitor(std::shared_ptr<AudioCaptureBackend> backend, AudioMeter& meter,
                               AudioMessageWriter writer, std::chrono::nanoseconds retryDelay = kAudioRetryDelay,
                               std::shared_ptr<RecorderTap> tap = nullptr);

// The capture the daemon and the preview start: `parec` on `audioSettings.device`, feeding
// `sharedAudioMeter` (through `tap` when there is one), messages to standard error.
AudioMonitor startDefaultAudioMonitor(std::shared_ptr<RecorderTap> tap = nullptr);

// One capture attempt; its error says why the capture ended.
using AudioCaptureStep = std::function<Status()>;
using AudioReportStep = std::function<void(const Error&)>;

// The capture loop: attempt, clear the meter, report (unless stopped), wait `retryDelay` or until
// stopped, again. Returns when `token` is stopped.
void runCaptureLoop(std::stop_token token, AudioMeter& meter, const AudioCaptureStep& capture,
                    std::chrono::nanoseconds retryDelay, const AudioReportStep& report);

}  // namespace quorvex
