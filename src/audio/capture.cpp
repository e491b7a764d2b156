// SPDX-License-Identifier: MIT
#include "audio/capture.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "audio/capture_backend.hpp"
#include "audio/meter.hpp"
#include "audio/recorder_tap.hpp"
#include "common/system_calls.hpp"
#include "settings/settings.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {

// Keeps a recorder backend running on its own thread and has its stream fed to the meter. Starting
// a monitor checks the backend, builds a shared task and launches the thread; the task supplies
// the capture and report steps that this loop repeats until the token is stopped. Monitor and
// thread both hold the task, so either may go first, while the meter is only pointed to. Stopping
// requests the stop, waits a limited time for the task's done flag, then joins or detaches.
void runCaptureLoop(std::stop_token token, AudioMeter& meter, const AudioCaptureStep& capture,
                    std::chrono::nanoseconds retryDelay, const AudioReportStep& report) {
  std::mutex waitMutex;
  std::condition_variable_any retryWait;
  for (;;) {
    if (token.stop_requested()) return;
    const Status captured = capture();
    // No stale analysis may outlive a capture, however it ended.
    meter.clear();
    if (token.stop_requested()) return;
    if (report && !captured) report(captured.error());
    std::unique_lock lock(waitMutex);
    // The predicate is never true, so only the delay or a stop ends the wait; a spurious wake-up
    // does not shorten it.
    retryWait.wait_for(lock, token, retryDelay, [] { return false; });
    if (token.stop_requested()) return;
  }
}

namespace {

// What the capture task shares with its stopper; the task keeps it alive for as long as it runs.
struct CaptureTask {
  std::shared_ptr<AudioCaptureBackend> backend;
  AudioMeter* meter;
  AudioMessageWriter writer;
  std::chrono::nanoseconds retryDelay;
  // When null, the capture thread feeds the meter itself.
  std::shared_ptr<RecorderTap> tap;

  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;

  void run(std::stop_token token) {
    // Lives across all attempts of this run, so a recorder that keeps failing at each retry is
    // reported only the first time.
    bool reportedOnce = false;
    const std::string name = textForMessage(backend->Name());
    const auto report = [&](const Error& error) {
      if (token.stop_requested() || reportedOnce) return;
      reportedOnce = true;
      writer(fmt::format("sound-reactive presets: {} capture unavailable: {}; retrying\n", name,
                         textForMessage(error.message())));
    };
    const auto captureOnce = [&]() -> Status {
      return backend->Capture(token, [&](ByteStream& stream) -> Status {
        // Both branches yield the error that ended the reading, so this consumer never returns
        // success.
        return std::unexpected(tap ? tap->serve(stream, token) : meter->consume(stream));
      });
    };
    runCaptureLoop(token, *meter, captureOnce, retryDelay, report);
  }

  // The flag is set under the mutex so that a waiter cannot miss it between its check and its
  // sleep.
  void finish() {
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_all();
  }

  // Returns false when the limit passes first; a task that has already finished gives true at
  // once.
  bool waitDone(std::chrono::nanoseconds limit) {
    std::unique_lock lock(doneMutex);
    return doneSignal.wait_for(lock, limit, [this] { return done; });
  }
};

}  // namespace

struct AudioMonitor::control {
  std::shared_ptr<CaptureTask> task;
  std::jthread thread;
  std::once_flag stopOnce;
};

AudioMonitor::AudioMonitor() noexcept = default;
AudioMonitor::AudioMonitor(std::unique_ptr<control> control) noexcept : control_(std::move(control)) {}
AudioMonitor::AudioMonitor(AudioMonitor&&) noexcept = default;

AudioMonitor& AudioMonitor::operator=(AudioMonitor&& other) noexcept {
  if (this != &other) {
    // The old capture must be stopped before its control is dropped: destroying a joinable jthread
    // would join it without a time limit.
    stop();
    control_ = std::move(other.control_);
  }
  return *this;
}

AudioMonitor::~AudioMonitor() { stop(); }

void AudioMonitor::stop() noexcept {
  if (!control_) return;
  control& c = *control_;
  std::call_once(c.stopOnce, [&c] {
    c.thread.request_stop();
    if (c.task->waitDone(kAudioStopWait)) {
      // The task has already signalled its end, so only the thread's last cleanup is left to wait
      // for.
      c.thread.join();
    } else {
      // A task stuck beyond the wait is left to end on its own; it owns what it still uses.
      c.thread.detach();
    }
  });
}

AudioMonitor startAudioMonitor(std::shared_ptr<AudioCaptureBackend> backend, AudioMeter& meter,
                               AudioMessageWriter writer, std::chrono::nanoseconds retryDelay,
                               std::shared_ptr<RecorderTap> tap) {
  meter.setSensitivity(audioSettings.sensitivity);
  if (Status available = backend->Available(); !available) {
    writer(fmt::format(
        "sound-reactive presets: {} is unavailable: {}; install the PulseAudio command-line utilities or check "
        "the configured playback monitor\n",
        textForMessage(backend->Name()), textForMessage(available.error().message())));
    meter.clear();
    return AudioMonitor();
  }

  auto task = std::make_shared<CaptureTask>();
  task->backend = std::move(backend);
  task->meter = &meter;
  task->writer = std::move(writer);
  task->retryDelay = retryDelay;
  task->tap = std::move(tap);

  auto c = std::make_unique<AudioMonitor::control>();
  c->task = task;
  c->thread = std::jthread([task](std::stop_token token) {
    // Constructed before the run so that returning from it sets the done flag; otherwise stop()
    // would wait its full 750 ms and detach.
    struct finishOnExit {
      CaptureTask& task;
      ~finishOnExit() { task.finish(); }
    } finisher{*task};
    // Named, so that top -H and /proc tell what the second thread of the process costs.
    ::pthread_setname_np(::pthread_self(), "quorvex-capture");
    task->run(std::move(token));
  });
  return AudioMonitor(std::move(c));
}

AudioMonitor startDefaultAudioMonitor(std::shared_ptr<RecorderTap> tap) {
  return startAudioMonitor(defaultAudioCaptureBackend(), sharedAudioMeter, printErrorLine, kAudioRetryDelay,
                           std::move(tap));
}

}  // namespace quorvex
