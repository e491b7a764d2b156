// SPDX-License-Identifier: MIT
#include "engine/registry.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/snapshot.hpp"
#include "audio/snapshot_source.hpp"
#include "engine/random.hpp"
#include "engine/rotation.hpp"
#include "settings/settings.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

// Puts the process's snapshot source back after a test substitutes one.
class SnapshotSourceRestorer {
 public:
  // Saves the source in force at construction and puts that one back on destruction.
  SnapshotSourceRestorer() : saved_(soundSnapshotSource) {}
  ~SnapshotSourceRestorer() { soundSnapshotSource = saved_; }

 private:
  SoundSnapshotSource saved_;
};

class RegistryTest : public SeededEngineTest {
 protected:
  // The lambda captures the flag by value because it outlives this call and is run later, whenever
  // a snapshot is asked for.
  static void setAudioActive(bool active) {
    soundSnapshotSource = [active] {
      AudioSnapshot snapshot;
      snapshot.Active = active;
      snapshot.CaptureAvailable = active;
      return snapshot;
    };
  }
  // As a fixture member it restores the source even when a failed ASSERT leaves the test body
  // early.
  SnapshotSourceRestorer snapshotRestorer_;
};

TEST_F(RegistryTest, RegisteringTwiceChangesNothingAndFiltersTheDefaultRotation) {
  // The fixture has registered the built-ins already, so these copies are the state after one
  // registration.
  const std::vector<std::string> rotationOnce = rotationPresets;
  std::vector<std::string> namesOnce;
  for (const auto& [name, render] : presetRegistry) namesOnce.push_back(name);
  const std::uint64_t seed = animationSeed;

  registerBuiltinPresets();
  std::vector<std::string> namesTwice;
  for (const auto& [name, render] : presetRegistry) namesTwice.push_back(name);
  EXPECT_EQ(namesTwice, namesOnce);
  EXPECT_EQ(rotationPresets, rotationOnce);
  EXPECT_EQ(animationSeed, seed) << "the seed is drawn once per process, not per registration";

  ASSERT_FALSE(rotationPresets.empty());
  // The rotation must be the default list in its own order, less the names that have no renderer.
  std::vector<std::string> expected;
  for (const std::string& name : defaultRotationPresets()) {
    if (presetRegistry.contains(name)) expected.push_back(name);
  }
  EXPECT_EQ(rotationPresets, expected);
  for (const char* name : {"aurora", "spectrum", "radar", "constellation"}) {
    EXPECT_TRUE(presetRegistry.contains(name)) << name;
  }
  EXPECT_EQ(defaultRotationPresets().size(), 16u);
  EXPECT_EQ(defaultRotationPresets().front(), "loom");
  EXPECT_EQ(defaultRotationPresets().back(), "domino");
}

TEST_F(RegistryTest, RegisteringRestoresAReplacedBuiltin) {
  presetRegistry["aurora"] = frameAnimationArt({"x"}, true);
  registerBuiltinPresets();
  // The replacement fills 20 columns with x, so a different strip shows that the built-in is back.
  EXPECT_NE(presetRegistry["aurora"](20, 3), std::string(20, 'x'));
}

TEST_F(RegistryTest, SoundPresetSet) {
  EXPECT_EQ(soundPresets.size(), 17u);
  for (std::string_view name : soundPresets) {
    EXPECT_TRUE(isSoundPreset(name)) << name;
    EXPECT_TRUE(name.ends_with("_sound")) << name;
  }
  // The suffix alone makes no sound preset: the name must be in the set, spelled exactly.
  for (const char* name : {"aurora", "", "_sound", "my_sound", "wave_sound_", "Wave_sound", "ribbon"}) {
    EXPECT_FALSE(isSoundPreset(name)) << name;
  }
}

TEST_F(RegistryTest, WhetherASelectionNeedsAudio) {
  struct Case {
    std::string selected;
    std::vector<std::string> rotation;
    bool expected;
  };
  // A selected preset decides alone, so a sound entry in the rotation behind aurora does not
  // count. The rotation is consulted only when nothing is selected.
  const Case cases[] = {
      {"", {"loom", "wave_sound"}, true}, {"aurora", {"wave_sound"}, false}, {"wave_sound", {}, true},
      {"", {"loom", "aurora"}, false},    {"", {"custom_sound"}, false},  // a custom name never joins the sound set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(presetUsesAudio(c.selected, c.rotation), c.expected) << c.selected;
  }
  EXPECT_TRUE(presetListUsesAudio({"aurora", "comet_sound"}));
  EXPECT_FALSE(presetListUsesAudio({}));
}

TEST_F(RegistryTest, SoundPresetFallsBackToItsPlainSiblingWhileSilent) {
  presetRegistry["spectrum_sound"] = frameAnimationArt({"s"}, true);
  setAudioActive(false);
  // Addresses are compared, not strips: the lookup must return the registry's own entry, and the
  // silent sound preset must resolve to the very entry of its sibling.
  EXPECT_EQ(animationFuncFor("spectrum_sound"), &presetRegistry.at("spectrum"));
  setAudioActive(true);
  EXPECT_EQ(animationFuncFor("spectrum_sound"), &presetRegistry.at("spectrum_sound"));
  EXPECT_EQ(animationFuncFor("spectrum"), &presetRegistry.at("spectrum"));
  EXPECT_EQ(animationFuncFor("no_such_preset"), nullptr);

  // The looked-up form, as the preview keeps it per row, follows the audio the same way.
  const PresetRenderers sound = presetRenderersFor("spectrum_sound");
  EXPECT_TRUE(sound.sound);
  EXPECT_EQ(sound.own, &presetRegistry.at("spectrum_sound"));
  EXPECT_EQ(sound.silentFallback, &presetRegistry.at("spectrum"));
  EXPECT_EQ(animationFuncFor(sound), &presetRegistry.at("spectrum_sound"));
  setAudioActive(false);
  EXPECT_EQ(animationFuncFor(sound), &presetRegistry.at("spectrum"));
  const PresetRenderers plain = presetRenderersFor("spectrum");
  EXPECT_FALSE(plain.sound);
  EXPECT_EQ(animationFuncFor(plain), &presetRegistry.at("spectrum"));
  EXPECT_EQ(animationFuncFor(presetRenderersFor("no_such_preset")), nullptr);
}

TEST_F(RegistryTest, ACustomTableReplacesTheBuiltinAlsoAsSilentFallback) {
  presetRegistry["aurora"] = frameAnimationArt({"~"}, true);
  presetRegistry["aurora_sound"] = frameAnimationArt({"!"}, true);
  setAudioActive(false);
  selectedPreset = "aurora_sound";
  // The fallback is looked up by name in the registry, so the custom aurora is drawn rather than
  // the built-in one.
  EXPECT_EQ(activityArt(6, 0), "~~~~~~");
  setAudioActive(true);
  EXPECT_EQ(activityArt(6, 0), "!!!!!!");
}

TEST_F(RegistryTest, ActivityArtDrawsTheSelectedPresetAtTheMotionPhase) {
  presetRegistry["count"] = frameAnimationArt({"0", "1", "2", "3"}, true);
  selectedPreset = "count";
  // Half motion halves the counter and drops the fraction: 5 gives phase 2, and 8 gives 4, which
  // wraps to frame 0 of the four.
  settings.motion = 0.5;
  struct Case {
    std::int64_t counter;
    const char* expected;
  };
  for (const Case& c : {Case{0, "000"}, Case{1, "000"}, Case{2, "111"}, Case{5, "222"}, Case{8, "000"}}) {
    EXPECT_EQ(activityArt(3, c.counter), c.expected) << c.counter;
  }
  selectedPreset.clear();
  rotationPresets = {"count"};
  EXPECT_EQ(activityArt(3, 2), rotationArt(3, 2));
}

TEST_F(RegistryTest, FrameAnimations) {
  struct Case {
    std::vector<std::string> frames;
    bool fill;
    std::int64_t width, frame;
    std::string expected;
  };
  // The frame number wraps over the table, so frame 2 of two is the first again. With fill the
  // text repeats and is cut at the width; without it spaces pad the rest. A table with no frames
  // gives an empty string. An invalid byte becomes one U+FFFD that takes one column.
  const Case cases[] = {
      {{"ab", "c"}, true, 5, 0, "ababa"},
      {{"ab", "c"}, true, 5, 1, "ccccc"},
      {{"ab", "c"}, true, 5, 2, "ababa"},
      {{"ab", "c"}, false, 5, 0, "ab   "},
      {{"▁▂▃▄▅▆"}, false, 3, 0, "▁▂▃"},  // cut by code points, never by bytes
      {{"▁▂"}, true, 5, 7, "▁▂▁▂▁"},
      {{""}, true, 4, 0, "    "},  // an empty frame gives spaces even with fill
      {{}, true, 4, 0, ""},
      {{"ab"}, true, 0, 0, ""},
      {{"ab"}, false, -2, 0, ""},
      {{"a\xff"}, false, 3, 0, "a\uFFFD "},
  };
  for (const Case& c : cases) {
    const AnimationFunc render = frameAnimationArt(c.frames, c.fill);
    EXPECT_EQ(render(c.width, c.frame), c.expected) << c.width << " " << c.frame;
  }
}

TEST_F(RegistryTest, NoColumnsMeansNoArtFromAnyRenderer) {
  presetRegistry["custom"] = frameAnimationArt({"ab"}, true);
  for (const auto& [name, render] : presetRegistry) {
    EXPECT_EQ(render(0, 17), "") << name;
    EXPECT_EQ(render(-5, 17), "") << name;
  }
  // The column cap applies inside the renderers, so with a cap of 0 even a width of 120 leaves
  // nothing to draw, for the custom table as well.
  settings.maxArtColumns = 0;
  for (const auto& [name, render] : presetRegistry) EXPECT_EQ(render(120, 17), "") << name;
}

}  // namespace
}  // namespace quorvex
