// SPDX-License-Identifier: MIT
#include "config/validation.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_problem.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"

namespace quorvex {
namespace {

// Drives the bounds checks for the general, audio and indicator settings, and compares the message
// each check returns with the exact text a user would see. The first tests feed tables of single
// changes to validators that take their values as arguments, so the cases do not affect each
// other. The last two instead write to the global settings, audioSettings and indicators, which
// validateRuntimeSettings() and runtimeSettingProblems() read without being passed anything. Those
// two therefore begin with a restorer and with the recorded origins forgotten, because an origin
// becomes part of the message.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// The wording is repeated here instead of being taken from the validator, so a changed message
// fails the test. One text covers every way its rule can break: kFps, for instance, answers 61,
// 0.999, NaN and infinity alike.
constexpr std::string_view kFps = "frames per second must be between 1 and 60";
constexpr std::string_view kMotion = "motion must be greater than 0";
constexpr std::string_view kCharWidth = "approximate character width must be greater than 0";
constexpr std::string_view kMaxArt = "maximum art columns must be greater than or equal to 0";
constexpr std::string_view kReserve = "title reserve columns must be greater than or equal to 0";
constexpr std::string_view kHoldBlend = "rotation hold/blend frames must be greater than 0";
constexpr std::string_view kMarkup = "title markup must be auto, on or off";

// Success becomes the empty string, so a table row can say "accepted" with an empty message and
// one comparison covers both outcomes. An error must never carry an empty message, or it would
// pass for success here.
std::string messageOf(const Status& status) { return status ? std::string() : status.error().message(); }

struct SettingsCase {
  std::string_view name;
  // Applied to freshly constructed GeneralSettings, so a row states just its difference from the
  // defaults and the other fields stay acceptable.
  std::function<void(GeneralSettings&)> change;
  std::string_view message;  // empty: accepted
};

// Each numeric bound is tried on both sides, and the floating-point ones with NaN and infinity
// too. NaN compares false with everything, so a check written as "refuse if below 1 or above 60"
// would let it through, while "refuse unless within 1 to 60" catches it. Some values are refused
// for what is later computed from them, such as a motion of 1e308 or a character width of 1e-300.
TEST(ValidateSettings, BoundsAndMends) {
  const SettingsCase cases[] = {
      {"defaults", [](GeneralSettings&) {}, ""},
      {"fps 60", [](GeneralSettings& s) { s.fps = 60; }, ""},
      {"fps 1", [](GeneralSettings& s) { s.fps = 1; }, ""},
      {"fps 61", [](GeneralSettings& s) { s.fps = 61; }, kFps},
      {"fps 0.999", [](GeneralSettings& s) { s.fps = 0.999; }, kFps},
      {"fps nan", [](GeneralSettings& s) { s.fps = kNaN; }, kFps},
      {"fps inf", [](GeneralSettings& s) { s.fps = kInf; }, kFps},
      {"motion tiny", [](GeneralSettings& s) { s.motion = 1e-300; }, ""},
      {"motion at its limit", [](GeneralSettings& s) { s.motion = kMaximumMotion; }, ""},
      {"motion 0", [](GeneralSettings& s) { s.motion = 0; }, kMotion},
      {"motion negative", [](GeneralSettings& s) { s.motion = -1; }, kMotion},
      {"motion nan", [](GeneralSettings& s) { s.motion = kNaN; }, kMotion},
      {"motion inf", [](GeneralSettings& s) { s.motion = kInf; }, kMotion},
      {"motion 1e308 overflows the phase", [](GeneralSettings& s) { s.motion = 1e308; }, kMotion},
      {"char width 0", [](GeneralSettings& s) { s.approxCharWidth = 0; }, kCharWidth},
      {"char width nan", [](GeneralSettings& s) { s.approxCharWidth = kNaN; }, kCharWidth},
      {"char width inf", [](GeneralSettings& s) { s.approxCharWidth = kInf; }, kCharWidth},
      {"char width overflows columns", [](GeneralSettings& s) { s.approxCharWidth = 1e-300; }, kCharWidth},
      {"char width 0.5", [](GeneralSettings& s) { s.approxCharWidth = 0.5; }, ""},
      {"max art 0", [](GeneralSettings& s) { s.maxArtColumns = 0; }, ""},
      {"max art -1", [](GeneralSettings& s) { s.maxArtColumns = -1; }, kMaxArt},
      {"max art 4096", [](GeneralSettings& s) { s.maxArtColumns = 4096; }, ""},
      {"max art 4097", [](GeneralSettings& s) { s.maxArtColumns = 4097; }, "maximum art columns must be at most 4096"},
      {"max art 10^10", [](GeneralSettings& s) { s.maxArtColumns = 10'000'000'000; },
       "maximum art columns must be at most 4096"},
      {"reserve 0", [](GeneralSettings& s) { s.titleReserveColumns = 0; }, ""},
      {"reserve -1", [](GeneralSettings& s) { s.titleReserveColumns = -1; }, kReserve},
      {"hold 0", [](GeneralSettings& s) { s.rotationHoldFrames = 0; }, kHoldBlend},
      {"blend 0", [](GeneralSettings& s) { s.rotationBlendFrames = 0; }, kHoldBlend},
      {"blend negative", [](GeneralSettings& s) { s.rotationBlendFrames = -3; }, kHoldBlend},
      {"hold and blend 1", [](GeneralSettings& s) { s.rotationHoldFrames = s.rotationBlendFrames = 1; }, ""},
      {"hold + blend just fits",
       [](GeneralSettings& s) {
         // The sum of the two is what has to fit: kInt64Max - 1 plus 1 is exactly kInt64Max, the
         // largest total that is accepted.
         s.rotationHoldFrames = kInt64Max - 1;
         s.rotationBlendFrames = 1;
       },
       ""},
      {"hold + blend overflows",
       [](GeneralSettings& s) {
         // One frame more than the row above. Each value is positive and valid alone, but their
         // sum would pass the end of the signed 64-bit range, so the pair is refused with the
         // hold/blend message.
         s.rotationHoldFrames = kInt64Max;
         s.rotationBlendFrames = 1;
       },
       kHoldBlend},
      {"markup on", [](GeneralSettings& s) { s.titleMarkup = "on"; }, ""},
      {"markup off", [](GeneralSettings& s) { s.titleMarkup = "off"; }, ""},
      {"markup ON", [](GeneralSettings& s) { s.titleMarkup = "ON"; }, kMarkup},
      {"markup empty", [](GeneralSettings& s) { s.titleMarkup = ""; }, kMarkup},
      {"first failure wins",
       [](GeneralSettings& s) {
         // Three rules are broken at once, and fps is assigned last. Its message is still the one
         // expected, so the validator's own order decides, not the order of assignment.
         s.motion = 0;
         s.maxArtColumns = -1;
         s.fps = 0;
       },
       kFps},
  };
  for (const SettingsCase& c : cases) {
    GeneralSettings values;
    c.change(values);
    EXPECT_EQ(messageOf(validateSettings(values)), c.message) << c.name;
  }
}

// Ties the two limits to the 64-bit conversions they protect. A century at 60 frames per second,
// with every year counted as 366 days, is 60 * 86400 * 36600, about 1.9e11 frames. Times
// kMaximumMotion that must stay below 2^63, about 9.2e18, so the limit could not be raised beyond
// roughly 4.8e7. In the same way 2^31 divided by the smallest character width stays below 2^63
// only while that width is greater than 2^-32.
TEST(ValidateSettings, MotionLimitKeepsACenturyOfPhasesInRange) {
  const double framesInACentury = 60.0 * 86400 * 366 * 100;
  EXPECT_LT(framesInACentury * kMaximumMotion, 0x1p63);
  EXPECT_LT(0x1p31 / kMinimumApproxCharWidth, 0x1p63);
}

struct AudioCase {
  std::string_view name;
  std::string device;
  double sensitivity;
  double motion;
  std::string_view message;
};

// Shows the order of the checks as well as their bounds: the device is trimmed first, then tested
// for emptiness, then for length and control characters, and the numbers come after it. That is
// why the last row, with an empty device and two NaNs, reports only the empty device.
TEST(ValidateAudioSettings, DeviceSensitivityAndMotion) {
  constexpr std::string_view kEmpty = "audio device must not be empty";
  constexpr std::string_view kDevice = "audio device must be at most 512 characters and contain no control characters";
  constexpr std::string_view kSensitivity = "audio sensitivity must be greater than 0 and at most 10";
  constexpr std::string_view kAudioMotion = "audio motion must be greater than 0 and at most 10";
  std::string twoByteRunes256;
  std::string twoByteRunes257;
  // U+00E9 takes two bytes in UTF-8, so 256 of them make 512 bytes and are accepted, while 257
  // make 514 and are refused. The limit is thus measured in bytes, and a count of code points
  // would accept both.
  for (int i = 0; i < 256; ++i) twoByteRunes256 += "\u00E9";
  twoByteRunes257 = twoByteRunes256 + "\u00E9";
  const AudioCase cases[] = {
      {"defaults", "@DEFAULT_MONITOR@", 1, 0.75, ""},
      {"three spaces", "   ", 1, 1, kEmpty},
      {"unicode spaces only", "\u00A0\u2003\n", 1, 1, kEmpty},
      {"tab inside", "sink\tmonitor", 1, 1, kDevice},
      {"DEL inside", "sink\x7Fmonitor", 1, 1, kDevice},
      {"surrounding white space is trimmed first", std::string(" ") + std::string(512, 'a') + " ", 1, 1, ""},
      {"512 ASCII", std::string(512, 'a'), 1, 1, ""},
      {"513 ASCII", std::string(513, 'a'), 1, 1, kDevice},
      {"512 bytes of two-byte runes", twoByteRunes256, 1, 1, ""},
      {"514 bytes of two-byte runes", twoByteRunes257, 1, 1, kDevice},
      {"sensitivity 10", "d", 10, 1, ""},
      {"sensitivity above 10", "d", 10.0001, 1, kSensitivity},
      {"sensitivity 0", "d", 0, 1, kSensitivity},
      {"sensitivity inf", "d", kInf, 1, kSensitivity},
      {"sensitivity nan", "d", kNaN, 1, kSensitivity},
      {"motion 10", "d", 1, 10, ""},
      {"motion tiny", "d", 1, 1e-9, ""},
      {"motion 0", "d", 1, 0, kAudioMotion},
      {"motion nan", "d", 1, kNaN, kAudioMotion},
      {"motion -inf", "d", 1, -kInf, kAudioMotion},
      {"device checked before numbers", "", kNaN, kNaN, kEmpty},
  };
  for (const AudioCase& c : cases) {
    EXPECT_EQ(messageOf(validateAudioSettings(c.device, c.sensitivity, c.motion)), c.message) << c.name;
  }
}

struct IndicatorCase {
  std::string_view name;
  // Empty braces in a row keep the default glyphs. Other rows give all four, since the rules on
  // equal width and distinctness compare the glyphs with one another.
  IndicatorGlyphs glyphs;
  std::string_view message;
};

// Rules about a single glyph are told apart from those about the set. A combining mark is one
// visible character but takes no column of its own, so it fails on columns rather than on
// visibility. The last row breaks three rules, with "ab", a space and a repeated glyph, and the
// count of characters is reported first.
TEST(ValidateIndicatorGlyphs, OneVisibleDistinctGlyphOfEqualWidthEach) {
  constexpr std::string_view kOne = "application indicator glyphs must each contain exactly one Unicode character";
  constexpr std::string_view kVisible = "application indicator glyphs must be visible characters";
  constexpr std::string_view kColumns = "application indicator glyphs must occupy one or two terminal columns";
  constexpr std::string_view kEqual = "application indicator glyphs must have equal terminal width";
  constexpr std::string_view kDistinct = "application indicator glyphs must be distinct";
  const IndicatorCase cases[] = {
      {"defaults", {}, ""},
      {"four wide glyphs", {"\U0001F310", "\U0001F4AC", "\u4E00", "\uAC00"}, ""},
      {"ASCII letters", {"a", "b", "c", "d"}, ""},
      {"repeated glyph", {"\u25CB", "\u25CB", "\u25CF", "\u25B2"}, kDistinct},
      {"repeat of the first at the end", {"a", "b", "c", "a"}, kDistinct},
      {"two characters", {"\u25CB", "ab", "\u25CF", "\u25B2"}, kOne},
      {"empty", {"\u25CB", "\u25D4", "\u25CF", ""}, kOne},
      {"invalid byte", {"\xff", "\u25D4", "\u25CF", "\u25B2"}, kOne},
      {"space", {"\u25CB", " ", "\u25CF", "\u25B2"}, kVisible},
      {"no-break space", {"\u00A0", "\u25D4", "\u25CF", "\u25B2"}, kVisible},
      {"control", {"\x01", "\u25D4", "\u25CF", "\u25B2"}, kVisible},
      {"unassigned", {"\U000E0080", "\u25D4", "\u25CF", "\u25B2"}, kVisible},
      {"combining mark has no width", {"\u0301", "\u25D4", "\u25CF", "\u25B2"}, kColumns},
      {"wide beside narrow", {"\u25CB", "\u25D4", "\U0001F310", "\u25B2"}, kEqual},
      {"first failure wins", {"ab", " ", "\u25CF", "\u25CF"}, kOne},
  };
  for (const IndicatorCase& c : cases) {
    EXPECT_EQ(messageOf(validateApplicationIndicatorGlyphs(c.glyphs)), c.message) << c.name;
  }
}

TEST(ValidateRuntimeSettings, ChecksSettingsThenAudioThenIndicators) {
  RuntimeSettingsRestorer restorer;
  forgetSettingOrigins();
  EXPECT_TRUE(validateRuntimeSettings());
  // The faults are added in the reverse of the order in which they are checked, and none is
  // mended. Each new one must displace the message before it: the indicator fault gives way to the
  // audio fault, and that to the settings fault.
  indicators.pinned = "";
  EXPECT_EQ(messageOf(validateRuntimeSettings()),
            "indicators.pinned: application indicator glyphs must each contain exactly one Unicode character "
            "(got \"\")");
  audioSettings.device = "";
  EXPECT_EQ(messageOf(validateRuntimeSettings()), "audio.device: audio device must not be empty (got \"\")");
  settings.rotationBlendFrames = 0;
  EXPECT_EQ(messageOf(validateRuntimeSettings()),
            "settings.rotation_blend_frames: rotation hold/blend frames must be greater than 0 (got 0)");
}

// Unlike validateRuntimeSettings(), which stops at the first fault, runtimeSettingProblems()
// returns all of them. A recorded origin is put in front of the key, as in "--fps: settings.fps:
// ...", and a value without one starts with the key itself.
TEST(ValidateRuntimeSettings, EveryProblemWithWhereItsValueCameFrom) {
  RuntimeSettingsRestorer restorer;
  forgetSettingOrigins();
  settings.fps = 0;
  recordSettingOrigin("settings.fps", "--fps");
  settings.rotationHoldFrames = -1;
  // Hold and blend share one rule, so with both at -1 a single problem is expected, under the hold
  // key.
  settings.rotationBlendFrames = -1;
  audioSettings.sensitivity = 11;
  recordSettingOrigin("audio.sensitivity", "/c.toml:3:15");
  indicators.pending = "○";  // the same as unregistered
  // Two characters break a different rule from the repeated glyph above. Both are expected, each
  // under its own key, so one bad glyph does not hide another.
  indicators.pinned = "▲▲";
  std::vector<std::string> described;
  for (const ConfigProblem& problem : runtimeSettingProblems()) {
    EXPECT_TRUE(problem.isError);
    described.push_back(describeProblem(problem));
  }
  // The descriptions are finished strings by now, so the origins can be dropped before the
  // comparison without changing it.
  forgetSettingOrigins();
  EXPECT_EQ(described, (std::vector<std::string>{
                           "--fps: settings.fps: frames per second must be between 1 and 60 (got 0)",
                           "settings.rotation_hold_frames: rotation hold/blend frames must be greater than 0 (got -1)",
                           "/c.toml:3:15: audio.sensitivity: audio sensitivity must be greater than 0 and at most 10 "
                           "(got 11)",
                           "indicators.pending: application indicator glyphs must be distinct (got \"○\")",
                           "indicators.pinned: application indicator glyphs must each contain exactly one Unicode "
                           "character (got \"▲▲\")",
                       }));
}

}  // namespace
}  // namespace quorvex
