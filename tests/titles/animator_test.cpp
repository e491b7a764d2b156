// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "audio/snapshot_source.hpp"
#include "catalog/builtin_presets.hpp"
#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "settings/icon_rules.hpp"
#include "support/sway_command_model.hpp"
#include "text/drawn_columns.hpp"
#include "titles/animator_fixture.hpp"
#include "titles/pango_markup.hpp"

// Windows and processes are described with aggregate initializers that name only the fields
// that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quorvex {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A "title" event as the tests need it: the window's id and its new name.
Event renamedWindowEvent(std::int64_t id, std::string name) {
  Event e;
  e.Type = "window";
  e.Change = "title";
  e.Container = std::make_shared<TreeNode>();
  e.Container->ID = id;
  e.Container->Name = std::move(name);
  return e;
}

TEST_F(AnimatorTest, ThreeTabsShareTheContainerAndOnlyTheFocusedOneAnimates) {
  serve(1920, "tabbed", {{10, "left", "xyz"}, {11, "hello", "xyz", true}, {12, "right", "xyz"}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  // 640-pixel tabs hold 78 columns inside Sway's padding: a 7-column head, the 5-column title, a
  // blank and 65 of art.
  EXPECT_EQ(newCommands(), (std::vector<std::string>{
                               command(10, "\u25C6 xyz: %title"),
                               command(11, "\u25C6 xyz: hello " + std::string(65, 'a')),
                               command(12, "\u25C6 xyz: %title"),
                           }));
  EXPECT_TRUE(animator.hasFocused());
  EXPECT_EQ(animator.focusedID(), 11);
}

TEST_F(AnimatorTest, FocusedTitleAndArtShareTheTabWidth) {
  struct Case {
    std::int64_t width;
    std::int64_t titleColumns;
    std::int64_t reserve;
    std::string shownTitle;
    std::int64_t art;
  };
  const std::string longTitle(120, 'n');
  const Case cases[] = {
      // 960 px = 118 columns inside Sway's padding; the title may use all but 24 of what the head leaves.
      {960, 5, 18, "nnnnn", 105},
      {960, 120, 18, std::string(86, 'n') + "\u2026", 23},
      // 240 px = 28 columns: the reserved 18 columns win over the art.
      {240, 30, 18, std::string(17, 'n') + "\u2026", 2},
      // A reserve larger than the tab leaves no art at all.
      {960, 120, 200, longTitle, 0},
  };
  for (const auto& c : cases) {
    settings.titleReserveColumns = c.reserve;
    serve(c.width, "tabbed", {{20, std::string(static_cast<std::size_t>(c.titleColumns), 'n'), "xyz", true}});
    ASSERT_TRUE(animator.RefreshTree(0).has_value());
    const std::string art = c.art > 0 ? " " + std::string(static_cast<std::size_t>(c.art), 'a') : "";
    EXPECT_EQ(newCommands(), std::vector<std::string>{command(20, "\u25C6 xyz: " + c.shownTitle + art)})
        << c.width << " px, " << c.titleColumns << " columns";
  }
}

// Presets count code points; these strips differ from their length on screen. A 1280-pixel tab
// holds 158 columns inside Sway's padding: a 7-column head, a 1-column title, a blank and 149
// columns of art.
TEST_F(AnimatorTest, ArtIsCutToItsColumnsOnScreen) {
  struct Case {
    std::string pattern;  // repeated up to the art width in code points
    std::string shown;
  };
  const auto times = [](std::int64_t count, const std::string& text) {
    std::string out;
    for (std::int64_t i = 0; i < count; ++i) out += text;
    return out;
  };
  const Case cases[] = {
      // 149 wide glyphs: 74 fill 148 of the 149 columns, and the last one stays empty.
      {"\u65E5", times(74, "\u65E5")},
      // 75 narrow and 74 wide glyphs take 223 columns: cut after 49 pairs and one more narrow glyph.
      {"a\u65E5", times(49, "a\u65E5") + "a"},
      // Combining marks take no column: 149 code points are 74 accented letters and a bare one.
      {"e\u0301", times(74, "e\u0301") + "e"},
      {"x", times(149, "x")},
  };
  for (const Case& c : cases) {
    presetRegistry["test_letters"] = [pattern = decodeUtf8(c.pattern)](std::int64_t width, std::int64_t) {
      std::u32string strip;
      for (std::int64_t i = 0; i < width; ++i) strip += pattern[static_cast<std::size_t>(i) % pattern.size()];
      return encodeUtf8(strip);
    };
    serve(1280, "tabbed", {{11, "b", "xyz", true}});
    ASSERT_TRUE(animator.RefreshTree(0).has_value());
    const std::string expected = command(11, "\u25C6 xyz: b " + c.shown);
    EXPECT_EQ(newCommands(), std::vector<std::string>{expected}) << c.pattern;
    // A frame of the timer draws the art again and cuts it alike (sent again, unchanged, only
    // because Sway may have lost it).
    animator.DoubtEveryTitle();
    animator.Tick(1);
    EXPECT_EQ(newCommands(), std::vector<std::string>{expected}) << c.pattern;
  }
}

// Smileys' faces hold wide characters, combining marks and letters that fonts draw two columns
// wide: whatever they do, the title keeps to its tab and shows the start of the strip, cut
// without a mark.
TEST_F(AnimatorTest, SmileysNeverOverflowTheTab) {
  EngineStateRestorer restoreEngine;
  registerBuiltinPresets();
  animationSeed = 0;
  selectedPreset = "smileys";
  const std::int64_t artColumns = 149;
  const std::string head = "\u25C6 xyz: b ";
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  int cut = 0;
  for (std::int64_t frame = 1; frame < 400; ++frame) {
    animator.Tick(frame);
    const auto commands = newCommands();
    if (commands.empty()) continue;  // the strip did not change, so nothing is sent
    ASSERT_EQ(commands.size(), 1u) << frame;
    // The format as Sway reads it.
    const auto parsed = testing::modelExecuteCommand(commands[0], {});
    ASSERT_EQ(parsed.size(), 1u) << commands[0];
    ASSERT_EQ(parsed[0].argv.size(), 2u) << commands[0];
    const std::string& format = parsed[0].argv[1];
    ASSERT_TRUE(format.starts_with(head)) << format;
    const std::string art = format.substr(head.size());
    const std::string strip = presetRegistry.at("smileys")(artColumns, frame);
    EXPECT_LE(drawnColumns(art), artColumns) << "frame " << frame;
    EXPECT_TRUE(strip.starts_with(art)) << "frame " << frame;
    if (art != strip) {
      ++cut;
      // Only a two-column letter that found one free column left may leave that column empty.
      EXPECT_GE(drawnColumns(art), artColumns - 1) << "frame " << frame;
    }
  }
  EXPECT_GT(cut, 0) << "no frame was wider than its tab";
}

TEST_F(AnimatorTest, UntabbedWindowsUseTheirOwnWidthButAtLeast240Pixels) {
  serve(100, "splith", {{20, "t", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  // 240 px = 28 columns inside Sway's padding: 28 - 7 - 1 - 1 = 19 columns of art.
  EXPECT_EQ(newCommands(), std::vector<std::string>{command(20, "\u25C6 xyz: t " + std::string(19, 'a'))});
}

TEST_F(AnimatorTest, UnchangedFormatsAreSentAgainOnlyWhenSwayMayHaveLostThem) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands().size(), 2u);
  now += seconds(60);
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(newCommands().empty()) << "time alone is no reason to send a title again";
  // Sway draws a background window's own title; the focused one's changed title goes out at once.
  serve(1280, "tabbed", {{10, "a2", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(newCommands().empty());
  serve(1280, "tabbed", {{10, "a2", "xyz"}, {11, "b2", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto renamed = newCommands();
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].rfind(commandOpening(11, "\u25C6 xyz: b2 "), 0), 0u) << renamed[0];
  // A new connection may lead to a restarted Sway: everything is sent again, once.
  animator.DoubtEveryTitle();
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands().size(), 2u);
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(newCommands().empty());
}

TEST_F(AnimatorTest, FramesRedrawOnlyWhenTheArtKeyChanges) {
  settings.motion = 0.25;  // the phase, and so the key, changes every fourth frame
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  const int rendersAfterRefresh = renders;
  for (std::int64_t frame = 1; frame < 4; ++frame) animator.Tick(frame);
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(renders, rendersAfterRefresh);
  EXPECT_EQ(animator.FramesUntilNextWake(1), 3);
  animator.Tick(4);
  const auto commands = newCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find(" bbbb"), std::string::npos);
  EXPECT_EQ(renders, rendersAfterRefresh + 1);
  // Within the key nothing is sent again, however long it lasts.
  now += seconds(2);
  animator.Tick(5);
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(treeRequests(), 1u) << "frames never fetch the tree while a window has the focus";
}

TEST_F(AnimatorTest, FramesThatWouldSendTheShownTitleAreWorkedOutAheadNotWokenFor) {
  // Keys change every frame, but the strip repeats: "a" for three phases, then "b" for three.
  presetRegistry["test_letters"] = [this](std::int64_t width, std::int64_t phase) {
    ++renders;
    return std::string(static_cast<std::size_t>(width), static_cast<char>('a' + (phase / 3) % 2));
  };
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  ASSERT_EQ(newCommands().size(), 1u);
  EXPECT_EQ(animator.FramesUntilNextWake(0), 3) << "frames 1 and 2 would send the same title";
  const int rendersAhead = renders;
  animator.Tick(3);
  const auto commands = newCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find(" bbbb"), std::string::npos) << commands[0];
  EXPECT_EQ(renders, rendersAhead) << "the strip worked out ahead is the one sent";

  // A still strip wakes once a second of frames, and sends nothing then.
  presetRegistry["test_letters"] = [](std::int64_t width, std::int64_t) {
    return std::string(static_cast<std::size_t>(width), 'b');
  };
  settings.fps = 30;
  EXPECT_EQ(animator.FramesUntilNextWake(3), 30);
  animator.Tick(33);
  EXPECT_TRUE(newCommands().empty());

  // A title Sway may have lost is sent again at the next key, whatever the art does.
  animator.DoubtEveryTitle();
  EXPECT_EQ(animator.FramesUntilNextWake(33), 1);
}

TEST_F(AnimatorTest, ArtThatHearsTheSoundIsNotWorkedOutAheadAndSilenceOnlyBriefly) {
  EngineStateRestorer restoreEngine;
  const SoundSnapshotSource savedSource = soundSnapshotSource;
  AudioSnapshot heard;
  heard.CaptureAvailable = true;
  heard.Active = true;
  soundSnapshotSource = [&heard] { return heard; };
  presetRegistry["spectrum"] = [](std::int64_t width, std::int64_t) {
    return std::string(static_cast<std::size_t>(width), 'p');
  };
  presetRegistry["spectrum_sound"] = [](std::int64_t width, std::int64_t) {
    return std::string(static_cast<std::size_t>(width), 's');
  };
  selectedPreset = "spectrum_sound";
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  ASSERT_EQ(newCommands().size(), 1u);
  EXPECT_EQ(animator.FramesUntilNextWake(0), 1) << "the next frame may hear something new";

  // In silence the plain sibling is drawn; it is still, but sound may come back at any moment.
  heard.Active = false;
  animator.Tick(1);
  ASSERT_EQ(newCommands().size(), 1u);
  EXPECT_EQ(animator.FramesUntilNextWake(1), 3) << "150 ms of frames at 25 fps";
  settings.fps = 60;
  EXPECT_EQ(animator.FramesUntilNextWake(1), 9);
  soundSnapshotSource = savedSource;
}

TEST_F(AnimatorTest, WithoutAFocusedWindowNothingPollsTheTree) {
  EXPECT_FALSE(animator.WaitsForEvents()) << "before the first tree the timer must retry";
  sway.setReplyType(message_type::getTree, 0);
  animator.Tick(1);
  EXPECT_EQ(treeRequests(), 1u);
  EXPECT_FALSE(animator.WaitsForEvents());

  sway.setReplyType(message_type::getTree, message_type::getTree);
  serve(1280, "tabbed", {{10, "a", "xyz"}});
  animator.Tick(2);
  EXPECT_EQ(treeRequests(), 2u);
  EXPECT_FALSE(animator.hasFocused());
  EXPECT_TRUE(animator.WaitsForEvents());
  animator.Tick(3);
  animator.Tick(4);
  EXPECT_EQ(treeRequests(), 2u);
}

TEST_F(AnimatorTest, ATabWithNoRoomForArtWaitsUnlessItsProgramLabelMustBeRefreshed) {
  serve(60, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(animator.WaitsForEvents());
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_FALSE(animator.WaitsForEvents());
  proc.add({.pid = 500, .ppid = 1, .comm = "foot", .cmdline = {"foot"}});
  serve(60, "tabbed", {{11, "b", "foot", true, 500}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_FALSE(animator.WaitsForEvents()) << "a terminal's label is recomposed every 750 ms";
}

TEST_F(AnimatorTest, VanishedWindowsAreForgottenAndNotReset) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(animator.titleFormats().size(), 1u);
  EXPECT_FALSE(animator.titleFormats().contains(10));
  newCommands();
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_EQ(newCommands(), resets({11}));
  EXPECT_TRUE(animator.titleFormats().empty());
  // Nothing left to reset.
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_TRUE(newCommands().empty());
}

TEST_F(AnimatorTest, FailedResetsAreJoinedAndTheMapsStillCleared) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz"}, {12, "c", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  // Window 11 closed before the stop: Sway finds no node, and that needs no reset.
  answerEachCommand([](const std::string& command) {
    return command.find("con_id=11]") != std::string::npos ? "No matching node." : "boom";
  });
  const auto reset = animator.ResetAll(Context::background());
  ASSERT_FALSE(reset.has_value());
  EXPECT_EQ(reset.error().message(), "could not reset 2 titles (containers 10, 12): boom");
  EXPECT_TRUE(animator.titleFormats().empty());
}

TEST_F(AnimatorTest, ClosedWindowsRefusingTheirCommandAreForgottenSilently) {
  // Closed between the tree fetch and its command: Sway answers "No matching node.".
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  answerEachCommand([](const std::string& command) {
    return command.find("con_id=11]") != std::string::npos ? "No matching node." : "";
  });
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(printed.empty()) << printed.front();
  EXPECT_EQ(animator.titleFormats().size(), 1u);
  EXPECT_TRUE(animator.titleFormats().contains(10));
  // The focused window has gone: the next frame looks at the tree again instead of drawing.
  EXPECT_EQ(treeRequests(), 1u);
  animator.Tick(1);
  EXPECT_EQ(treeRequests(), 2u);
  EXPECT_TRUE(printed.empty());

  // The same refusal of a frame, outside any refresh.
  sway.setReplyHandler(nullptr);
  serve(1280, "tabbed", {{10, "a", "xyz"}, {12, "c", "xyz", true}});
  now += seconds(3);
  animator.Tick(2);
  sway.setReply(0, R"([{"success":false,"error":"No matching node."}])");
  const std::size_t treesBefore = treeRequests();
  animator.Tick(100);
  animator.Tick(101);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(treeRequests(), treesBefore + 1) << "one fetch after the refused frame";
}

// Sway 1.7 to 1.9 clear a title bar whose format expands to nothing: "%title" alone is enough,
// and the blank would only double the commands of a stop.
TEST_F(AnimatorTest, BeforeSway1_10AnUntitledWindowsResetIsOneCommand) {
  animator.SetSwayVersion(SwayVersion{.Major = 1, .Minor = 7, .Patch = 0, .HumanReadable = "1.7", .Known = true});
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  serve(1280, "tabbed", {{10, "", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  std::vector<std::string> for10;
  for (const auto& sent : newCommands()) {
    if (sent.starts_with("[con_id=10]")) for10.push_back(sent);
  }
  EXPECT_EQ(for10, resets({10}));
}

TEST_F(AnimatorTest, WindowThatLosesItsTitleGetsThePlainTitleBackAtOnce) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  // The focused tab widens when 10 stops counting, so only window 10's commands are looked at.
  auto commandsFor10 = [this] {
    std::vector<std::string> found;
    for (const auto& sent : newCommands()) {
      if (sent.starts_with("[con_id=10]")) found.push_back(sent);
    }
    return found;
  };
  // foot after printf '\033]2;\007': still in the tree, no longer a window.
  serve(1280, "tabbed", {{10, "", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  // Its title is empty: on a Sway that would keep the art for an empty format, a blank goes first.
  EXPECT_EQ(commandsFor10(), resets({10}, true));
  EXPECT_FALSE(animator.titleFormats().contains(10));
  // Not sent again while it stays untitled, and not reset a second time at the stop.
  now += seconds(3);
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(commandsFor10().empty());
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_TRUE(commandsFor10().empty());
  // With a title again it is a window again.
  serve(1280, "tabbed", {{10, "back", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(commandsFor10(), std::vector<std::string>{command(10, "\u25C6 xyz: %title")});
}

TEST_F(AnimatorTest, AFailedPlainTitleForALeavingWindowIsRetriedAndCoveredByTheStop) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  serve(1280, "tabbed", {{10, "", "xyz"}, {11, "b", "xyz", true}});
  sway.setReply(0, R"([{"success":false,"error":"boom"}])");
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(printed, std::vector<std::string>{"boom"});
  sway.setReply(0, R"([{"success":true}])");
  newCommands();
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  const auto resets = newCommands();
  EXPECT_NE(std::find(resets.begin(), resets.end(), command(10, "%title")), resets.end());
}

// A command whose connection broke after it was sent may have changed the title: the reset
// covers that window. A refused command changed nothing, so its window keeps its title.
TEST_F(AnimatorTest, ResetCoversTitlesWhoseUpdateMayHaveTakenEffect) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz"}, {12, "c", "xyz", true}});
  // The refresh's one batched request loses its connection after it was sent.
  sway.setFault(0, FakeFault::closeBeforeReply, 1);
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("outcome is unknown"), std::string::npos) << printed[0];
  EXPECT_TRUE(animator.titleFormats().empty());
  newCommands();
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_EQ(newCommands(),
            resets({10, 11, 12}));

  // Results are judged per window: a refused one is known not to be set and is not reset.
  sway.setReplyHandler([](const RecordedRequest& request) -> std::optional<Message> {
    if (request.type != 0 || request.payload.find("con_id=11]") == std::string::npos) return std::nullopt;
    return Message{0, R"([{"success":true},{"success":false,"error":"refused"},{"success":true}])"};
  });
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[1], "refused");
  EXPECT_EQ(animator.titleFormats().size(), 2u);
  EXPECT_FALSE(animator.titleFormats().contains(11));
  sway.setReplyHandler(nullptr);
  newCommands();
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_EQ(newCommands(), resets({10, 12}));

  // A window that closed in the meantime is not reset.
  serve(1280, "tabbed", {{10, "a", "xyz"}, {12, "c", "xyz", true}});
  sway.setFault(0, FakeFault::closeBeforeReply, 1);
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  serve(1280, "tabbed", {{12, "c", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_EQ(newCommands(), resets({12}));
}

TEST_F(AnimatorTest, ABatchedTitleEndingInABackslashKeepsTheNextCommandApart) {
  // The focused title has no room for art and ends in a backslash; in the refresh's one request
  // the next window's command follows it after a ";".
  settings.titleReserveColumns = 200;
  serve(60, "tabbed", {{10, "ends in \\", "xyz", true}, {11, "b", "xyz"}, {12, "c", "xyz"}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto sent = newCommands();  // split as Sway splits them
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(drawnBySway(sent[0], "ends in \\"), "\u25C6 xyz: ends in \\");
  EXPECT_EQ(sent[1], command(11, "\u25C6 xyz: %title"));
  EXPECT_EQ(sent[2], command(12, "\u25C6 xyz: %title"));
  EXPECT_EQ(animator.titleFormats().size(), 3u);
  EXPECT_TRUE(printed.empty());
}

TEST_F(AnimatorTest, ManyWindowsAreTitledAndResetInFewBoundedRequests) {
  std::vector<TestWindow> windows;
  for (std::int64_t id = 100; id < 2600; ++id) windows.push_back({id, "w", "xyz", id == 100});
  serve(1280, "tabbed", windows);
  const auto runRequests = [this] {
    std::vector<std::string> payloads;
    for (const auto& request : sway.requests()) {
      if (request.type == message_type::runCommand) payloads.push_back(request.payload);
    }
    return payloads;
  };
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(animator.titleFormats().size(), 2500u);
  EXPECT_EQ(newCommands().size(), 2500u);
  const std::size_t titling = runRequests().size();
  EXPECT_LE(titling, 3u);
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  const auto resets = newCommands();
  EXPECT_EQ(resets.size(), 2500u);
  EXPECT_EQ(resets.front(), command(100, "%title"));
  EXPECT_EQ(resets.back(), command(2599, "%title"));
  const auto payloads = runRequests();
  ASSERT_EQ(payloads.size() - titling, 1u) << "Sway takes all 2,500 resets in one request";
  for (std::size_t i = 0; i < titling; ++i) EXPECT_LE(payloads[i].size(), TitleAnimator::kBatchBytes);
  EXPECT_LE(payloads.back().size(), TitleAnimator::kResetBatchBytes);
}

TEST_F(AnimatorTest, FailedUpdatesArePrintedOncePerFiveSecondsAndRetried) {
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  std::string reply = R"([{"success":false,"error":"boom"}])";
  sway.setReplyHandler([&reply](const RecordedRequest& request) -> std::optional<Message> {
    if (request.type != 0) return std::nullopt;
    return Message{0, reply};
  });
  for (std::int64_t frame = 0; frame < 100; ++frame) {
    animator.Tick(frame);
    now += milliseconds(40);
  }
  EXPECT_EQ(printed, std::vector<std::string>{"boom"});
  EXPECT_TRUE(animator.titleFormats().empty()) << "failed sends are not remembered";
  reply = R"([{"success":false}])";
  animator.Tick(100);
  reply = R"([{"success":false,"error":"boom"}])";
  animator.Tick(101);
  EXPECT_EQ(printed, (std::vector<std::string>{"boom", "unknown sway command error", "boom"}));
  now += seconds(5);
  animator.Tick(102);
  EXPECT_EQ(printed.size(), 4u);
}

TEST_F(AnimatorTest, DefaultErrorPrintingGoesToStandardError) {
  TitleAnimator plain(Context::background(), &client);
  plain.setClock([this] { return now; });
  serve(1280, "tabbed", {{11, "b", "xyz"}});
  sway.setReply(0, R"([{"success":false,"error":"nope"}])");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(plain.RefreshTree(0).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to update title format: nope\n");
}

TEST_F(AnimatorTest, TreeFailuresLeaveEverythingAsItWas) {
  serve(1280, "tabbed", {{11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  sway.setTree(R"({"id":1,"type":"root","pid":12.5})");
  const auto broken = animator.RefreshTree(1);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message().starts_with("decode Sway tree: ")) << broken.error().message();
  sway.setReplyType(4, 0);
  const auto wrongType = animator.RefreshTree(1);
  ASSERT_FALSE(wrongType.has_value());
  EXPECT_EQ(wrongType.error().message(), "unexpected Sway tree response type 0");
  EXPECT_TRUE(animator.hasFocused());
  EXPECT_EQ(animator.titleFormats().size(), 1u);
  EXPECT_TRUE(newCommands().empty());

  TitleAnimator orphan(Context::background(), nullptr);
  const auto noClient = orphan.RefreshTree(0);
  ASSERT_FALSE(noClient.has_value());
  EXPECT_EQ(noClient.error().message(), "title animator has no Sway IPC client");
}

TEST_F(AnimatorTest, HostileTitlesCannotAlterTheCommand) {
  struct Case {
    std::string title;
    std::string quoted;  // the format argument exactly as sent
  };
  const Case cases[] = {
      {"\"; exec touch pwned; \"", R"('◆ xyz: "; exec touch pwned; "')"},
      {"back\\slash\\", R"('◆ xyz: back\slash'\)"},
      // Sway's splitter would carry the backslash's escape past the quote and the separator.
      {"\\\"; exec x", "'\u25C6 xyz: \\\u2060\"; exec x'"},
      {"line\nbreak; exec x", R"('◆ xyz: linebreak; exec x')"},
      {std::string("nul\0; exec x", 12), R"('◆ xyz: nul; exec x')"},
      {"tab\there \x7f\x1b[2J \u0085\u009b", "'\u25C6 xyz: tab here [2J '"},
      // Shown as text: a word joiner after the % keeps Sway from filling in the placeholder.
      {"100% %title [con_id=1]", "'\u25C6 xyz: 100% %\u2060title [con_id=1]'"},
      {"it's $term", R"('◆ xyz: it'"'"'s $$term')"},
  };
  // The focused window is the one whose title we write out: each case is focused in a tab with
  // no room for art and room enough for the whole title.
  settings.titleReserveColumns = 200;
  std::int64_t id = 30;
  for (const auto& c : cases) {
    serve(60, "tabbed", {{id, c.title, "xyz", true}});
    ASSERT_TRUE(animator.RefreshTree(0).has_value());
    EXPECT_EQ(newCommands(), std::vector<std::string>{rawCommand(id, c.quoted)}) << c.quoted;
    ++id;
  }
}

TEST_F(AnimatorTest, BackgroundTitlesAreSwaysOwnPlaceholderAndLiteralPlaceholdersStayText) {
  // The label of app "%title.%class" is "%class": text of ours that reads like a placeholder.
  serve(1280, "tabbed", {{10, "100% %title", "xyz"}, {11, "b", "%title.%class", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto sent = newCommands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], command(10, "\u25C6 xyz: %title"));
  // Sway fills in the one placeholder we mean with the window's own title, and nothing else.
  EXPECT_EQ(drawnBySway(sent[0], "100% %title"), "\u25C6 xyz: 100% %title");
  EXPECT_EQ(drawnBySway(sent[1], "b", "%title.%class").rfind("\u25C6 %class: b ", 0), 0u) << sent[1];
  // Focus moves: the old focused window becomes a live %title, the new one a literal with art.
  serve(1280, "tabbed", {{10, "100% %title", "xyz", true}, {11, "b", "%title.%class", false}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto moved = newCommands();
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(drawnBySway(moved[0], "ignored").rfind("\u25C6 xyz: 100% %title ", 0), 0u) << moved[0];
  EXPECT_EQ(drawnBySway(moved[1], "b", "%title.%class"), "\u25C6 %class: b");
  EXPECT_EQ(drawnBySway(moved[1], "new title", "%title.%class"), "\u25C6 %class: new title");
}

TEST_F(AnimatorTest, MarkupModeEscapesTheComposedFormatButNotTheReset) {
  sway.setConfigText("font pango:monospace 10\n");
  ASSERT_TRUE(animator.RefreshMarkupMode().has_value());
  EXPECT_TRUE(animator.pangoMarkup());
  // 426-pixel tabs: 52 columns inside Sway's padding; the title keeps its 11 columns, entities are not counted.
  serve(1280, "tabbed", {{10, "Tom & Jerry", "xyz", true}, {11, "<b>x</b>", "a<b"}, {12, "a\"&\\", "a\"&\\"}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands(), (std::vector<std::string>{
                               command(10, "\u25C6 xyz: Tom &amp; Jerry " + std::string(52 - 7 - 11 - 1, 'a')),
                               // Sway escapes the titles it fills in; our part of the text is ours to escape.
                               command(11, "\u25C6 a&lt;b: %title"),
                               // Quotes and backslashes travel as entities: Sway would show escapes.
                               command(12, R"(◆ a&quot;&amp;&#92;: %title)"),
                           }));
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  EXPECT_EQ(newCommands(),
            resets({10, 11, 12}));
}

TEST_F(AnimatorTest, HostileTitlesUnderMarkupCarryNoQuoteOrBackslash) {
  settings.titleMarkup = "on";
  ASSERT_TRUE(animator.RefreshMarkupMode().has_value());
  settings.titleReserveColumns = 200;  // focused in a tab with no room for art: the whole title
  const std::pair<std::string, std::string> cases[] = {
      {"\"; exec touch pwned; \"", R"(◆ xyz: &quot;; exec touch pwned; &quot;)"},
      {"\\\"; exec x", R"(◆ xyz: &#92;&quot;; exec x)"},
      {"<span foreground='red'>&x;", R"(◆ xyz: &lt;span foreground='red'&gt;&amp;x;)"},
  };
  std::int64_t id = 40;
  for (const auto& [title, argument] : cases) {
    serve(60, "tabbed", {{id, title, "xyz", true}});
    ASSERT_TRUE(animator.RefreshTree(0).has_value());
    EXPECT_EQ(newCommands(), std::vector<std::string>{command(id, argument)});
    ++id;
  }
}

TEST_F(AnimatorTest, MarkupSettingOverridesSwaysFont) {
  sway.setConfigText("font pango:monospace 10\n");
  settings.titleMarkup = "off";
  ASSERT_TRUE(animator.RefreshMarkupMode().has_value());
  EXPECT_FALSE(animator.pangoMarkup());
  sway.setConfigText("font monospace 10\n");
  settings.titleMarkup = "on";
  ASSERT_TRUE(animator.RefreshMarkupMode().has_value());
  EXPECT_TRUE(animator.pangoMarkup());
  std::size_t configRequests = 0;
  for (const auto& request : sway.requests()) configRequests += request.type == message_type::getConfig ? 1 : 0;
  EXPECT_EQ(configRequests, 0u) << "an explicit setting needs no answer from Sway";

  // "auto" asks Sway; a failed read keeps the mode it had.
  settings.titleMarkup = "auto";
  sway.setReplyType(message_type::getConfig, 0);
  EXPECT_FALSE(animator.RefreshMarkupMode().has_value());
  EXPECT_TRUE(animator.pangoMarkup());
}

TEST_F(AnimatorTest, AChangedMarkupModeResendsEveryTitle) {
  serve(1280, "tabbed", {{10, "t", "a&b"}, {11, "u", "xyz"}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands(),
            (std::vector<std::string>{command(10, "\u25C6 a&b: %title"), command(11, "\u25C6 xyz: %title")}));
  sway.setConfigText("font pango:Sans 9");
  ASSERT_TRUE(animator.RefreshMarkupMode().has_value());
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands(),
            (std::vector<std::string>{command(10, "\u25C6 a&amp;b: %title"), command(11, "\u25C6 xyz: %title")}));
}

TEST(SwayConfigMarkup, FollowsTheLastTopLevelFontDirective) {
  struct Case {
    const char* config;
    bool markup;
  };
  const Case cases[] = {
      {"", false},
      {"font pango:monospace 10\n", true},
      {"font monospace 10\n", false},
      {"font pango:DejaVu Sans 10\nfont monospace 9\n", false},
      {"font monospace 9\nfont pango:monospace 9\n", true},
      {"  font   pango:monospace 10  \n", true},
      {"# font pango:monospace 10\n", false},
      {"font pango:mono 10\nbar {\n  font monospace 9\n}\n", true},
      {"bar {\n  font pango:monospace 9\n}\n", false},
      {"set $f pango:Noto Sans 11\nfont $f\n", true},
      {"set $font monospace 11\nset $f pango:x\nfont $font\n", false},
      {"font \"pango:monospace 10\"\n", true},
      {"font \\\n  pango:monospace 10\n", true},
      {"fontsize pango:x\n", false},
      {"font pango:monospace 10\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(swayConfigUsesPangoMarkup(c.config), c.markup) << c.config;
}

TEST_F(AnimatorTest, OwnEchoesAreRecognisedByAnUnchangedTitle) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto event = [](std::string type, std::string change, std::int64_t id, std::string name) {
    Event e;
    e.Type = std::move(type);
    e.Change = std::move(change);
    e.Container = std::make_shared<TreeNode>();
    e.Container->ID = id;
    e.Container->Name = std::move(name);
    return e;
  };
  EXPECT_TRUE(animator.IsOwnEcho(event("window", "title", 10, "a")));
  EXPECT_FALSE(animator.IsOwnEcho(event("window", "title", 10, "a changed")));
  // One command, one echo: a second redraw of an unchanged title came from someone else's
  // title_format, and ours goes out again with the next refresh.
  newCommands();
  EXPECT_FALSE(animator.IsOwnEcho(event("window", "title", 10, "a")));
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands(), std::vector<std::string>{command(10, "\u25C6 xyz: %title")});
  EXPECT_TRUE(animator.IsOwnEcho(event("window", "title", 10, "a")));
  EXPECT_FALSE(animator.IsOwnEcho(event("window", "title", 99, "a")));
  EXPECT_FALSE(animator.IsOwnEcho(event("window", "focus", 10, "a")));
  EXPECT_FALSE(animator.IsOwnEcho(event("workspace", "title", 10, "a")));
  Event noContainer;
  noContainer.Type = "window";
  noContainer.Change = "title";
  EXPECT_FALSE(animator.IsOwnEcho(noContainer));
}

// A fetch may show titles whose events are still on their way. Those events bring nothing new:
// taken for someone else's format, they would send ours again (and after three, leave the
// window); taken as changes, the older ones would put back a title the tree has replaced.
TEST_F(AnimatorTest, TitlesTheTreeAlreadyShowedAreNotTakenForForeignFormatsOrApplied) {
  const auto titleEvent = renamedWindowEvent;
  // What the loop does with an event: an echo or a title already shown is done with; anything
  // else is applied.
  const auto deliver = [&](std::int64_t id, std::string name) {
    const Event event = titleEvent(id, std::move(name));
    if (animator.IsOwnEcho(event)) return true;
    return animator.ApplyTitleEvent(event, 0);
  };
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  ASSERT_TRUE(animator.IsOwnEcho(titleEvent(10, "a")));
  ASSERT_TRUE(animator.IsOwnEcho(titleEvent(11, "b")));

  // Both windows renamed, twice for the focused one; the tree is fetched before the events are read.
  serve(1280, "tabbed", {{10, "a2", "xyz"}, {11, "b3", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto titled = newCommands();
  ASSERT_EQ(titled.size(), 3u);  // the two first titles and the focused one with "b3"
  EXPECT_EQ(titled[2].rfind(commandOpening(11, "\u25C6 xyz: b3 aaa"), 0), 0u) << titled[2];
  EXPECT_TRUE(deliver(10, "a2"));
  EXPECT_TRUE(deliver(11, "b2"));  // older than the tree's
  EXPECT_TRUE(deliver(11, "b3"));  // the rename the tree showed
  EXPECT_TRUE(deliver(11, "b3"));  // the echo of our command
  EXPECT_TRUE(newCommands().empty()) << "nothing new was said";
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_TRUE(newCommands().empty()) << "no title was doubted";

  // Once each has come, an unchanged title is someone else's format again, and a new one applies.
  EXPECT_FALSE(animator.IsOwnEcho(titleEvent(10, "a2")));
  EXPECT_TRUE(deliver(11, "b4"));
  EXPECT_EQ(newCommands().size(), 1u);

  // A window mapped since the last fetch: Sway's title event for its mapping may still be on its
  // way (13), or have come before the fetch, while the window was unknown (14).
  EXPECT_FALSE(deliver(14, "d"));
  serve(1280, "tabbed", {{10, "a2", "xyz"}, {11, "b4", "xyz", true}, {13, "c", "xyz"}, {14, "d", "xyz"}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  // 10 (whose format someone else set above), 11 (its tab narrower), 13 and 14.
  EXPECT_EQ(newCommands().size(), 4u);
  EXPECT_TRUE(deliver(10, "a2"));  // the echoes
  EXPECT_TRUE(deliver(11, "b4"));
  EXPECT_TRUE(deliver(13, "c"));  // the mapping's
  EXPECT_TRUE(deliver(13, "c"));  // the echo
  EXPECT_TRUE(deliver(14, "d"));  // the echo
  EXPECT_FALSE(animator.IsOwnEcho(renamedWindowEvent(13, "c"))) << "someone else's format again";
  EXPECT_FALSE(animator.IsOwnEcho(renamedWindowEvent(14, "d"))) << "someone else's format again";

  // An event that never comes is not waited for: two seconds on, the next ones count again.
  serve(1280, "tabbed", {{10, "a5", "xyz"}, {11, "b4", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  now += seconds(2);
  EXPECT_FALSE(animator.IsOwnEcho(titleEvent(10, "a5")));  // the rename's, too late to tell apart
}

TEST_F(AnimatorTest, AWindowAnotherClientKeepsRetitlingIsLeftToItUntilItsTitleChanges) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  TitleAnimator::Clock::time_point now{std::chrono::hours(1)};
  animator.setClock([&] { return now; });
  std::vector<std::string> said;
  animator.setOnYield([&](const std::string& line) { said.push_back(line); });
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto titleEvent = [](std::string name) {
    Event e;
    e.Type = "window";
    e.Change = "title";
    e.Container = std::make_shared<TreeNode>();
    e.Container->ID = 10;
    e.Container->Name = std::move(name);
    return e;
  };
  ASSERT_TRUE(animator.IsOwnEcho(titleEvent("a")));
  newCommands();

  // Another writer sets window 10's format every 50 ms for 10 s; each of our commands echoes.
  int restores = 0;
  for (int i = 0; i < 200; ++i) {
    now += std::chrono::milliseconds(50);
    if (!animator.IsOwnEcho(titleEvent("a"))) (void)animator.ApplyTitleEvent(titleEvent("a"), 0);
    for (const std::string& sent : newCommands()) {
      if (sent.find("[con_id=10]") == std::string::npos) continue;
      ++restores;
      EXPECT_TRUE(animator.IsOwnEcho(titleEvent("a")));
    }
  }
  EXPECT_LE(restores, 3);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0],
            "Another program keeps setting the title format of window 10 (xyz); leaving it alone until its title "
            "changes or it gains focus\n");
  EXPECT_TRUE(animator.yielded(10));
  // Left to the other writer, it is not ours to reset at the stop either.
  EXPECT_FALSE(animator.titleFormats().contains(10));

  // Its own title changes: the window is ours again.
  (void)animator.ApplyTitleEvent(titleEvent("a new title"), 0);
  EXPECT_FALSE(animator.yielded(10));
  EXPECT_EQ(newCommands(), std::vector<std::string>{command(10, "\u25C6 xyz: %title")});
}

TEST_F(AnimatorTest, TitleEventsApplyWithoutATreeFetch) {
  struct restoreRules {
    std::vector<IconRule> saved = iconRules;
    ~restoreRules() { iconRules = saved; }
  } restore;
  iconRules.insert(iconRules.begin(), IconRule{"mutt", "M"});
  serve(1280, "tabbed", {{10, "inbox", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  const auto retitle = renamedWindowEvent;
  EXPECT_TRUE(animator.ApplyTitleEvent(retitle(10, "inbox (3)"), 1));
  EXPECT_TRUE(newCommands().empty()) << "Sway draws a background title itself";
  // An icon rule that matches the title: our part of the format changes with it.
  EXPECT_TRUE(animator.ApplyTitleEvent(retitle(10, "mutt inbox"), 2));
  EXPECT_EQ(newCommands(), std::vector<std::string>{command(10, "M xyz: %title")});
  // The focused title is ours: it is recomposed, cut and drawn with art at the given frame.
  EXPECT_TRUE(animator.ApplyTitleEvent(retitle(11, "b2"), 3));
  const auto focused = newCommands();
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_EQ(focused[0].rfind(commandOpening(11, "\u25C6 xyz: b2 ddd"), 0), 0u) << focused[0];
  EXPECT_FALSE(animator.ApplyTitleEvent(retitle(99, "unknown"), 4));
  // A title gone empty makes no window of ours: the tree refresh gives it its plain title back.
  EXPECT_FALSE(animator.ApplyTitleEvent(retitle(10, ""), 5));
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(treeRequests(), 1u);
}

TEST_F(AnimatorTest, BadgesIndicatorsAndIconsComposeTheHead) {
  serve(1280, "tabbed",
        {{10, "Steam", "org.gnome.Nautilus", false, 0, {"_dorvane_app_indicator_v1_pinned_10", "work", "_x"}}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands(), std::vector<std::string>{command(10,
                                                            "\u25B2 \U0001F4C1 Nautilus \u25C7"
                                                            "1: %title")});
}

TEST_F(AnimatorTest, HiddenFocusedTitleKeepsItsTextAndResumesAtTheGivenFrame) {
  serve(1280, "tabbed", {{10, "a", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const TitleFormat shownBeforeFullscreen = animator.titleFormats().at(11);
  newCommands();
  EXPECT_FALSE(animator.WaitsForEvents());

  serve(1280, "tabbed", {{10, "a2", "xyz"}, {11, "b", "xyz", true, 0, {}, 1}});
  const int rendersBefore = renders;
  ASSERT_TRUE(animator.RefreshTree(3).has_value());
  // The hidden one keeps what Sway shows (and Sway draws the background one's new title).
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(animator.titleFormats().at(11), shownBeforeFullscreen);
  EXPECT_TRUE(animator.WaitsForEvents());
  for (std::int64_t frame = 4; frame < 40; ++frame) animator.Tick(frame);
  now += seconds(5);
  animator.Tick(40);
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(renders, rendersBefore) << "no strip is drawn for a title nobody sees";
  EXPECT_EQ(treeRequests(), 2u);

  serve(1280, "tabbed", {{10, "a2", "xyz"}, {11, "b", "xyz", true}});
  ASSERT_TRUE(animator.RefreshTree(57).has_value());  // phase 57: the letter f
  EXPECT_FALSE(animator.WaitsForEvents());
  const auto resumed = newCommands();
  ASSERT_FALSE(resumed.empty());
  EXPECT_EQ(resumed.back().rfind(commandOpening(11, "\u25C6 xyz: b "), 0), 0u) << resumed.back();
  EXPECT_NE(resumed.back().find(" " + std::string(10, 'f')), std::string::npos) << resumed.back();
}

TEST_F(AnimatorTest, WhenArtPausesFollowsBorderLayoutAndSetting) {
  struct Case {
    const char* what;
    std::string layout;
    std::int64_t fullscreenMode;
    std::string border;
    bool pauseHiddenArt;
    bool paused;
  };
  const Case cases[] = {
      {"split without a border", "splith", 0, "none", true, true},
      {"split with a pixel border", "splitv", 0, "pixel", true, true},
      {"split with a normal border", "splith", 0, "normal", true, false},
      {"a tab is drawn whatever its border", "tabbed", 0, "pixel", true, false},
      {"fullscreen tab", "stacked", 1, "normal", true, true},
      {"the setting keeps the old behaviour", "splith", 2, "none", false, false},
  };
  for (const Case& c : cases) {
    TitleAnimator fresh(Context::background(), &client);
    fresh.setClock([this] { return now; });
    fresh.setOnSetError([](const Error&) {});
    settings.pauseHiddenArt = c.pauseHiddenArt;
    serve(1280, c.layout, {{11, "b", "xyz", true, 0, {}, c.fullscreenMode, c.border}});
    ASSERT_TRUE(fresh.RefreshTree(0).has_value()) << c.what;
    EXPECT_EQ(fresh.WaitsForEvents(), c.paused) << c.what;
    const auto sent = newCommands();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    // A title seen for the first time gets its text, with art only where it can be seen.
    EXPECT_EQ(sent[0].find(" aaaa") != std::string::npos, !c.paused) << c.what << ": " << sent[0];
  }
}

class TerminalAnimatorTest : public AnimatorTest {
 protected:
  void SetUp() override {
    settings.motion = 0.01;  // the art changes every 100 frames
    proc.add({.pid = 500, .ppid = 1, .comm = "foot", .cmdline = {"foot"}, .children = {600}});
    shell(600, "bash");
    serve(1280, "tabbed", {{10, "~", "foot", true, 500}});
  }
  void shell(std::int64_t pid, std::string name) {
    proc.add({.pid = pid, .ppid = 500, .pgrp = pid, .comm = name, .cmdline = {name}});
  }
};

TEST_F(TerminalAnimatorTest, ChildLabelIsRecomposedEvery750Milliseconds) {
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto first = newCommands();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("\u25A3 foot \u203A bash: ~ "), std::string::npos) << first[0];
  // At 25 fps, 750 ms are 18.75 frames: the timer wakes after 19 although the art waits for 100.
  EXPECT_EQ(animator.FramesUntilNextWake(0), 19);

  proc.add({.pid = 500, .ppid = 1, .comm = "foot", .cmdline = {"foot"}, .children = {700}});
  shell(700, "vim");
  now += milliseconds(749);
  EXPECT_EQ(animator.FramesUntilNextWake(18), 1);
  animator.Tick(18);
  EXPECT_TRUE(newCommands().empty()) << "the cached label is younger than 750 ms";
  now += milliseconds(1);
  animator.Tick(19);
  const auto second = newCommands();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0].find("\u25A3 foot \u203A vim: ~ "), std::string::npos) << second[0];
  EXPECT_EQ(treeRequests(), 1u);
}

TEST_F(TerminalAnimatorTest, OtherWindowsAndDisabledDetectionWaitForTheArt) {
  settings.detectChildProcess = false;
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  EXPECT_EQ(newCommands(), std::vector<std::string>{command(10, "\u25A3 foot: ~ " + std::string(148, 'a'))});
  EXPECT_EQ(animator.FramesUntilNextWake(0), 100);
}

TEST_F(TerminalAnimatorTest, LongChildLabelsAreCutTo18Columns) {
  shell(600, "a-very-long-program-name");
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  const auto commands = newCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find("foot \u203A a-very-long-progr\u2026: ~"), std::string::npos) << commands[0];
}

}  // namespace
}  // namespace quorvex
