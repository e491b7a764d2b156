// SPDX-License-Identifier: MIT
#include "preview/preset_names.hpp"

#include <algorithm>

#include <gmock/gmock.h>

#include "catalog/builtin_presets.hpp"
#include "preview_fixture.hpp"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// Checks the order in which the preview lists presets. Each case fills the registry and the
// rotation, and previewPresetNames has to turn the two into one list: families named in the
// rotation come first, in rotation order, and the remaining ones follow in byte order, with a
// plain preset directly before its sound version. Two further tests run the rule on the default
// rotation and check the real catalog for completeness.
struct NamesCase {
  std::string title;
  std::vector<std::string> registered;
  // May name presets that are not registered or repeat one; neither adds an entry to the expected
  // list.
  std::vector<std::string> rotation;
  std::vector<std::string> expected;
};

class PreviewNamesTest : public PreviewTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(PreviewNamesTest, OrdersFamilies) {
  for (const std::string& name : GetParam().registered) registerEcho(name);
  // The fixture starts with an empty rotation and puts the old one back, so a case can assign it
  // freely.
  rotationPresets = GetParam().rotation;
  EXPECT_THAT(previewPresetNames(), ElementsAreArray(GetParam().expected));
}

// Byte order puts capitals first, so Beta comes before aurora. Only built-in sound names pair up:
// wave_sound in the rotation pulls wave in before itself, while fizz_sound, a custom name, leaves
// fizz to its own place after aurora.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewNamesTest,
                         ::testing::Values(NamesCase{"RotationFirstThenByteOrder",
                                                     {"spectrum_sound", "ribbon", "aurora", "loom_sound", "spectrum",
                                                      "aurora_sound", "loom", "ribbon_sound"},
                                                     {"loom", "aurora"},
                                                     {"loom", "loom_sound", "aurora", "aurora_sound", "ribbon",
                                                      "ribbon_sound", "spectrum", "spectrum_sound"}},
                                           NamesCase{"SoundPresetInRotationBringsItsPlainSiblingFirst",
                                                     {"aurora", "wave", "wave_sound"},
                                                     {"wave_sound", "aurora"},
                                                     {"wave", "wave_sound", "aurora"}},
                                           NamesCase{"CustomAnimationsTakeTheirByteOrderPlace",
                                                     {"ribbon", "zeta", "aurora", "aurora_sound", "Beta", "beta"},
                                                     {"ribbon"},
                                                     {"ribbon", "Beta", "aurora", "aurora_sound", "beta", "zeta"}},
                                           NamesCase{"CustomNameEndingInSoundIsNobodysSibling",
                                                     {"fizz", "fizz_sound", "aurora"},
                                                     {"fizz_sound", "aurora"},
                                                     {"fizz_sound", "aurora", "fizz"}},
                                           NamesCase{"SoundPresetWithoutPlainSiblingStandsAlone",
                                                     {"comet_sound", "aurora"},
                                                     {"aurora"},
                                                     {"aurora", "comet_sound"}},
                                           NamesCase{"RepeatedOrUnknownRotationNamesAppearOnce",
                                                     {"aurora", "aurora_sound", "radar"},
                                                     {"aurora", "missing", "aurora_sound", "aurora"},
                                                     {"aurora", "aurora_sound", "radar"}},
                                           NamesCase{"NothingRegistered", {}, {}, {}}),
                         [](const ::testing::TestParamInfo<NamesCase>& info) { return info.param.title; });

// ribbon is the one built-in family outside the default rotation, so it is sorted in with the
// custom names: my_anim, ribbon, ribbon_sound, zz_custom.
TEST_F(PreviewTest, DefaultConfigurationOrder) {
  registerBuiltinNames();
  registerEcho("my_anim");
  registerEcho("zz_custom");
  EXPECT_THAT(previewPresetNames(), ElementsAreArray<std::string>({
                                        "loom",    "loom_sound",    "aurora",        "aurora_sound",
                                        "bloom",   "bloom_sound",   "spectrum",      "spectrum_sound",
                                        "square",  "square_sound",  "ripples",       "ripples_sound",
                                        "radar",   "radar_sound",   "constellation", "constellation_sound",
                                        "circuit", "circuit_sound", "glitch",        "glitch_sound",
                                        "braid",   "braid_sound",   "comet",         "comet_sound",
                                        "smileys", "smileys_sound", "wave",          "wave_sound",
                                        "spline",  "spline_sound",  "domino",        "domino_sound",
                                        "my_anim", "ribbon",        "ribbon_sound",  "zz_custom",
                                    }));
}

// Whatever the catalog holds at the moment, the preview shows each registered preset once.
TEST_F(PreviewTest, ShowsEveryRegisteredPresetOnce) {
  registerBuiltinPresets();
  std::vector<std::string> names = previewPresetNames();
  std::vector<std::string> registered;
  for (const auto& entry : presetRegistry) registered.push_back(entry.first);
  // Two empty lists would be equal, so the comparison below means something only if the catalog
  // registered presets.
  ASSERT_FALSE(registered.empty());
  // Display order is not the point here. registered is left unsorted, which works only while the
  // registry iterates in ascending order; comparing whole lists also catches a name shown twice.
  std::ranges::sort(names);
  EXPECT_EQ(names, registered);
}

}  // namespace
}  // namespace quorvex::testing
