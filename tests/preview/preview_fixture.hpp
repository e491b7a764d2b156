// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "audio/snapshot.hpp"
#include "audio/snapshot_source.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"

namespace quorvex::testing {

// Every preview test starts from an empty registry and puts the registry, the rotation, the
// settings and the audio source back afterwards.
class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() : savedSource_(soundSnapshotSource) {
    presetRegistry.clear();
    rotationPresets.clear();
    selectedPreset.clear();
    setAudio(false);
  }
  ~PreviewTest() override { soundSnapshotSource = savedSource_; }

  // A renderer that shows which preset drew the strip and with which arguments, so a test can
  // see whose art a line carries.
  static void registerEcho(const std::string& name) {
    presetRegistry[name] = [name](std::int64_t width, std::int64_t frame) {
      return name + "@" + std::to_string(width) + "#" + std::to_string(frame);
    };
  }

  // A renderer drawing exactly `width` copies of `glyph`, the way the built-ins fill their strip.
  static void registerFill(const std::string& name, std::string_view glyph) {
    presetRegistry[name] = [glyph = std::string(glyph)](std::int64_t width, std::int64_t) {
      std::string out;
      for (std::int64_t i = 0; i < width; ++i) out += glyph;
      return out;
    };
  }

  static void setAudio(bool active, std::uint64_t revision = 0) {
    AudioSnapshot snapshot;
    snapshot.CaptureAvailable = active;
    snapshot.Active = active;
    snapshot.Revision = revision;
    soundSnapshotSource = [snapshot] { return snapshot; };
  }

  // The 34 built-in names, each drawing its own name, under the default rotation.
  static void registerBuiltinNames() {
    for (std::string_view sound : soundPresets) {
      registerEcho(std::string(sound));
      registerEcho(std::string(sound.substr(0, sound.size() - 6)));
    }
    rotationPresets = defaultRotationPresets();
  }

 private:
  RuntimeSettingsRestorer settingsRestorer_;
  EngineStateRestorer engineRestorer_;
  SoundSnapshotSource savedSource_;
};

}  // namespace quorvex::testing
