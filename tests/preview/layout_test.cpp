// SPDX-License-Identifier: MIT
#include "preview/layout.hpp"

#include <gmock/gmock.h>

#include "preview/preset_names.hpp"
#include "preview_fixture.hpp"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAre;

// Checks how the preview divides the terminal between a name column and an art column, and how it
// then draws presets into lines. The layout tests feed names and a terminal size to
// calculatePreviewLayout and expect either column counts or an error text. The line tests skip
// that step: they build a PreviewLayout by hand and pass it to previewLines with a tick, mostly
// with renderers whose output reveals the width or phase they were given.
struct LayoutCase {
  std::string title;
  std::int64_t width;
  std::int64_t height;
  std::string error;  // empty: the layout below
  // Error cases leave both column counts at zero, because the test returns before it compares
  // them.
  std::int64_t labelColumns = 0;
  std::int64_t artColumns = 0;
};

class PreviewLayoutTest : public PreviewTest, public ::testing::WithParamInterface<LayoutCase> {};

// With the built-in names the widest is constellation_sound, 19 columns.
TEST_P(PreviewLayoutTest, FitsTheBuiltinNames) {
  registerBuiltinNames();
  const LayoutCase& c = GetParam();
  const auto layout = calculatePreviewLayout(previewPresetNames(), c.width, c.height);
  if (!c.error.empty()) {
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().message(), c.error);
    return;
  }
  ASSERT_TRUE(layout.has_value()) << layout.error().message();
  EXPECT_EQ(layout->width, c.width);
  EXPECT_EQ(layout->height, c.height);
  EXPECT_EQ(layout->labelColumns, c.labelColumns);
  EXPECT_EQ(layout->artColumns, c.artColumns);
}

// A row is the label, a gap of two columns and the art, so 29 columns leave 29 - 19 - 2 = 8 for
// art and 120 leave 99. At 500 columns 479 would be left, which the cap cuts to 220.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewLayoutTest,
    ::testing::Values(
        LayoutCase{"OneColumnTooNarrow", 28, 40, "preview needs at least 29 terminal columns (currently 28)"},
        LayoutCase{"JustWideEnough", 29, 40, "", 19, 8},
        LayoutCase{"OneRow", 120, 1, "preview needs at least 2 terminal rows (currently 1)"},
        LayoutCase{"ColumnsAreCheckedBeforeRows", 20, 1, "preview needs at least 29 terminal columns (currently 20)"},
        LayoutCase{"TwoRows", 120, 2, "", 19, 99}, LayoutCase{"ArtCappedAtMaxArtColumns", 500, 40, "", 19, 220}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.title; });

// The size is large enough, so the missing names alone cause the error.
TEST_F(PreviewTest, LayoutWithoutNamesFails) {
  const auto layout = calculatePreviewLayout({}, 120, 40);
  ASSERT_FALSE(layout.has_value());
  EXPECT_EQ(layout.error().message(), "no animation presets are available to preview");
}

TEST_F(PreviewTest, LayoutMeasuresNamesInTerminalColumns) {
  // Six bytes, two code points, four columns.
  const auto layout = calculatePreviewLayout({"日本", "ab"}, 40, 5);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->labelColumns, 4);
  EXPECT_EQ(layout->artColumns, 34);
}

TEST_F(PreviewTest, LayoutFollowsMaxArtColumns) {
  // A cap of zero still yields a layout, with 0 art columns although 40 - 2 - 2 = 36 are free.
  settings.maxArtColumns = 0;
  const auto layout = calculatePreviewLayout({"ab"}, 40, 5);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->artColumns, 0);
}

TEST_F(PreviewTest, LinesAlignNamesAndSeparatePresets) {
  registerFill("a", "#");
  registerFill("wide_name", "~");
  // Width, height, label columns, art columns: "a" is padded to 9 and followed by the gap of 2.
  // The blank line stands between presets, so a single preset gets none.
  const PreviewLayout layout{30, 10, 9, 6};
  EXPECT_THAT(previewLines({"a", "wide_name"}, layout, 0), ElementsAre("a          ######", "", "wide_name  ~~~~~~"));
  EXPECT_THAT(previewLines({"a"}, layout, 0), ElementsAre("a          ######"));
}

TEST_F(PreviewTest, LinesPassArtWidthAndMotionPhase) {
  settings.motion = 0.5;
  registerEcho("e");
  const PreviewLayout layout{80, 10, 1, 40};
  // Tick 7 at motion 0.5 is animation phase 3.
  EXPECT_THAT(previewLines({"e"}, layout, 7), ElementsAre("e  e@40#3"));
}

TEST_F(PreviewTest, LinesCutArtToArtColumnsInTerminalColumns) {
  // Five glyphs take ten columns; two fit into the five allowed and a third would need a sixth, so
  // the row ends one column short.
  registerFill("wide", "日");  // two columns each, drawn `width` times: twice too wide
  presetRegistry["long"] = [](std::int64_t, std::int64_t) { return std::string("abcdefghij"); };
  const PreviewLayout layout{40, 10, 4, 5};
  EXPECT_THAT(previewLines({"wide", "long"}, layout, 0), ElementsAre("wide  日日", "", "long  abcde"));
}

// Without audio wave_sound borrows the art of wave, and both rows must share one render instead of
// drawing it twice.
TEST_F(PreviewTest, LinesDrawEachRendererOnce) {
  int renders = 0;
  presetRegistry["wave"] = [&renders](std::int64_t, std::int64_t frame) {
    ++renders;
    std::string text = "~";
    text += std::to_string(frame);
    return text;
  };
  registerEcho("wave_sound");
  registerEcho("radar");
  const PreviewLayout layout{80, 10, 10, 20};
  setAudio(false);
  EXPECT_THAT(previewLines({"wave", "wave_sound", "radar"}, layout, 5),
              ElementsAre("wave        ~1", "", "wave_sound  ~1", "", "radar       radar@20#1"));
  EXPECT_EQ(renders, 1);
}

TEST_F(PreviewTest, SilentSoundPresetShowsItsPlainSibling) {
  registerEcho("wave");
  registerEcho("wave_sound");
  const PreviewLayout layout{80, 10, 10, 20};

  setAudio(false);
  EXPECT_THAT(previewLines({"wave", "wave_sound"}, layout, 0),
              ElementsAre("wave        wave@20#0", "", "wave_sound  wave@20#0"));
  setAudio(true, 1);
  EXPECT_THAT(previewLines({"wave", "wave_sound"}, layout, 0),
              ElementsAre("wave        wave@20#0", "", "wave_sound  wave_sound@20#0"));
}

}  // namespace
}  // namespace quorvex::testing
