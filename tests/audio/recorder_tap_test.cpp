// SPDX-License-Identifier: MIT
#include "audio/recorder_tap.hpp"

#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "audio/meter.hpp"
#include "synthetic_audio.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::rawStream;
using testing::sine;

// Long enough for the backlog test, which takes 20 hops and 1000 bytes as history and must leave
// more than the four hops it keeps.
constexpr std::int64_t kHops = 40;
// A fixed time instead of the running clock, so the hop stamps and the snapshots taken at them are
// the same in each run.
const AudioTime kStart = AudioTime{} + std::chrono::hours(1);

AudioTime hopTime(std::int64_t hop) { return kStart + kAudioBlockInterval * hop; }

// The two channels carry different tones, so an error in how frames are cut or paired can show in
// the bands and the balance.
std::vector<std::byte> music() { return rawStream(sine(440), sine(3000), kAudioHop * kHops); }

// Compares for exact equality, since both meters should have analysed the same windows. The checks
// on availability and level keep two meters that never got a block from passing as equal.
void expectSameAnalysis(const AudioMeter& a, const AudioMeter& b, AudioTime at) {
  const AudioSnapshot x = a.snapshotAt(at);
  const AudioSnapshot y = b.snapshotAt(at);
  EXPECT_TRUE(x.CaptureAvailable);
  EXPECT_GT(x.Level, 0) << "past the warm-up, the tone shows";
  EXPECT_EQ(x.Revision, y.Revision);
  EXPECT_EQ(x.Level, y.Level);
  EXPECT_EQ(x.Bands, y.Bands);
  EXPECT_EQ(x.Balance, y.Balance);
}

// Whole hops, each at the moment its last frame arrived, as a reader woken by every burst feeds
// them; against pieces of other sizes drained later, which stamp their hops back from `now`.
TEST(AudioStreamFeed, PiecesOfAnySizeAnalyseTheBlocksThatWholeHopsDo) {
  const std::vector<std::byte> bytes = music();
  AudioMeter byHop;
  AudioStreamFeed hopFeed(byHop);
  for (std::int64_t hop = 0; hop < kHops; ++hop) {
    hopFeed.feed(std::span(bytes).subspan(static_cast<std::size_t>(hop) * kAudioHopBytes, kAudioHopBytes),
                 hopTime(hop));
  }
  for (const std::size_t piece : {std::size_t{1000}, std::size_t{7 * 4096 + 12}, bytes.size()}) {
    SCOPED_TRACE(piece);
    AudioMeter byPiece;
    AudioStreamFeed pieceFeed(byPiece);
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
      const std::size_t count = std::min(piece, bytes.size() - offset);
      // The hops completed so far; the newest of them arrived just now.
      const auto done = static_cast<std::int64_t>((offset + count) / kAudioHopBytes);
      // `done` is a count and hopTime takes an index, hence the minus one: the whole stream
      // completes 40 hops and is stamped hopTime(39). Before the first hop is complete, `done` is
      // 0 and the index is held at 0.
      pieceFeed.feed(std::span(bytes).subspan(offset, count), hopTime(std::max<std::int64_t>(done - 1, 0)));
    }
    expectSameAnalysis(byHop, byPiece, hopTime(kHops - 1));
  }
}

// Both feeds get the same history. One then takes the remaining 20 hops less 1000 bytes through
// feedNewest, the other is reset and fed just the last four hops. Equal results, revision
// included, mean the older backlog left no trace.
TEST(AudioStreamFeed, ALongBacklogAnalysesOnlyItsNewestBlocks) {
  const std::vector<std::byte> bytes = music();
  constexpr std::size_t kKept = 4;
  constexpr std::size_t kBefore = 20 * kAudioHopBytes + 1000;  // ends inside a hop
  const auto feedHistory = [&](AudioStreamFeed& feed) {
    for (std::int64_t hop = 0; hop < 20; ++hop) {
      feed.feed(std::span(bytes).subspan(static_cast<std::size_t>(hop) * kAudioHopBytes, kAudioHopBytes), hopTime(hop));
    }
    feed.feed(std::span(bytes).subspan(20 * kAudioHopBytes, 1000), hopTime(19));
  };
  AudioMeter backlog;
  AudioStreamFeed backlogFeed(backlog);
  feedHistory(backlogFeed);
  backlogFeed.feedNewest(std::span(bytes).subspan(kBefore), hopTime(kHops - 1), kKept);

  AudioMeter newest;
  AudioStreamFeed newestFeed(newest);
  feedHistory(newestFeed);
  // Without the reset, the 1000 bytes of the unfinished hop would come before the last four hops
  // and shift the block boundaries.
  newestFeed.reset();
  newestFeed.feed(std::span(bytes).last(kKept * kAudioHopBytes), hopTime(kHops - 1));
  expectSameAnalysis(backlog, newest, hopTime(kHops - 1));
}

// A recorder's stream as the loop sees it: bytes that have arrived, then its end.
class ArrivingStream final : public ByteStream {
 public:
  Result<std::size_t> read(std::span<std::byte>) override { return fail("a drained stream is never read blocking"); }
  // For a non-empty buffer, returns 0 while nothing new has arrived and fails only once the stream
  // has ended and its bytes are used up, so data that came before end() is still delivered.
  Result<std::size_t> readReady(std::span<std::byte> buffer) override {
    std::lock_guard lock(mu_);
    ++readyCalls_;
    const std::size_t n = std::min(buffer.size(), bytes_.size() - offset_);
    if (n == 0 && ended_) return fail("EOF");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), n, buffer.begin());
    offset_ += n;
    return n;
  }
  void arrive(std::span<const std::byte> bytes) {
    std::lock_guard lock(mu_);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void end() {
    std::lock_guard lock(mu_);
    ended_ = true;
  }
  int readyCalls() {
    std::lock_guard lock(mu_);
    return readyCalls_;
  }

 private:
  std::mutex mu_;
  std::vector<std::byte> bytes_;
  std::size_t offset_ = 0;
  bool ended_ = false;
  int readyCalls_ = 0;
};

// Drains until `done` holds, as the loop would at its ticks.
template <class Done>
bool drainUntil(RecorderTap& tap, Done done) {
  // Gives up after 500 ticks, a second or more. Draining comes before the check, so `done` sees
  // what this tick changed.
  for (int tick = 0; tick < 500; ++tick) {
    tap.drain();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(RecorderTap, TheLoopFeedsTheMeterAndHandsTheStreamsEndBack) {
  AudioMeter meter;
  RecorderTap tap(meter);
  ArrivingStream stream;
  tap.drain();  // no stream offered yet: nothing happens
  EXPECT_EQ(stream.readyCalls(), 0);

  std::stop_source stop;
  // serve() blocks until the stream ends, so it gets its own thread while this one plays the loop
  // and calls drain().
  auto served = std::async(std::launch::async, [&] { return tap.serve(stream, stop.get_token()); });
  const std::vector<std::byte> bytes = music();
  stream.arrive(std::span(bytes).first(3 * kAudioHopBytes));
  ASSERT_TRUE(drainUntil(tap, [&] { return meter.snapshot().CaptureAvailable; }));
  EXPECT_EQ(served.wait_for(0ms), std::future_status::timeout) << "the capture waits while its stream lives";

  stream.end();
  // The drain that reads the EOF failure is what lets serve() return, so draining goes on while
  // the future is polled.
  ASSERT_TRUE(drainUntil(tap, [&] { return served.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(served.get().message(), "EOF");
  const int calls = stream.readyCalls();
  tap.drain();
  EXPECT_EQ(stream.readyCalls(), calls) << "an ended stream is no longer read";
}

TEST(RecorderTap, StopEndsTheWaitAndAStreamThatCannotBeDrainedEndsAtOnce) {
  AudioMeter meter;
  RecorderTap tap(meter);
  ArrivingStream stream;
  std::stop_source stop;
  auto served = std::async(std::launch::async, [&] { return tap.serve(stream, stop.get_token()); });
  // Nobody drains here and the stream has not ended, so the stop request alone can end the wait.
  EXPECT_EQ(served.wait_for(50ms), std::future_status::timeout);
  stop.request_stop();
  ASSERT_EQ(served.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(served.get().is(ErrorKind::canceled));

  testing::MemoryStream blockingOnly(music());
  std::stop_source never;
  auto refused = std::async(std::launch::async, [&] { return tap.serve(blockingOnly, never.get_token()); });
  ASSERT_TRUE(drainUntil(tap, [&] { return refused.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(refused.get().message(), "this stream cannot be read without waiting");
}

}  // namespace
}  // namespace quorvex
