// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "config/apply_config.hpp"
#include "config/config_file.hpp"
#include "config/temp_directory.hpp"
#include "engine/registry.hpp"
#include "settings/icon_rules.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"

namespace quorvex {
namespace {

// Written out independently of the program's copy, glyphs by code point, so that a slip in
// either shows up.
const std::string kExpectedExample =
    "[settings]\n"
    "fps = 25\n"
    "motion = 0.22\n"
    "approx_char_width = 8.0\n"
    "max_art_columns = 220\n"
    "title_reserve_columns = 18\n"
    "rotation_hold_frames = 260\n"
    "rotation_blend_frames = 75\n"
    "detect_child_process = true\n"
    "\n"
    "[audio]\n"
    "# device = \"@DEFAULT_MONITOR@\"\n"
    "sensitivity = 1.0\n"
    "motion = 0.75\n"
    "\n"
    "[rotation]\n"
    "presets = [\n"
    "  \"loom\",\n"
    "  \"aurora\",\n"
    "  \"bloom\",\n"
    "  \"spectrum\",\n"
    "  \"square\",\n"
    "  \"ripples\",\n"
    "  \"radar\",\n"
    "  \"constellation\",\n"
    "  \"circuit\",\n"
    "  \"glitch\",\n"
    "  \"braid\",\n"
    "  \"comet\",\n"
    "  \"smileys\",\n"
    "  \"wave\",\n"
    "  \"spline\",\n"
    "]\n"
    "\n"
    "[indicators]\n"
    "unregistered = \"\u25CB\"\n"
    "pending = \"\u25D4\"\n"
    "registered = \"\u25CF\"\n"
    "pinned = \"\u25B2\"\n"
    "\n"
    "[glyphs]\n"
    "aurora_bars = \"\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588\"\n"
    "aurora_dots = \"\u00B7\u2219\u2022\"\n"
    "aurora_sparkles = \"\u2726\u2727\"\n"
    "shade_ramp = \" \u00B7\u2591\u2592\u2593\u2588\"\n"
    "spectrum_bars = \"\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588\"\n"
    "spectrum_left = \"\u27E8([{<\"\n"
    "spectrum_right = \">}])\u27E9\"\n"
    "radar_levels = \" \u00B7\u2504\u2500\u2550\u25CF\"\n"
    "radar_sweep = \"\u25DC\u25E0\u25DD\u25DE\u25E1\u25DF\"\n"
    "constellation_stars = \"\u2726\u2727\u2736\u2737\"\n"
    "circuit_tiles = \"\u2500\u2574\u2576\u2550\u2561\u255E\u256A\u2504\u254D\u257E\u257C\"\n"
    "comet_trail = \"\u00B7\u2591\u2592\u2593\"\n"
    "\n"
    "[icons]\n"
    "alacritty = \"\u25A3\"\n"
    "firefox = \"\U0001F310\"\n"
    "melodeck = \"\u266A\"\n";

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory and
// files left by another test cannot cause an "already exists" error.
class InitConfigTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory_;
};

TEST_F(InitConfigTest, WritesTheExampleByteForByteCreatingParents) {
  // None of the three directories a, b and quorvex exists yet, so initConfig has to create the
  // whole chain before it can write the file.
  const std::string path = directory_.file("a/b/quorvex/config.toml");
  ASSERT_TRUE(initConfig(path));
  EXPECT_EQ(testing::readFile(path), kExpectedExample);
  // The text function is checked against the same literal as the file, so a mismatch in just one
  // of them tells whether the text or the writing of it is wrong.
  EXPECT_EQ(exampleConfigText(), kExpectedExample);

  struct stat status {};
  ASSERT_EQ(::stat(directory_.file("a/b").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST_F(InitConfigTest, NeverOverwrites) {
  const std::string path = directory_.file("config.toml");
  ASSERT_TRUE(initConfig(path));
  // Replaces the example with different text. If the second call wrote the example again, the
  // final comparison with "mine" would show it, whereas an untouched example would look the same
  // either way.
  directory_.write("config.toml", "mine");
  const auto second = initConfig(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), path + " already exists");
  EXPECT_EQ(testing::readFile(path), "mine");
}

TEST_F(InitConfigTest, RefusesASymbolicLinkEvenADanglingOne) {
  const std::string target = directory_.file("target.toml");
  const std::string link = directory_.file("config.toml");
  // The target is never created, so the link dangles. A check that follows links would see no file
  // there, and a plain open for writing would then create the target through the link.
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const auto created = initConfig(link);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message(), link + " already exists");
  // access follows links, but it is given the target's own path here, and its failure means that
  // no file appeared there.
  EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the link was followed";
}

TEST_F(InitConfigTest, Failures) {
  // A regular file standing where the path needs a directory makes stat fail with "Not a
  // directory". That differs from a missing file, which initConfig treats as free to create, and
  // it must be reported with the full path.
  const std::string blocker = directory_.write("file", "x");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"", "config path is empty"},
      {blocker + "/quorvex/config.toml", "stat " + blocker + "/quorvex/config.toml: Not a directory"},
  };
  for (const Case& c : cases) {
    const auto created = initConfig(c.path);
    ASSERT_FALSE(created) << c.path;
    EXPECT_EQ(created.error().message(), c.message);
  }
}

TEST_F(InitConfigTest, ExampleLoadsToTheDefaultsWithItsRotationAndSampleIcons) {
  // The presets have to be registered before the expected rotation is worked out, because the
  // filter keeps the names that the registry knows.
  registerBuiltinPresets();
  RuntimeSettingsRestorer settingsRestorer;
  EngineStateRestorer engineRestorer;
  const std::vector<IconRule> builtinRules = iconRules;
  const std::vector<std::string> exampleRotation{"loom",    "aurora", "bloom",         "spectrum", "square",
                                                 "ripples", "radar",  "constellation", "circuit",  "glitch",
                                                 "braid",   "comet",  "smileys",       "wave",     "spline"};
  // Worked out before loading, with the same filter the program offers. If none of the example's
  // names were registered, loading would keep the rotation in force, and the fallback on the next
  // line expects just that.
  std::vector<std::string> expectedRotation = filterKnownPresets(exampleRotation);
  if (expectedRotation.empty()) expectedRotation = rotationPresets;

  const std::string path = directory_.file("config.toml");
  ASSERT_TRUE(initConfig(path));
  const auto loaded = loadConfig(path);
  // The loaded rules are copied and the built-in ones put back before the first assertion on the
  // result. A failed ASSERT returns from the test at once, and the changed global rules would
  // otherwise reach later tests.
  const std::vector<IconRule> loadedRules = iconRules;
  iconRules = builtinRules;
  ASSERT_TRUE(loaded) << loaded.error().message();

  // A freshly built GeneralSettings holds the defaults. The example writes most of them out, so a
  // default changed in the program but not in the example fails here. It gives no title_markup or
  // pause_hidden_art, so those two show that absent keys leave the setting alone.
  const GeneralSettings defaults;
  EXPECT_EQ(settings.fps, defaults.fps);
  EXPECT_EQ(settings.motion, defaults.motion);
  EXPECT_EQ(settings.approxCharWidth, defaults.approxCharWidth);
  EXPECT_EQ(settings.maxArtColumns, defaults.maxArtColumns);
  EXPECT_EQ(settings.titleReserveColumns, defaults.titleReserveColumns);
  EXPECT_EQ(settings.rotationHoldFrames, defaults.rotationHoldFrames);
  EXPECT_EQ(settings.rotationBlendFrames, defaults.rotationBlendFrames);
  EXPECT_EQ(settings.detectChildProcess, defaults.detectChildProcess);
  EXPECT_EQ(settings.titleMarkup, defaults.titleMarkup);
  EXPECT_EQ(settings.pauseHiddenArt, defaults.pauseHiddenArt);
  // The device line in the example is commented out, so loading must not touch this value.
  EXPECT_EQ(audioSettings.device, AudioSettings{}.device);
  EXPECT_EQ(audioSettings.sensitivity, AudioSettings{}.sensitivity);
  EXPECT_EQ(audioSettings.motion, AudioSettings{}.motion);
  EXPECT_EQ(indicators.unregistered, IndicatorGlyphs{}.unregistered);
  EXPECT_EQ(indicators.pinned, IndicatorGlyphs{}.pinned);
  EXPECT_EQ(indicators.pending, IndicatorGlyphs{}.pending);
  EXPECT_EQ(indicators.registered, IndicatorGlyphs{}.registered);
  // std::tie makes a tuple of references that compares field by field. The objects passed in must
  // outlive the comparison, and a glyph set added to the struct is not compared until it is listed
  // here.
  const auto glyphFields = [](const GlyphSets& g) {
    return std::tie(g.auroraBars, g.auroraDots, g.auroraSparkles, g.shadeRamp, g.spectrumBars, g.spectrumLeft,
                    g.spectrumRight, g.radarLevels, g.radarSweep, g.constellationStars, g.circuitTiles, g.cometTrail);
  };
  const GlyphSets defaultGlyphs;
  EXPECT_EQ(glyphFields(glyphs), glyphFields(defaultGlyphs));
  EXPECT_EQ(rotationPresets, expectedRotation);

  // iconRules holds the built-in rules again, so the difference of three is the example's icons.
  // The assertion also guards the indexing below.
  ASSERT_EQ(loadedRules.size(), iconRules.size() + 3);
  // Configured rules are ordered by needle length, longest first, and not as written in the file:
  // alacritty has 9 bytes, melodeck 8 and firefox 7, although the example lists firefox second.
  EXPECT_EQ(loadedRules[0].needle, "alacritty");
  EXPECT_EQ(loadedRules[1].needle, "melodeck");
  EXPECT_EQ(loadedRules[2].needle, "firefox");
  EXPECT_EQ(loadedRules[2].icon, "\U0001F310");
}

}  // namespace
}  // namespace quorvex
