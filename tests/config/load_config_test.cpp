// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <optional>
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

// Checks what loading a configuration file does to the program's global settings, icon rules,
// preset registry and rotation. A test writes TOML into a temporary directory, loads it, and
// compares the globals with fresh defaults or with copies taken when the fixture was built. The
// overloads of fields turn a settings struct into a tuple of references for comparison, so their
// result must be used while the argument is still alive. Because the state is global, the fixture
// has to put it back, and presets must be registered before the copies are made.
auto fields(const GeneralSettings& s) {
  return std::tie(s.fps, s.motion, s.approxCharWidth, s.maxArtColumns, s.titleReserveColumns, s.rotationHoldFrames,
                  s.rotationBlendFrames, s.detectChildProcess, s.titleMarkup, s.pauseHiddenArt);
}
auto fields(const AudioSettings& s) { return std::tie(s.device, s.sensitivity, s.motion); }
auto fields(const IndicatorGlyphs& s) { return std::tie(s.unregistered, s.pending, s.registered, s.pinned); }
// A glyph set added to the struct has to be added here as well, or the check for untouched
// defaults will not notice a change to it.
auto fields(const GlyphSets& s) {
  return std::tie(s.auroraBars, s.auroraDots, s.auroraSparkles, s.shadeRamp, s.spectrumBars, s.spectrumLeft,
                  s.spectrumRight, s.radarLevels, s.radarSweep, s.constellationStars, s.circuitTiles, s.cometTrail);
}

using RulePairs = std::vector<std::pair<std::string, std::string>>;
// Copies the needle and icon of each rule in order, so that a whole rule list can be compared with
// a literal, order included.
RulePairs pairs(const std::vector<IconRule>& rules) {
  RulePairs out;
  for (const IconRule& rule : rules) out.emplace_back(rule.needle, rule.icon);
  return out;
}

// An unregistered name gives nullopt rather than an empty drawing, so a missing preset cannot be
// mistaken for one that draws nothing, and no exception ends the test.
std::optional<std::string> render(const std::string& name, std::int64_t width, std::int64_t phase) {
  const auto found = presetRegistry.find(name);
  if (found == presetRegistry.end()) return std::nullopt;
  return found->second(width, phase);
}

class LoadConfigTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture is constructed, so the members below already see the
  // built-in presets when they are initialised.
  static void SetUpTestSuite() { registerBuiltinPresets(); }
  // TearDown also runs after a failed ASSERT, so changed icon rules do not reach the next test.
  void TearDown() override { iconRules = savedIconRules_; }

  // Each call replaces the same config.toml, so a test may load several texts in turn. The globals
  // are not reset between those loads.
  Status load(std::string_view toml) { return loadConfig(directory_.write("config.toml", toml)); }

  // Icon rules and rotation are compared with the fixture's copies, the rest with newly built
  // defaults. A test that changed a setting on purpose must set it back before calling this.
  void expectDefaultsUntouched() {
    EXPECT_EQ(fields(settings), fields(GeneralSettings{}));
    EXPECT_EQ(fields(audioSettings), fields(AudioSettings{}));
    EXPECT_EQ(fields(indicators), fields(IndicatorGlyphs{}));
    EXPECT_EQ(fields(glyphs), fields(GlyphSets{}));
    EXPECT_EQ(pairs(iconRules), pairs(savedIconRules_));
    EXPECT_EQ(rotationPresets, savedRotation_);
  }

  RuntimeSettingsRestorer settingsRestorer_;
  EngineStateRestorer engineRestorer_;
  // Copied while the fixture is being built, before the test body can load anything. A later copy
  // would take in the test's own changes.
  std::vector<IconRule> savedIconRules_ = iconRules;
  std::vector<std::string> savedRotation_ = rotationPresets;
  testing::TempDirectory directory_;
};

// Having no configuration is not an error: an empty path and a file whose directory does not even
// exist both succeed and change nothing.
TEST_F(LoadConfigTest, NoPathOrNoFileKeepsEveryDefault) {
  EXPECT_TRUE(loadConfig(""));
  EXPECT_TRUE(loadConfig(directory_.file("missing/config.toml")));
  expectDefaultsUntouched();
}

TEST_F(LoadConfigTest, OnlyABoundedRegularFileIsRead) {
  const std::string fifo = directory_.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> refused[] = {
      {directory_.path(), "not a regular file"},
      {fifo, "not a regular file"},  // opened without blocking: no writer, no hang
      {"/dev/null", "not a regular file"},
      {directory_.write("big.toml", std::string(1024 * 1024 + 1, '#')), "larger than 1048576 bytes"},
  };
  for (const auto& [path, message] : refused) {
    const auto loaded = loadConfig(path);
    ASSERT_FALSE(loaded) << path;
    EXPECT_EQ(loaded.error().message(), message) << path;
  }
  expectDefaultsUntouched();
  // The two TOML lines take 11 + 9 = 20 bytes, and the padding brings the file to exactly 1048576.
  // The padding is one long comment, so the text stays valid, while the refused file above is a
  // single byte over the limit.
  const std::string atLimit =
      directory_.write("limit.toml", "[settings]\nfps = 30\n" + std::string(1024 * 1024 - 20, '#'));
  EXPECT_TRUE(loadConfig(atLimit)) << "exactly 1 MiB is allowed";
  EXPECT_EQ(settings.fps, 30);
  settings.fps = GeneralSettings{}.fps;
}

TEST_F(LoadConfigTest, OnlyTheGivenSettingChanges) {
  ASSERT_TRUE(load("[settings]\nfps = 30\n"));
  GeneralSettings expected;
  expected.fps = 30;
  EXPECT_EQ(fields(settings), fields(expected));
  settings.fps = GeneralSettings{}.fps;
  expectDefaultsUntouched();
}

TEST_F(LoadConfigTest, FailedDecodeAppliesNothing) {
  // The settings and audio tables are valid and stand before the bad rotation entry. The whole
  // text must therefore be decoded before the first value is applied, or fps would already be 30.
  const auto loaded = load("[settings]\nfps = 30\n[audio]\ndevice = \"x\"\n[rotation]\npresets = [1]\n");
  ASSERT_FALSE(loaded);
  expectDefaultsUntouched();
}

TEST_F(LoadConfigTest, PresentValuesOverwriteEvenWhenValidationWillRejectThem) {
  // Loading stores values without judging their range, so 0 frames per second and -4 columns
  // arrive unchanged and the load succeeds. The device is the exception to storing text as
  // written: white space around it is removed.
  ASSERT_TRUE(
      load("[settings]\nfps = 0\nmax_art_columns = -4\ndetect_child_process = false\n"
           "title_markup = \"maybe\"\npause_hidden_art = false\n[audio]\ndevice = \" \\u00A0sink.monitor\\t\\u2003\"\n"
           "sensitivity = 11\n[indicators]\npinned = \"\"\nregistered = \"R\"\n"));
  EXPECT_EQ(settings.fps, 0);
  EXPECT_EQ(settings.maxArtColumns, -4);
  EXPECT_FALSE(settings.detectChildProcess);
  EXPECT_EQ(settings.titleMarkup, "maybe");
  EXPECT_FALSE(settings.pauseHiddenArt);
  EXPECT_EQ(audioSettings.device, "sink.monitor");  // Unicode white space trimmed
  EXPECT_EQ(audioSettings.sensitivity, 11);
  // For an indicator an empty text is a value and replaces the default. An empty glyph text, in
  // contrast, keeps the default set.
  EXPECT_EQ(indicators.pinned, "");
  EXPECT_EQ(indicators.registered, "R");
  EXPECT_EQ(indicators.pending, IndicatorGlyphs{}.pending);
}

TEST_F(LoadConfigTest, GlyphTextReplacesTheWholeSetUnlessEmpty) {
  ASSERT_TRUE(load("[glyphs]\naurora_bars = \"\"\nradar_sweep = \"x\"\nshade_ramp = \" .:é🌐\"\n"));
  EXPECT_EQ(glyphs.auroraBars, GlyphSets{}.auroraBars);
  EXPECT_EQ(glyphs.radarSweep, (GlyphSet{U'x'}));
  // The text is split by code point, not by byte: these nine bytes of UTF-8 become five glyphs,
  // the last of them made from four bytes.
  EXPECT_EQ(glyphs.shadeRamp, (GlyphSet{U' ', U'.', U':', U'\u00E9', U'\U0001F310'}));
}

TEST(GlyphConfig, InvalidBytesBecomeOneReplacementEach) {
  RuntimeSettingsRestorer restorer;
  // The record is filled in directly because the decoder refuses text that is not valid UTF-8, so
  // these bytes could not come through a file. The literal is split since b is a hexadecimal digit
  // and would otherwise be read as part of the escape before it.
  ConfigGlyphs configured;
  configured.CometTrail =
      "a\xff\xfe"
      "b";
  applyGlyphConfig(configured);
  EXPECT_EQ(glyphs.cometTrail, (GlyphSet{U'a', U'\uFFFD', U'\uFFFD', U'b'}));
}

TEST_F(LoadConfigTest, ConfiguredIconRulesComeFirstInTheirOrder) {
  ASSERT_TRUE(
      load("[icons]\nvi = \"v\"\ncode = \"2\"\nCode = \"1\"\n\"\" = \"any\"\nvim = \"V\"\n"
           "\"ÉDIT\" = \"e\"\n"));
  // Needles are lower-cased and sorted by byte length, longest first: édit has 5 bytes, code 4,
  // vim 3, vi 2 and the empty one 0. Code and code end up as the same needle, and the original
  // spelling decides between them, with upper case first. The built-in rules follow after the
  // whole configured group.
  RulePairs expected{{"édit", "e"}, {"code", "1"}, {"code", "2"}, {"vim", "V"}, {"vi", "v"}, {"", "any"}};
  const RulePairs builtins = pairs(savedIconRules_);
  expected.insert(expected.end(), builtins.begin(), builtins.end());
  EXPECT_EQ(pairs(iconRules), expected);
}

TEST(IconRules, OrderDoesNotDependOnTheTable) {
  // "édit" is five bytes, so it sorts before the four-byte needles.
  const auto rules = configuredIconRules({{"b", "1"}, {"B", "0"}, {"aa", "x"}, {"ÉDIT", "e"}, {"a", "y"}});
  // Among needles of equal length the order is alphabetical, so a comes before b. B and b tie
  // after lower-casing and fall back to the original key, which puts "0" before "1".
  const RulePairs expected{{"édit", "e"}, {"aa", "x"}, {"a", "y"}, {"b", "0"}, {"b", "1"}};
  EXPECT_EQ(pairs(rules), expected);
}

TEST_F(LoadConfigTest, CustomAnimationsAreRegisteredAndCanReplaceBuiltins) {
  ASSERT_TRUE(
      load("[animation.blink]\nframes = [\"ab\", \"c\"]\nfill = true\n"
           "[animation.plain]\nframes = [\"ab\"]\n"
           "[animation.aurora]\nframes = [\"~\"]\nfill = true\n"
           "[animation.nothing]\nframes = []\nfill = true\n"));
  // With fill on, the frame is repeated and cut at the width: "ab" over 5 columns gives "ababa".
  // Without fill it is drawn once and padded with spaces, as plain shows.
  EXPECT_EQ(render("blink", 5, 0), "ababa");
  EXPECT_EQ(render("blink", 5, 1), "ccccc");
  EXPECT_EQ(render("plain", 5, 0), "ab   ");
  // A single frame serves any phase, 7 included, and the custom table has taken the place of the
  // built-in aurora. A table without frames registers nothing, since there would be nothing to
  // draw.
  EXPECT_EQ(render("aurora", 3, 7), "~~~");
  EXPECT_FALSE(presetRegistry.contains("nothing"));
}

// Frames are put between quotes without escaping, so they must not contain quotes or backslashes.
// The comma after the last frame is allowed in a TOML array.
std::string legacyTable(std::string_view name, const std::vector<std::string>& frames, bool fill) {
  std::string toml = "[animation." + std::string(name) + "]\nframes = [";
  for (const std::string& frame : frames) toml += "\"" + frame + "\", ";
  return toml + "]\nfill = " + (fill ? "true" : "false") + "\n";
}

// Eight frames of 16 glyphs, each being the one before it shifted left by one place with the first
// glyph moved to the end. Recognition needs an exact match, so changing one glyph or space here
// breaks the tests for skipped tables.
const std::vector<std::string> kLegacyRibbon{
    "\u00B7\u00B7\u2591\u2591\u2592\u2592\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  ",
    "\u00B7\u2591\u2591\u2592\u2592\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7",
    "\u2591\u2591\u2592\u2592\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7\u00B7",
    "\u2591\u2592\u2592\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7\u00B7\u2591",
    "\u2592\u2592\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7\u00B7\u2591\u2591",
    "\u2592\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7\u00B7\u2591\u2591\u2592",
    "\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7\u00B7\u2591\u2591\u2592\u2592",
    "\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7  \u00B7\u00B7\u2591\u2591\u2592\u2592\u2593",
};
// Four frames of 16 glyphs, each shifted right by one place from the one before it.
const std::vector<std::string> kLegacyShutter{
    "\u2591\u2591\u2592\u2592\u2593\u2593\u2588\u2588\u2593\u2593\u2592\u2592\u2591\u2591\u00B7\u00B7",
    "\u00B7\u2591\u2591\u2592\u2592\u2593\u2593\u2588\u2588\u2593\u2593\u2592\u2592\u2591\u2591\u00B7",
    "\u00B7\u00B7\u2591\u2591\u2592\u2592\u2593\u2593\u2588\u2588\u2593\u2593\u2592\u2592\u2591\u2591",
    "\u2591\u00B7\u00B7\u2591\u2591\u2592\u2592\u2593\u2593\u2588\u2588\u2593\u2593\u2592\u2592\u2591",
};

TEST_F(LoadConfigTest, LegacyBundledTablesAreSkipped) {
  // Taken before loading, because the same call afterwards must give the same drawing. Had the
  // table been registered, it would have replaced the built-in ribbon.
  const auto ribbonBefore = render("ribbon", 16, 3);
  ASSERT_TRUE(ribbonBefore.has_value()) << "the built-in ribbon must exist for the tables to hide it";
  ASSERT_TRUE(load(legacyTable("ribbon", kLegacyRibbon, true) + legacyTable("shutter", kLegacyShutter, true)));
  EXPECT_EQ(render("ribbon", 16, 3), ribbonBefore);
  // There is no built-in shutter to fall back on, so skipping its table leaves the name
  // unregistered.
  EXPECT_FALSE(presetRegistry.contains("shutter"));
}

TEST(LegacyFrameAnimation, AnyDifferenceMakesAnOrdinaryAnimation) {
  std::vector<std::string> ninthFrame = kLegacyRibbon;
  ninthFrame.push_back(kLegacyRibbon.front());
  std::vector<std::string> changedFrame = kLegacyShutter;
  changedFrame[2] = "x";
  struct Case {
    std::string_view name;
    FrameAnimation animation;
    bool legacy;
  };
  // Name, frames and fill must all match. A ninth frame, one changed frame, fill turned off, the
  // other table's frames, or a capital in the name each make the table an ordinary animation.
  const Case cases[] = {
      {"ribbon", {kLegacyRibbon, true}, true},   {"shutter", {kLegacyShutter, true}, true},
      {"ribbon", {kLegacyRibbon, false}, false}, {"shutter", {kLegacyShutter, false}, false},
      {"ribbon", {ninthFrame, true}, false},     {"shutter", {changedFrame, true}, false},
      {"ribbon", {kLegacyShutter, true}, false}, {"Ribbon", {kLegacyRibbon, true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLegacyBundledFrameAnimation(c.name, c.animation), c.legacy)
        << c.name << " with " << c.animation.Frames.size() << " frames, fill " << c.animation.Fill;
  }
}

TEST_F(LoadConfigTest, ChangedLegacyTableIsAnOrdinaryAnimation) {
  ASSERT_TRUE(load(legacyTable("shutter", kLegacyShutter, false)));
  // The frame is exactly 16 glyphs wide, so at width 16 it is drawn without padding or cutting and
  // can be compared directly.
  EXPECT_EQ(render("shutter", 16, 1), kLegacyShutter[1]);
}

TEST_F(LoadConfigTest, RotationKeepsRegisteredNamesInOrderWithDuplicates) {
  ASSERT_TRUE(load("[rotation]\npresets = [\"aurora\", \"no-such-preset\", \"aurora\"]\n"));
  EXPECT_EQ(rotationPresets, (std::vector<std::string>{"aurora", "aurora"}));
}

TEST_F(LoadConfigTest, RotationOfUnknownNamesOrNoNamesKeepsTheDefault) {
  // Names are matched with their case, so Aurora is as unknown as the invented name. When no name
  // is left the previous rotation stays, so the program is not left without presets to rotate.
  ASSERT_TRUE(load("[rotation]\npresets = [\"no-such-preset\", \"Aurora\"]\n"));
  EXPECT_EQ(rotationPresets, savedRotation_);
  ASSERT_TRUE(load("[rotation]\npresets = []\n"));
  EXPECT_EQ(rotationPresets, savedRotation_);
}

TEST_F(LoadConfigTest, RotationSeesCustomAnimationsOfTheSameFile) {
  // The rotation is written before the animation it names, so custom animations must be registered
  // before the rotation is filtered, whatever their order in the file.
  ASSERT_TRUE(load("[rotation]\npresets = [\"mine\"]\n[animation.mine]\nframes = [\"*\"]\n"));
  EXPECT_EQ(rotationPresets, (std::vector<std::string>{"mine"}));
}

TEST_F(LoadConfigTest, EveryBuiltInFamilyCanBeRotatedAndReplaced) {
  // A family's row registers its names; the rotation filter and the custom tables see them like any
  // other registered name.
  std::string rotation = "[rotation]\npresets = [";
  // Collects the names in the order they are written to the rotation, which is also the order
  // expected back. A family without a sound form contributes just its plain name.
  std::vector<std::string> names;
  std::string tables;
  for (const PresetFamily* family : presetFamilies()) {
    names.emplace_back(family->name);
    if (family->sound != nullptr) names.push_back(std::string(family->name) + "_sound");
    tables += "[animation." + std::string(family->name) + "]\nframes = [\"=\"]\nfill = true\n";
  }
  for (const std::string& name : names) rotation += "\"" + name + "\", ";
  ASSERT_TRUE(load(rotation + "]\n" + tables));
  EXPECT_EQ(rotationPresets, names);
  // Width 4 and phase 9 give "====" when the one-frame table is in force, so a family whose
  // built-in drawing survived would show up here.
  for (const PresetFamily* family : presetFamilies()) EXPECT_EQ(render(std::string(family->name), 4, 9), "====");
}

}  // namespace
}  // namespace quorvex
