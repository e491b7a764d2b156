// SPDX-License-Identifier: MIT
#include "preview/model.hpp"

#include <map>

#include <curses.h>
#include <gmock/gmock.h>

#include "audio/snapshot_source.hpp"
#include "audio/sound_response.hpp"
#include "common/utf8.hpp"
#include "preview/preset_names.hpp"
#include "preview/terminal_keys.hpp"
#include "preview_fixture.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAre;

// Drives the preview's model with messages: sizes, ticks and keys go into Update, and the tests
// read back the returned command, the viewport offset and the screen from View. A model shows only
// a placeholder until its first size message, so sizedModel sends one before a test goes on. The
// later tests count renderer calls and audio reads, to pin down which messages cause a redraw and
// of which rows. Expected phases depend on how many ticks a test has sent to its model, so the
// order of the calls matters.
constexpr std::string_view kFooterHelp = "↑/↓ scroll  PgUp/PgDn page  Home/End jump  q quit  ";

// Keeps empty lines, so a text with n newlines gives n + 1 entries; even an empty text gives one,
// which lets callers use back().
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

class PreviewModelTest : public PreviewTest {
 protected:
  // The built-in names in a 120×10 terminal: 67 content lines, 9 visible, offsets 0 to 58.
  PreviewModel sizedModel(std::int64_t width = 120, std::int64_t height = 10) {
    registerBuiltinNames();
    PreviewModel model = newPreviewModel(previewPresetNames(), 25);
    model.Update(PreviewWindowSizeMsg{width, height});
    return model;
  }

  static PreviewCommand press(PreviewModel& model, const PreviewKeyMsg& key) { return model.Update(key); }
  static PreviewKeyMsg text(char32_t character) { return keyForCharacter(character); }
  static PreviewKeyMsg special(int code) { return keyForFunctionKey(code); }

  // Goes to the top first, so the result does not depend on the earlier position, then moves down
  // one line per key. A failed assert only leaves this helper; the test itself runs on.
  static void scrollTo(PreviewModel& model, std::int64_t offset) {
    press(model, special(KEY_HOME));
    for (std::int64_t i = 0; i < offset; ++i) press(model, text(U'j'));
    ASSERT_EQ(model.viewport().topOffset(), offset);
  }
};

TEST_F(PreviewModelTest, ShowsPreparingUntilTheFirstSize) {
  registerBuiltinNames();
  PreviewModel model = newPreviewModel(previewPresetNames(), 25);
  EXPECT_FALSE(model.ready());
  EXPECT_EQ(model.View(), "Preparing animation preview…");
  // A tick alone must not make the model ready, since it brings no size to lay out for.
  model.Update(PreviewTickMsg{});
  EXPECT_EQ(model.View(), "Preparing animation preview…");
  model.Update(PreviewWindowSizeMsg{120, 40});
  EXPECT_TRUE(model.ready());
  EXPECT_NE(model.View(), "Preparing animation preview…");
}

TEST_F(PreviewModelTest, InitAndEveryTickScheduleTheNextFrame) {
  registerBuiltinNames();
  // The period is a second in nanoseconds divided by the rate, with the fraction dropped:
  // 1,000,000,000 / 60 = 16,666,666.67 becomes 16,666,666.
  for (const auto& [fps, period] : std::map<double, std::int64_t>{{25, 40'000'000}, {60, 16'666'666}}) {
    PreviewModel model = newPreviewModel(previewPresetNames(), fps);
    const PreviewCommand first = model.Init();
    EXPECT_EQ(first.kind, PreviewCommand::Kind::tick);
    EXPECT_EQ(first.delay.count(), period);
    // A tick has to ask for the next one; with no command here the animation would stop after one
    // frame.
    const PreviewCommand next = model.Update(PreviewTickMsg{});
    EXPECT_EQ(next.kind, PreviewCommand::Kind::tick);
    EXPECT_EQ(next.delay.count(), period);
  }
}

TEST_F(PreviewModelTest, ScreenIsTheVisibleLinesAndTheFooter) {
  // Nine content rows and the footer. The art is asked for 120 - 19 - 2 = 99 columns, hence
  // loom@99.
  PreviewModel model = sizedModel(120, 10);
  const std::vector<std::string> screen = splitLines(model.View());
  ASSERT_EQ(screen.size(), 10u);
  EXPECT_EQ(screen[0], "loom                 loom@99#0");
  EXPECT_EQ(screen[1], "");
  EXPECT_EQ(screen[2], "loom_sound           loom@99#0");  // silent: the plain sibling's art
  EXPECT_EQ(screen[9], std::string(kFooterHelp) + "  0%");
}

// What the terminal writer reads in place is the screen View gives, row for row; a message
// screen has no rows to read in place.
TEST_F(PreviewModelTest, ViewRowsAreTheScreen) {
  PreviewModel model = sizedModel(120, 10);
  // The views point to text they do not own, so each round fetches them again after the model has
  // changed and compares them before the next change.
  std::vector<std::string_view> rows;
  const auto joinedRows = [&] {
    std::string joined;
    for (std::string_view row : rows) joined.append(row).append("\n");
    // Drops the newline after the last row, which View does not have; pop_back on an empty string
    // would be undefined.
    if (!joined.empty()) joined.pop_back();
    return joined;
  };
  for (const std::int64_t offset : {0, 1, 7, 58}) {
    scrollTo(model, offset);
    model.Update(PreviewTickMsg{});
    ASSERT_TRUE(model.ViewRows(rows));
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(joinedRows(), model.View()) << "offset " << offset;
  }
  model.Update(PreviewWindowSizeMsg{20, 40});
  EXPECT_FALSE(model.ViewRows(rows));
  EXPECT_TRUE(rows.empty());
}

// The percentage is the offset over the largest offset, 58, rounded to a whole number and padded
// to four characters: 29/58 gives " 50%".
TEST_F(PreviewModelTest, FooterShowsTheScrollPosition) {
  PreviewModel model = sizedModel(120, 10);
  const auto footer = [&] { return splitLines(model.View()).back(); };
  scrollTo(model, 1);
  EXPECT_EQ(footer(), std::string(kFooterHelp) + "  2%");  // 1/58 = 1.7 %
  scrollTo(model, 29);
  EXPECT_EQ(footer(), std::string(kFooterHelp) + " 50%");
  press(model, special(KEY_END));
  EXPECT_EQ(footer(), std::string(kFooterHelp) + "100%");
}

TEST_F(PreviewModelTest, FooterIsCutToTheWidth) {
  // 29 is the narrowest width the layout accepts for these names. The whole footer takes 51 + 4 =
  // 55 columns, so the cut removes the percentage too.
  PreviewModel model = sizedModel(29, 10);
  const std::string footer = splitLines(model.View()).back();
  EXPECT_EQ(footer, truncateTerminalColumns(std::string(kFooterHelp) + "  0%", 29));
  EXPECT_EQ(terminalColumns(footer), 29);
}

struct KeyCase {
  std::string title;
  PreviewKeyMsg key;
  std::int64_t from;
  std::int64_t to;
};

class PreviewModelKeys : public PreviewModelTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PreviewModelKeys, MoveTheView) {
  PreviewModel model = sizedModel();
  scrollTo(model, GetParam().from);
  const PreviewCommand command = press(model, GetParam().key);
  EXPECT_EQ(command.kind, PreviewCommand::Kind::none);
  EXPECT_EQ(model.viewport().topOffset(), GetParam().to);
}

// A page is the nine visible lines, so PgDn goes from 2 to 11, and PgUp from 4 stops at 0 instead
// of -5. The u key moves half a page, 9 / 2 = 4 lines: 10 to 6.
INSTANTIATE_TEST_SUITE_P(
    Keys, PreviewModelKeys,
    ::testing::Values(
        KeyCase{"j", keyForCharacter(U'j'), 0, 1}, KeyCase{"Down", keyForFunctionKey(KEY_DOWN), 3, 4},
        KeyCase{"DownAtBottom", keyForFunctionKey(KEY_DOWN), 58, 58}, KeyCase{"k", keyForCharacter(U'k'), 3, 2},
        KeyCase{"UpAtTop", keyForFunctionKey(KEY_UP), 0, 0}, KeyCase{"PgDn", keyForFunctionKey(KEY_NPAGE), 2, 11},
        KeyCase{"PgUpAtTop", keyForFunctionKey(KEY_PPAGE), 0, 0}, KeyCase{"PgUp", keyForFunctionKey(KEY_PPAGE), 20, 11},
        KeyCase{"PgUpNearTop", keyForFunctionKey(KEY_PPAGE), 4, 0}, KeyCase{"Home", keyForFunctionKey(KEY_HOME), 30, 0},
        KeyCase{"End", keyForFunctionKey(KEY_END), 0, 58}, KeyCase{"SpacePagesDown", keyForCharacter(U' '), 0, 9},
        KeyCase{"ViewportKeyU", keyForCharacter(U'u'), 10, 6}, KeyCase{"UnboundKey", keyForCharacter(U'x'), 7, 7}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.title; });

TEST_F(PreviewModelTest, PgUpAtTheTopLeavesTheScreenUnchanged) {
  PreviewModel model = sizedModel();
  const std::string before = model.View();
  press(model, special(KEY_PPAGE));
  EXPECT_EQ(model.View(), before);
}

TEST_F(PreviewModelTest, QAndCtrlCQuitFromAnyPosition) {
  for (const std::int64_t offset : {0, 17, 58}) {
    PreviewModel model = sizedModel();
    scrollTo(model, offset);
    EXPECT_EQ(press(model, text(U'q')).kind, PreviewCommand::Kind::quit);
    // U+0003 is the character a terminal sends for Ctrl-C. It goes to the same model, which must
    // still answer after the first quit.
    EXPECT_EQ(press(model, text(U'\x03')).kind, PreviewCommand::Kind::quit);
  }
}

TEST_F(PreviewModelTest, TooSmallTerminalShowsWhyAndRecovers) {
  PreviewModel model = sizedModel();
  model.Update(PreviewWindowSizeMsg{20, 40});
  EXPECT_EQ(model.View(), "preview needs at least 29 terminal columns (currently 20)");
  model.Update(PreviewWindowSizeMsg{120, 1});
  EXPECT_EQ(model.View(), "preview needs at least 2 terminal rows (currently 1)");
  // Leaves two content rows, and 29 - 21 = 8 art columns, exactly the length of loom@8#0. The
  // footer is cut before its percentage, so the help text alone is enough to compare.
  model.Update(PreviewWindowSizeMsg{29, 3});
  EXPECT_THAT(splitLines(model.View()),
              ElementsAre("loom                 loom@8#0", "", truncateTerminalColumns(std::string(kFooterHelp), 29)));
}

// Counts renderer calls: one content refresh renders every preset once.
class PreviewRedrawTest : public PreviewModelTest {
 protected:
  void registerCounting(const std::string& name) {
    // One counter serves all the presets registered here, and the art is just the phase, so a row
    // shows when it was last drawn.
    presetRegistry[name] = [this](std::int64_t, std::int64_t frame) {
      ++renders_;
      return std::to_string(frame);
    };
  }
  int renders_ = 0;
};

TEST_F(PreviewRedrawTest, PlainPresetsRedrawOnlyWhenTheMotionPhaseMoves) {
  registerCounting("radar");
  registerCounting("aurora");
  PreviewModel model = newPreviewModel({"aurora", "radar"}, 25);
  model.Update(PreviewWindowSizeMsg{80, 10});
  ASSERT_EQ(renders_, 2);

  setAudio(true, 99);  // not read: no name uses audio
  std::vector<int> rendersPerTick;
  for (int tick = 1; tick <= 10; ++tick) {
    const int before = renders_;
    model.Update(PreviewTickMsg{});
    rendersPerTick.push_back(renders_ - before);
  }
  // Motion 0.22: the phase moves at ticks 5 and 10.
  EXPECT_THAT(rendersPerTick, ElementsAre(0, 0, 0, 0, 2, 0, 0, 0, 0, 2));
  EXPECT_EQ(splitLines(model.View())[0], "aurora  2");
}

TEST_F(PreviewRedrawTest, SoundPresetsRedrawWhenTheVisibleAudioStateChanges) {
  registerCounting("wave");
  registerCounting("wave_sound");
  setAudio(false, 1);
  PreviewModel model = newPreviewModel({"wave", "wave_sound"}, 25);
  ASSERT_TRUE(model.hasAudio());
  model.Update(PreviewWindowSizeMsg{80, 10});
  // Returns the renders of one tick, not the running total. Every call also advances the tick
  // count, so adding or removing one shifts the fifth tick expected below.
  const auto rendersOfTick = [&] {
    const int before = renders_;
    model.Update(PreviewTickMsg{});
    return renders_ - before;
  };

  EXPECT_EQ(rendersOfTick(), 0);  // same revision, same flags, same phase
  setAudio(false, 2);
  EXPECT_EQ(rendersOfTick(), 0);  // a new revision, but silent: both rows show the plain art, unchanged
  EXPECT_EQ(rendersOfTick(), 0);

  AudioSnapshot louder;
  louder.Revision = 2;
  louder.Level = 0.9;
  louder.Bands.fill(0.5);
  soundSnapshotSource = [louder] { return louder; };
  EXPECT_EQ(rendersOfTick(), 0);  // values the preview does not compare

  // The revision stays at 2, so only the flags differ. At 0.22 per tick the phase becomes 1 here,
  // as 5 * 0.22 = 1.1, so wave is drawn again as well as wave_sound.
  setAudio(true, 2);
  EXPECT_EQ(rendersOfTick(), 2);  // capture and activity flags, and the phase moves at this fifth tick
  setAudio(true, 3);
  EXPECT_EQ(rendersOfTick(), 1);  // audible: each new revision redraws the sound row, not the plain one
}

// A frame of many sound rows is one instant of audio: the meter is read once per tick, and every
// row draws from what that read gave.
TEST_F(PreviewRedrawTest, EverySoundRowOfATickHearsOneRead) {
  const std::vector<std::string> names{"aurora_sound", "bloom_sound", "radar_sound", "wave_sound"};
  for (const std::string& name : names) {
    // Each row prints the revision its renderer heard, so rows drawn from different reads would
    // show different numbers.
    presetRegistry[name] = [](std::int64_t, std::int64_t) { return std::to_string(currentSoundSnapshot().Revision); };
    // Cuts the six characters of _sound to register the plain sibling. If a row fell back to it,
    // it would show an echo instead of a revision.
    registerEcho(name.substr(0, name.size() - 6));
  }
  int reads = 0;
  soundSnapshotSource = [&reads] {
    AudioSnapshot snapshot;
    snapshot.CaptureAvailable = snapshot.Active = true;
    snapshot.Revision = static_cast<std::uint64_t>(100 + ++reads);
    return snapshot;
  };
  PreviewModel model = newPreviewModel(names, 25);
  model.Update(PreviewWindowSizeMsg{40, 10});
  for (int tick = 1; tick <= 3; ++tick) {
    // Counted from here because creating and sizing the model may already have read the meter.
    const int before = reads;
    model.Update(PreviewTickMsg{});
    EXPECT_EQ(reads, before + 1) << "tick " << tick;
    const std::string revision = std::to_string(100 + reads);
    const auto row = [&revision](std::string label) { return label.append(revision); };
    // Four rows and three gaps fill seven of the nine content lines; the last three matches are
    // the two lines below them and the footer.
    EXPECT_THAT(splitLines(model.View()),
                ElementsAre(row("aurora_sound  "), "", row("bloom_sound   "), "", row("radar_sound   "), "",
                            row("wave_sound    "), ::testing::_, ::testing::_, ::testing::_));
  }
}

// A tick draws only the rows on screen; rows that scroll into view are drawn before they show,
// at the phase of the rows already there.
TEST_F(PreviewRedrawTest, OnlyRowsOnScreenAreDrawn) {
  std::vector<std::string> names;
  std::vector<std::string> drawn;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    names.emplace_back(name);
    presetRegistry[name] = [&drawn, name](std::int64_t, std::int64_t frame) {
      drawn.emplace_back(name);
      return std::string(name) + std::to_string(frame);
    };
  }
  PreviewModel model = newPreviewModel(names, 25);
  model.Update(PreviewWindowSizeMsg{40, 4});  // three rows: the lines of a and b
  EXPECT_THAT(drawn, ElementsAre("a", "b"));

  drawn.clear();
  for (int tick = 1; tick <= 5; ++tick) model.Update(PreviewTickMsg{});  // the phase moves at tick 5
  EXPECT_THAT(drawn, ElementsAre("a", "b"));

  drawn.clear();
  for (int i = 0; i < 4; ++i) press(model, text(U'j'));
  EXPECT_THAT(drawn, ElementsAre("c", "d"));
  EXPECT_THAT(splitLines(model.View()), ElementsAre("c  c1", "", "d  d1", ::testing::_));

  drawn.clear();
  for (int tick = 6; tick <= 10; ++tick) model.Update(PreviewTickMsg{});  // phase 2, b off screen
  press(model, text(U'k'));                                               // only the gap above c comes in
  press(model, text(U'x'));                                               // a key that moves nothing
  EXPECT_THAT(drawn, ElementsAre("c", "d"));
  EXPECT_THAT(splitLines(model.View()), ElementsAre("", "c  c2", "", ::testing::_));
  press(model, text(U'k'));  // b, last drawn at phase 1, comes in at phase 2
  EXPECT_THAT(drawn, ElementsAre("c", "d", "b"));
  EXPECT_THAT(splitLines(model.View()), ElementsAre("b  b2", "", "c  c2", ::testing::_));
}

// Art and names come from the configuration. The laid-out rows go to the terminal as they are,
// so the model must already have shown every control character as text or dropped it.
TEST_F(PreviewRedrawTest, LaidOutRowsCarryNoControlCharacters) {
  const std::vector<std::string> names{"evil\x1b[2J\u009b\tname", "art"};
  presetRegistry[names[0]] = [](std::int64_t, std::int64_t) { return std::string("ok"); };
  presetRegistry["art"] = [](std::int64_t, std::int64_t) { return std::string("\x1b]0;owned\x07\t\xff\u0085\r\n▒"); };
  PreviewModel model = newPreviewModel(names, 25);
  model.Update(PreviewWindowSizeMsg{60, 5});
  const std::vector<std::string> rows = splitLines(model.View());
  // The newline in the art must be gone already, or the screen would split into more than five
  // rows.
  ASSERT_EQ(rows.size(), 5u);
  for (const std::string& row : rows) {
    EXPECT_TRUE(isValidUtf8(row)) << row;
    for (std::size_t pos = 0; pos < row.size();) {
      // decodeUtf8At moves pos past the character it returns; the loop header has no step of its
      // own.
      const char32_t rune = decodeUtf8At(row, pos);
      EXPECT_FALSE(rune < 0x20 || (rune >= 0x7F && rune <= 0x9F))
          << "U+" << std::hex << std::uint32_t(rune) << " in " << row;
    }
  }
  EXPECT_TRUE(rows[0].starts_with("evil[2J    name")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with("ok")) << rows[0];
  // The escape, bell, C1 control and line end are dropped, the tab becomes four spaces and the
  // invalid byte U+FFFD.
  EXPECT_TRUE(rows[2].ends_with("]0;owned    \uFFFD▒")) << rows[2];
}

}  // namespace
}  // namespace quorvex::testing
