#pragma once

#include "common/error.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace quorvex {

class audioMeter;
class audioCaptureBackend;

// Receives the capture's human-readable lines, each ending in a line feed. It is called from the
// capture task, so it must be safe to call from another thread than the one that started it.
using audioMessageWriter = std::function<void(std::string_view line)>;


inline constexpr std::chrono::milliseconds kAudioRetryDelay{1500};
inline constexpr std::chrono::milliseconds kAudioStopWait{750};

// A running capture task. `stop()` cancels it and waits at most 750 ms for the task to end; only
// the first call acts, later (or concurrent) calls return once that one has. The destructor
// stops too. A default-constructed monitor stands for "no capture was needed": stopping it does
// nothing.
class audioMonitor {
 public:
  audioMonitor() noexcept;
  audioMonitor(audioMonitor&&) noexcept;
  audioMonitor& operator=(audioMonitor&&) noexcept;
  audioMonitor(const audioMonitor&) = delete;
  audioMonitor& operator=(const audioMonitor&) = delete;
  ~audioMonitor();

  void stop() noexcept;
  void operator()() noexcept { stop(); }

  struct control;  // the task's thread and the once-only stop; defined by the capture
  explicit audioMonitor(std::unique_ptr<control> control) noexcept;

 private:
  std::unique_ptr<control> control_;
};

// Starts the capture of `backend` into `meter`; `writer` receives the two capture messages. When
// the backend is unavailable it writes the "is unavailable" line, clears the meter and returns a
// monitor that has nothing to stop. `meter` must outlive the task: a task that does not end within
// the 750 ms of `stop()` is left to finish on its own.
audioMonitor startAudioMonitor(std::shared_ptr<audioCaptureBackend> backend, audioMeter& meter,
                               audioMessageWriter writer,
                               std::chrono::nanoseconds retryDelay = kAudioRetryDelay);

// The capture the daemon and the preview start: `parec` on `audioSettings.device`, feeding
// `sharedAudioMeter`, messages to standard error.
audioMonitor startDefaultAudioMonitor();

// One capture attempt; its error says why the capture ended.
using audioCaptureStep = std::function<Status()>;
using audioReportStep = std::function<void(const Error&)>;

// The capture loop: attempt, clear the meter, report (unless stopped), wait `retryDelay` or until
// stopped, again. Returns when `token` is stopped.
void runCaptureLoop(std::stop_token token, audioMeter& meter, const audioCaptureStep& capture,
                    std::chrono::nanoseconds retryDelay, const audioReportStep& report);

}  // namespace quorvex
