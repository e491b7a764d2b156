// SPDX-License-Identifier: MIT
#include "config/config_decode.hpp"

#include <cmath>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvex {
namespace {

using ::testing::MatchesRegex;

// Checks how configuration text in TOML is turned into a Config record, and which texts are
// refused. Two parameterised suites share one row type: a row's text goes through the
// compatibility check and the decoder, and the resulting error must equal the row's message
// exactly. Obsolete keys must fail both functions, while a wrongly typed value must pass the first
// and fail the second. The remaining tests cover syntax errors and successful decoding, where
// absent keys must stay distinguishable from keys that were given a value.
struct RejectedFile {
  // Becomes the suffix of the generated test name, so it must be unique within its suite and hold
  // only letters and digits, as GoogleTest requires. The views in a row stay valid because the
  // rows below are built from string literals.
  std::string_view name;
  std::string_view toml;
  // Compared in full, so a change of wording, quoting or position in the program's message has to
  // be made here too.
  std::string_view message;
};

class ObsoleteKeyTest : public ::testing::TestWithParam<RejectedFile> {};

TEST_P(ObsoleteKeyTest, IsRejectedWithItsRename) {
  // The check alone must find the obsolete key, and the assertion that follows stops the test
  // before error() is read from a successful result.
  const auto check = validateConfigCompatibility(GetParam().toml);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().message(), GetParam().message);

  // Decoding the same text must give the same message, so a caller that goes straight to the
  // decoder still learns about the rename instead of having the old key ignored as unknown.
  const auto decoded = decodeConfigText(GetParam().toml);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(), GetParam().message);
}

// Some rows fix the order of the checks. With both a showcase table and
// settings.showcase_hold_frames present, the table is reported although it comes later in the
// text. With both frame options present, hold is reported before blend although blend is written
// first. The showcase key is refused whether it is a table or a plain value, and audio.backend is
// refused even when it names parec.
INSTANTIATE_TEST_SUITE_P(
    Compatibility, ObsoleteKeyTest,
    ::testing::Values(RejectedFile{"ShowcaseSection", "[showcase]\npresets = [\"aurora\"]\n",
                                   "obsolete [showcase] config section; rename it to [rotation]"},
                      RejectedFile{"ShowcaseAsPlainKey", "showcase = 1\n",
                                   "obsolete [showcase] config section; rename it to [rotation]"},
                      RejectedFile{"ShowcaseWinsOverSettingsKey",
                                   "[settings]\nshowcase_hold_frames = 5\n\n[showcase]\n",
                                   "obsolete [showcase] config section; rename it to [rotation]"},
                      RejectedFile{"HoldFrames", "[settings]\nshowcase_hold_frames = 5\n",
                                   "obsolete settings.showcase_hold_frames option; rename it to "
                                   "settings.rotation_hold_frames"},
                      RejectedFile{"BlendFramesAlone", "[settings]\nshowcase_blend_frames = 10\n",
                                   "obsolete settings.showcase_blend_frames option; rename it to "
                                   "settings.rotation_blend_frames"},
                      RejectedFile{"HoldReportedBeforeBlend",
                                   "[settings]\nshowcase_blend_frames = 10\nshowcase_hold_frames = 5\n",
                                   "obsolete settings.showcase_hold_frames option; rename it to "
                                   "settings.rotation_hold_frames"},
                      RejectedFile{"AudioBackendEvenParec", "[audio]\nbackend = \"parec\"\n",
                                   "audio.backend is not supported; parec is the only production audio backend"}),
    [](const auto& info) { return std::string(info.param.name); });

class WrongTypeTest : public ::testing::TestWithParam<RejectedFile> {};

TEST_P(WrongTypeTest, NamesTheKeyAndWhereItIs) {
  // Passing here shows that the compatibility check does not look at the types of current keys, so
  // the error below has to come from decoding.
  ASSERT_TRUE(validateConfigCompatibility(GetParam().toml));
  const auto decoded = decodeConfigText(GetParam().toml);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Decoding, WrongTypeTest,
    ::testing::Values(RejectedFile{"TextForFloat", "[settings]\nfps = \"x\"\n",
                                   "settings.fps: expected a floating-point number, got text (line 2, column 7)"},
                      RejectedFile{"FloatForInteger", "[settings]\nmax_art_columns = 1.5\n",
                                   "settings.max_art_columns: expected an integer, got a floating-point number "
                                   "(line 2, column 19)"},
                      RejectedFile{
                          "IntegerForBoolean", "[settings]\ndetect_child_process = 1\n",
                          "settings.detect_child_process: expected a boolean, got an integer (line 2, column 24)"},
                      RejectedFile{"BooleanForTitleMarkup", "[settings]\ntitle_markup = false\n",
                                   "settings.title_markup: expected text, got a boolean (line 2, column 16)"},
                      RejectedFile{"TextForPauseHiddenArt", "[settings]\npause_hidden_art = \"no\"\n",
                                   "settings.pause_hidden_art: expected a boolean, got text (line 2, column 20)"},
                      RejectedFile{"IntegerForDevice", "[audio]\ndevice = 5\n",
                                   "audio.device: expected text, got an integer (line 2, column 10)"},
                      RejectedFile{"TextForRotationList", "[rotation]\npresets = \"loom\"\n",
                                   "rotation.presets: expected an array of text, got text (line 2, column 11)"},
                      RejectedFile{"IntegerInRotationList", "[rotation]\npresets = [\"loom\", 3]\n",
                                   "rotation.presets[1]: expected text, got an integer (line 2, column 20)"},
                      RejectedFile{"DateForGlyphs", "[glyphs]\naurora_bars = 1979-05-27\n",
                                   "glyphs.aurora_bars: expected text, got a date (line 2, column 15)"},
                      RejectedFile{"QuotedIconKey", "[icons]\n\"my\\napp\" = true\n",
                                   "icons.\"my\\napp\": expected text, got a boolean (line 2, column 13)"},
                      RejectedFile{"AnimationNotATable", "[animation]\nx = 1\n",
                                   "animation.x: expected a table, got an integer (line 2, column 5)"},
                      RejectedFile{"AnimationFill", "[animation.x]\nframes = [\"a\"]\nfill = \"yes\"\n",
                                   "animation.x.fill: expected a boolean, got text (line 3, column 8)"},
                      RejectedFile{"SettingsNotATable", "settings = 1\n",
                                   "settings: expected a table, got an integer (line 1, column 12)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigSyntax, ErrorTellsWhere) {
  // In order: an unclosed table header, a doubled equals sign, a key defined twice, and a byte
  // that is not valid UTF-8, which TOML forbids even inside a string.
  for (const std::string_view broken : {"[settings\nfps = 1\n", "[settings]\nfps = = 1\n",
                                        "[settings]\nfps = 1\nfps = 2\n", "[audio]\ndevice = \"\xff\"\n"}) {
    const auto decoded = decodeConfigText(broken);
    ASSERT_FALSE(decoded) << broken;
    // The parser's own wording is left open by the pattern; what must hold is that some text comes
    // first and the line and column end the message.
    EXPECT_THAT(decoded.error().message(), MatchesRegex(".+ \\(line [0-9]+, column [0-9]+\\)")) << broken;
    // The compatibility check has to parse the text as well, so it must report a failure instead
    // of finding no obsolete key in a text it could not read.
    EXPECT_FALSE(validateConfigCompatibility(broken));
  }
}

// The three bytes EF BB BF are the UTF-8 byte order mark that some editors put at the start of a
// file. They must not be taken as part of the first table header.
TEST(ConfigSyntax, ByteOrderMarkIsAccepted) {
  const auto decoded = decodeConfigText("\xef\xbb\xbf[settings]\nfps = 30\n");
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(decoded->Settings.FPS, 30.0);
}

TEST(ConfigDecoding, ReadsEveryKeyOfTheSchema) {
  const auto decoded = decodeConfigText(R"toml(
[settings]
fps = 30
motion = 0.5
approx_char_width = 9
max_art_columns = 100
title_reserve_columns = 12
rotation_hold_frames = 10
rotation_blend_frames = 5
detect_child_process = false
title_markup = "on"
pause_hidden_art = false

[audio]
device = "sink.monitor"
sensitivity = 2.5
motion = 3

[rotation]
presets = ["radar", "aurora", "radar"]

[indicators]
unregistered = "a"
pending = "b"
registered = "c"
pinned = ""

[glyphs]
aurora_bars = "ab"
constellation_stars = "*"
comet_trail = "-"

[icons]
Firefox = "F"
"" = "E"

[animation.blink]
frames = ["*", " "]
fill = true

[animation.empty]
)toml");
  // The record is read through a reference into the result below, so a failed decode must stop the
  // test here.
  ASSERT_TRUE(decoded) << decoded.error().message();
  const Config& config = *decoded;
  // The text says 30 without a decimal point: an integer is accepted where a floating-point number
  // is expected, while the reverse, 1.5 for an integer, is an error.
  EXPECT_EQ(config.Settings.FPS, 30.0);
  EXPECT_EQ(config.Settings.Motion, 0.5);
  EXPECT_EQ(config.Settings.ApproxCharWidth, 9.0);
  EXPECT_EQ(config.Settings.MaxArtColumns, 100);
  EXPECT_EQ(config.Settings.TitleReserveColumns, 12);
  EXPECT_EQ(config.Settings.RotationHoldFrames, 10);
  EXPECT_EQ(config.Settings.RotationBlendFrames, 5);
  EXPECT_EQ(config.Settings.DetectChildProcess, false);
  EXPECT_EQ(config.Settings.TitleMarkup, "on");
  EXPECT_EQ(config.Settings.PauseHiddenArt, false);
  EXPECT_EQ(config.Audio.Device, "sink.monitor");
  EXPECT_EQ(config.Audio.Sensitivity, 2.5);
  EXPECT_EQ(config.Audio.Motion, 3.0);
  // The list comes through as written, with the second radar kept. Dropping names is not the
  // decoder's work.
  EXPECT_EQ(config.Rotation.Presets, (std::vector<std::string>{"radar", "aurora", "radar"}));
  EXPECT_EQ(config.Indicators.Unregistered, "a");
  EXPECT_EQ(config.Indicators.Pinned, "");
  EXPECT_EQ(config.Glyphs.AuroraBars, "ab");
  EXPECT_EQ(config.Glyphs.ConstellationStar, "*");
  EXPECT_EQ(config.Glyphs.CometTrail, "-");
  // The text leaves shade_ramp out. Glyph texts have no separate unset state here, so an absent
  // one reads as the empty string.
  EXPECT_EQ(config.Glyphs.ShadeRamp, "");
  // Icon keys keep their case, and the empty key is an ordinary entry.
  EXPECT_EQ(config.Icons, (std::map<std::string, std::string>{{"Firefox", "F"}, {"", "E"}}));
  ASSERT_EQ(config.Animation.size(), 2u);
  EXPECT_EQ(config.Animation.at("blink").Frames, (std::vector<std::string>{"*", " "}));
  EXPECT_TRUE(config.Animation.at("blink").Fill);
  // A table without any keys still produces an entry, with no frames and fill off.
  EXPECT_TRUE(config.Animation.at("empty").Frames.empty());
  EXPECT_FALSE(config.Animation.at("empty").Fill);
}

TEST(ConfigDecoding, AbsentKeysStayUnset) {
  const auto decoded = decodeConfigText("[settings]\nfps = 30.0\n");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Settings.FPS, 30.0);
  // The optional fields carry the difference between a missing key and a value such as false or
  // "", so that applying the record can leave the missing ones alone.
  EXPECT_FALSE(decoded->Settings.Motion.has_value());
  EXPECT_FALSE(decoded->Settings.MaxArtColumns.has_value());
  EXPECT_FALSE(decoded->Settings.DetectChildProcess.has_value());
  EXPECT_FALSE(decoded->Settings.TitleMarkup.has_value());
  EXPECT_FALSE(decoded->Settings.PauseHiddenArt.has_value());
  EXPECT_FALSE(decoded->Audio.Device.has_value());
  EXPECT_FALSE(decoded->Indicators.Pinned.has_value());
  EXPECT_TRUE(decoded->Rotation.Presets.empty());
}

// Unknown keys are passed over at the top level, inside a known table and as whole tables, so a
// file with additional keys still loads. TOML allows nan and inf as numbers, and the decoder hands
// them on unchanged.
TEST(ConfigDecoding, IgnoresKeysOutsideTheSchemaAndKeepsNonFiniteNumbersForValidation) {
  const auto decoded = decodeConfigText(
      "colour = \"blue\"\n[settings]\nfps = nan\nmotion = inf\nfuture_key = [1, 2]\n"
      "[audio]\nsensitivity = -inf\n[plugins.x]\ny = 1\n");
  ASSERT_TRUE(decoded) << decoded.error().message();
  // NaN is unequal to itself, so an equality check could not succeed here.
  EXPECT_TRUE(std::isnan(*decoded->Settings.FPS));
  EXPECT_EQ(*decoded->Settings.Motion, INFINITY);
  EXPECT_EQ(*decoded->Audio.Sensitivity, -INFINITY);
}

}  // namespace
}  // namespace quorvex
