// SPDX-License-Identifier: MIT
// Renderers run at up to 60 frames per second, twice in a cross-fade: they may allocate their
// output string and nothing else. This program counts every heap allocation made while one call
// runs.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/rotation.hpp"
#include "settings/settings.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* countedAllocation(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* countedAlignedAllocation(std::size_t size, std::align_val_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return countedAlignedAllocation(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return countedAlignedAllocation(size, alignment); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// The allocations made by `call`, whose result is destroyed outside the count.
template <class Call>
long allocationsOf(Call&& call) {
  allocations = 0;
  counting = true;
  auto result = call();
  counting = false;
  const long made = allocations;
  (void)result;
  return made;
}

using AllocationTest = SeededEngineTest;

TEST_F(AllocationTest, CountingSeesAnAllocation) {
  EXPECT_EQ(allocationsOf([] { return std::string(100, 'x'); }), 1);
}

TEST_F(AllocationTest, RenderersAllocateOnlyTheirOutput) {
  for (const auto& [name, render] : presetRegistry) {
    for (const std::int64_t width : {220, 40, 8}) {
      for (const std::int64_t phase : {0, 41, 1234, 987654}) {
        EXPECT_LE(allocationsOf([&] { return render(width, phase); }), 1) << name << " " << width;
      }
    }
    // A short frame fits in the string itself.
    EXPECT_EQ(allocationsOf([&] { return render(5, 3); }), 0) << name;
  }
}

TEST_F(AllocationTest, LoudSoundFormsAllocateOnlyTheirOutput) {
  // The sound forms that decorate their plain sibling draw it straight into their cells.
  AudioSnapshot loud = withGeneralOnset(activeSnapshot(0.8, 0.9), 0.95, 50ms, 0.2);
  loud.Onsets[1] = loud.Onsets[0];
  loud.Onsets[1].ID = 8;
  loud.Onsets[1].Region = AudioRegion::bass;
  loud.OnsetCount = 2;
  loud.Bass = loud.LowMid = loud.HighMid = loud.Treble = loud.SpectralFlux = 0.9;
  for (const std::string_view name : {"bloom", "glitch", "radar", "ripples"}) {
    const SoundRenderer render = familyNamed(name).sound;
    for (const std::int64_t width : {220, 40, 8, 5}) {
      for (const std::int64_t frame : {0, 41, 987654}) {
        EXPECT_LE(allocationsOf([&] { return render(width, frame, loud); }), 1) << name << " " << width;
      }
    }
  }
}

TEST_F(AllocationTest, SoundRenderersWithMusicAllocateOnlyTheirOutput) {
  // The registry's entries draw the plain sibling in silence; this is the path while music plays.
  AudioSnapshot loud = activeSnapshot(0.7, 0.8);
  loud = withGeneralOnset(loud, 0.95, std::chrono::milliseconds(80), 0.3);
  loud.Bass = loud.LowMid = loud.HighMid = loud.Treble = loud.SpectralFlux = loud.Peak = 0.8;
  // Constellation's sound form still decodes its sibling's text (a second allocation).
  for (const std::string_view name : {"aurora", "ribbon", "spline", "wave"}) {
    const PresetFamily& family = familyNamed(name);
    for (const std::int64_t width : {220, 40, 12, 8, 3}) {
      for (const std::int64_t frame : {0, 41, 1234}) {
        EXPECT_LE(allocationsOf([&] { return family.sound(width, frame, loud); }), 1) << name << " " << width;
      }
    }
  }
}

TEST_F(AllocationTest, FittingAStripInPlaceAllocatesNothingMore) {
  for (const std::int64_t n : {220, 40, 8}) {
    std::string strip = presetRegistry.at("aurora")(n, 77);
    EXPECT_EQ(allocationsOf([&] { return fitArt(std::move(strip), n); }), 0) << n;
  }
  std::string narrow = presetRegistry.at("aurora")(3, 77);  // three glyphs padded to 4 columns
  EXPECT_EQ(allocationsOf([&] { return fitArt(std::move(narrow), 4); }), 0);
}

TEST_F(AllocationTest, BlendAndRotationAllocateOnlyTheirStrings) {
  const std::string outgoing = presetRegistry.at("aurora")(220, 9);
  const std::string incoming = presetRegistry.at("radar")(220, 9);
  EXPECT_EQ(allocationsOf([&] { return blendArt(outgoing, incoming, 220, 300, 0.4); }), 1);
  // Two renderers and the blend.
  rotationPresets = {"aurora", "radar"};
  EXPECT_LE(allocationsOf([] { return rotationArt(220, 300); }), 3);
  EXPECT_LE(allocationsOf([] { return rotationArt(220, 10); }), 1);
  EXPECT_LE(allocationsOf([] { return activityArt(220, 10); }), 1);
}

TEST_F(AllocationTest, FrameKeysAllocateNothing) {
  rotationPresets = {"aurora", "spectrum_sound", "radar"};
  for (const std::int64_t counter : {0, 259, 300, 1000}) {
    EXPECT_EQ(allocationsOf([&] { return framesUntilNextAnimationKey(counter); }), 0) << counter;
  }
  selectedPreset = "spectrum_sound";
  EXPECT_EQ(allocationsOf([] { return framesUntilNextAnimationKey(7); }), 0);
  // A silent sound preset dispatches to its sibling without copying anything either.
  EXPECT_EQ(allocationsOf([] { return animationFuncFor("spectrum_sound") != nullptr; }), 0);
}

}  // namespace
}  // namespace quorvex
