// SPDX-License-Identifier: MIT
#include "engine/plain_strip_cache.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "engine/random.hpp"

namespace quorvex {
namespace {

std::atomic<std::uint64_t> revision{0};

struct Key {
  const PresetFamily* family = nullptr;
  std::int64_t width = 0;
  std::int64_t phase = 0;
  std::uint64_t revision = 0;
  std::uint64_t seed = 0;
  bool operator==(const Key&) const = default;
};

struct Entry {
  Key key;
  std::array<char32_t, RuneStrip::kInlineCapacity> cells{};
};

// One entry per family that decorates its plain strip; a preview shows each of them at one
// width, the daemon one at a time. More families than entries take turns.
class PlainStripCache {
 public:
  void fill(const PresetFamily& family, RuneStrip& cells, std::int64_t phase) {
    const auto n = static_cast<std::size_t>(cells.size());
    if (n > RuneStrip::kInlineCapacity) {
      family.plainCells(cells, phase);
      return;
    }
    const Key key{&family, cells.size(), phase, configurationRevision(), animationSeed};
    // Renderers run one at a time in the daemon and the preview; the lock only keeps tests that
    // draw from several threads correct, and costs nothing uncontended.
    const std::scoped_lock lock(mutex_);
    Entry& entry = entryFor(family);
    if (entry.key != key) {
      family.plainCells(cells, phase);
      std::copy_n(&cells[0], n, entry.cells.begin());
      entry.key = key;
      return;
    }
    std::copy_n(entry.cells.begin(), n, &cells[0]);
  }

 private:
  Entry& entryFor(const PresetFamily& family) {
    const auto found = std::ranges::find(entries_, &family, [](const Entry& e) { return e.key.family; });
    if (found != entries_.end()) return *found;
    Entry& taken = entries_[nextTaken_];
    nextTaken_ = (nextTaken_ + 1) % entries_.size();
    taken.key = Key{};
    return taken;
  }

  std::mutex mutex_;
  std::array<Entry, 8> entries_{};
  std::size_t nextTaken_ = 0;
};

PlainStripCache cache;

}  // namespace

std::uint64_t configurationRevision() noexcept { return revision.load(std::memory_order_relaxed); }
void bumpConfigurationRevision() noexcept { revision.fetch_add(1, std::memory_order_relaxed); }

void fillPlainStrip(const PresetFamily& family, RuneStrip& cells, std::int64_t phase) {
  cache.fill(family, cells, phase);
}

}  // namespace quorvex
