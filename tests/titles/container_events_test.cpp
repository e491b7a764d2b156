// SPDX-License-Identifier: MIT
// Events whose container says enough are applied without a tree fetch; what they leave on
// screen must be what a full refresh of Sway's tree after them gives.

#include <gtest/gtest.h>

#include "ipc/tree.hpp"
#include "support/focus_cycling.hpp"
#include "titles/animator_fixture.hpp"

namespace quorvex {
namespace {

// Tests fill this by position, as in {10, "alpha", true}, so the order of the fields matters. The
// defaults describe a plain background tab.
struct Tab {
  std::int64_t id = 0;
  std::string name;
  bool focused = false;
  bool urgent = false;
  std::vector<std::string> marks;
  std::int64_t fullscreenMode = 0;
};

// Must agree with the 1280 spelled out in the JSON of tabJson and tabsTree, since the tab shares
// are worked out from it.
constexpr std::int64_t kContainerWidth = 1280;

// A window as Sway 1.7 describes it, in the tree and in a window event alike: a tab's deco_rect
// is its share of the container, and zeros while it is fullscreen.
std::string tabJson(const Tab& tab, std::int64_t tabs) {
  std::string marks;
  for (const auto& mark : tab.marks) marks += (marks.empty() ? "" : ",") + jsonQuote(mark);
  // Whole division, as in 1280 / 3 = 426: the 2 pixels left over are in no tab's deco_rect. A tab
  // that is not fullscreen needs `tabs` above zero.
  const std::int64_t decoWidth = tab.fullscreenMode != 0 ? 0 : kContainerWidth / tabs;
  const std::int64_t decoHeight = tab.fullscreenMode != 0 ? 0 : 23;
  return "{\"id\":" + std::to_string(tab.id) + ",\"type\":\"con\",\"name\":" + jsonQuote(tab.name) +
         ",\"app_id\":\"xyz\",\"pid\":0,\"focused\":" + (tab.focused ? "true" : "false") +
         ",\"urgent\":" + (tab.urgent ? "true" : "false") + ",\"marks\":[" + marks +
         "],\"fullscreen_mode\":" + std::to_string(tab.fullscreenMode) +
         ",\"border\":\"normal\",\"rect\":{\"x\":0,\"y\":0,\"width\":1280,\"height\":700}"
         ",\"deco_rect\":{\"x\":0,\"y\":0,\"width\":" +
         std::to_string(decoWidth) + ",\"height\":" + std::to_string(decoHeight) + "},\"nodes\":[]}";
}

// Workspace 1 holds the tabs; workspace 2 is empty, and has the focus itself when
// `emptyWorkspaceFocused`.
std::string tabsTree(const std::vector<Tab>& tabs, bool emptyWorkspaceFocused = false) {
  std::string nodes;
  // The count passed on includes fullscreen tabs, so they still narrow their neighbours' shares.
  // With no tabs the loop does not run and nothing is divided by zero.
  for (const auto& tab : tabs)
    nodes += (nodes.empty() ? "" : ",") + tabJson(tab, static_cast<std::int64_t>(tabs.size()));
  return "{\"id\":1,\"type\":\"root\",\"name\":\"root\",\"nodes\":[{\"id\":2,\"type\":\"workspace\",\"name\":\"1\","
         "\"nodes\":[{\"id\":3,\"type\":\"con\",\"layout\":\"tabbed\",\"rect\":{\"width\":1280},\"nodes\":[" +
         nodes + "]}]},{\"id\":5,\"type\":\"workspace\",\"name\":\"2\",\"focused\":" +
         (emptyWorkspaceFocused ? "true" : "false") + ",\"nodes\":[]}]}";
}

// Goes through DecodeEvent, so the tests apply what the decoder makes of Sway's JSON. `tabs` sets
// the width the event reports, and it may differ from the tree the animator has seen.
Event windowEvent(const std::string& change, const Tab& tab, std::int64_t tabs) {
  auto event = DecodeEvent(message_type::windowEvent,
                           "{\"change\":\"" + change + "\",\"container\":" + tabJson(tab, tabs) + "}");
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The empty
  // Event below keeps a failed decode from being dereferenced.
  EXPECT_TRUE(event.has_value());
  return event ? *event : Event{};
}

Event emptyWorkspaceFocus() {
  auto event = DecodeEvent(message_type::workspaceEvent,
                           R"({"change":"focus","current":{"id":5,"type":"workspace","name":"2","focused":true,)"
                           R"("nodes":[]},"old":{"id":2,"type":"workspace","name":"1","focused":false,"nodes":[]}})");
  EXPECT_TRUE(event.has_value());
  return event ? *event : Event{};
}

// One run of the animator against a fake Sway of its own.
struct AnimatorRun {
  // The clock stands still at `now`, so two runs given the same arguments differ by what is done
  // to them and not by when they draw.
  explicit AnimatorRun(const std::string& tree, TitleAnimator::Clock::time_point now, const ProcFilesystem& proc)
      : client(sway.socketPath()), animator(Context::background(), &client) {
    sway.setTree(tree);
    animator.setClock([now] { return now; });
    animator.setProcFilesystem(proc);
  }
  std::size_t requestsOf(MessageType type) const {
    std::size_t count = 0;
    for (const auto& request : sway.requests()) count += request.type == type ? 1 : 0;
    return count;
  }
  // Order matters: the client is built from the socket path of `sway`, and the animator is given a
  // pointer to the client. Members are destroyed in reverse, so the animator goes first and the
  // fake Sway last.
  FakeSway sway;
  Client client;
  TitleAnimator animator;
};

class ContainerEventTest : public AnimatorTest {};

TEST_F(ContainerEventTest, AppliedEventsLeaveWhatAFullRefreshGives) {
  const Tab a{10, "alpha", true}, b{11, "beta"}, c{12, "gamma"};
  const auto focused = [](Tab tab) {
    tab.focused = true;
    return tab;
  };
  const auto unfocused = [](Tab tab) {
    tab.focused = false;
    return tab;
  };
  // `event` and `after` must tell of the same change, or the two runs differ for a reason that has
  // nothing to do with the animator.
  struct scenario {
    const char* name;
    Event event;
    std::string after;  // Sway's tree once the event has happened
  };
  Tab urgentB = b;
  urgentB.urgent = true;
  Tab markedA = a;
  markedA.marks = {"todo", "_hidden"};
  Tab fullscreenA = a;
  fullscreenA.fullscreenMode = 1;
  // Focus on the last tab has a catch: the event says 1280 / 3 = 426 pixels, while the last tab
  // gets 1280 - 2 * 426 = 428. The move event holds the window's own node and not its new place
  // among the tabs.
  const std::vector<scenario> scenarios{
      {"focus to the middle tab", windowEvent("focus", focused(b), 3), tabsTree({unfocused(a), focused(b), c})},
      {"focus to the last tab, which takes the division's rest", windowEvent("focus", focused(c), 3),
       tabsTree({unfocused(a), b, focused(c)})},
      {"a background tab turns urgent", windowEvent("urgent", urgentB, 3), tabsTree({a, urgentB, c})},
      {"the focused tab gets marks", windowEvent("mark", markedA, 3), tabsTree({markedA, b, c})},
      {"the focused tab goes fullscreen", windowEvent("fullscreen_mode", fullscreenA, 3),
       tabsTree({fullscreenA, b, c})},
      {"an empty workspace takes the focus", emptyWorkspaceFocus(), tabsTree({unfocused(a), b, c}, true)},
      {"the focused tab moves right", windowEvent("move", a, 3), tabsTree({b, a, c})},
  };
  const std::string before = tabsTree({a, b, c});
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    AnimatorRun applied(before, now, proc.filesystem());
    AnimatorRun refreshed(before, now, proc.filesystem());
    ASSERT_TRUE(applied.animator.RefreshTree(0).has_value());
    ASSERT_TRUE(refreshed.animator.RefreshTree(0).has_value());
    // Taken after the first refresh, which may send commands of its own.
    const std::size_t requests = applied.requestsOf(message_type::runCommand);

    ASSERT_TRUE(applied.animator.ApplyContainerEvent(s.event, 0));
    // The other Sway still holds the old tree, so `applied` has nothing but the event to learn the
    // change from.
    refreshed.sway.setTree(s.after);
    ASSERT_TRUE(refreshed.animator.RefreshTree(0).has_value());

    EXPECT_EQ(applied.requestsOf(message_type::getTree), 1u) << "the event said enough";
    EXPECT_LE(applied.requestsOf(message_type::runCommand), requests + 1) << "its titles go to Sway together";
    // The runs may get to a title by different steps, so the last command for each window is what
    // counts.
    EXPECT_EQ(testing::lastCommandPerWindow(applied.sway.commands()),
              testing::lastCommandPerWindow(refreshed.sway.commands()));
    EXPECT_EQ(applied.animator.titleFormats(), refreshed.animator.titleFormats());
    EXPECT_EQ(applied.animator.hasFocused(), refreshed.animator.hasFocused());
    EXPECT_EQ(applied.animator.focusedID(), refreshed.animator.focusedID());
    EXPECT_EQ(applied.animator.WaitsForEvents(), refreshed.animator.WaitsForEvents());
  }
}

TEST_F(ContainerEventTest, ANewWindowTakingTheFocusGetsArtSizedFromItsEvent) {
  sway.setTree(tabsTree({{10, "alpha", true}, {11, "beta"}}));
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  // Its tab, 1280/3 pixels, holds (426 - 10) / 8 = 52 columns: the head "◆ xyz: " takes 7,
  // the title 1 and the blank 1. (Its place in the tree is not known yet: the rest of the
  // division that the last tab takes comes with the next fetch.)
  ASSERT_TRUE(animator.ApplyContainerEvent(windowEvent("focus", {12, "c", true}, 3), 0));
  EXPECT_EQ(animator.focusedID(), 12);
  const auto sent = newCommands();
  ASSERT_EQ(sent.size(), 2u);
  // 52 - 7 - 1 - 1 = 43 columns are left for the art.
  EXPECT_EQ(sent[0], command(12, "\u25C6 xyz: c " + std::string(43, 'a'))) << "the new art comes first";
  EXPECT_EQ(sent[1], command(10, "\u25C6 xyz: %title"));
  EXPECT_EQ(treeRequests(), 1u);
}

TEST_F(ContainerEventTest, EventsThatSayTooLittleAreLeftToTheTree) {
  sway.setTree(tabsTree({{10, "alpha", true}, {11, "beta"}}));
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  // Built by hand and not decoded from JSON, so the node has an id, type and name but lacks the
  // other keys tabJson writes, such as app_id and deco_rect.
  const auto partial = [](std::string change, std::int64_t id) {
    Event event;
    event.Type = "window";
    event.Change = std::move(change);
    event.Container = std::make_shared<TreeNode>();
    event.Container->ID = id;
    event.Container->Type = "con";
    event.Container->Name = "beta";
    return event;
  };
  Event workspaceWithAWindow = emptyWorkspaceFocus();
  workspaceWithAWindow.Current->Focused = false;  // a window inside it has the focus and says so itself
  const std::vector<std::pair<const char*, Event>> events{
      {"a container without its window keys", partial("focus", 11)},
      {"a window opened", windowEvent("new", {12, "c"}, 3)},
      {"an unknown window closed", windowEvent("close", {97, "x"}, 2)},
      {"an unknown window moved", windowEvent("move", {98, "x"}, 2)},
      {"an unknown window turns urgent", windowEvent("urgent", {99, "x"}, 2)},
      {"a workspace whose window has the focus", workspaceWithAWindow},
  };
  // One animator takes them all in turn, so a refused event that sent a command or moved the focus
  // shows up in the checks after the loop.
  for (const auto& [name, event] : events) {
    EXPECT_FALSE(animator.ApplyContainerEvent(event, 0)) << name;
  }
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(animator.focusedID(), 10);
}

TEST_F(ContainerEventTest, AClosedWindowGetsNoCommandAndNoReset) {
  sway.setTree(tabsTree({{10, "alpha", true}, {11, "beta"}, {12, "gamma"}}));
  ASSERT_TRUE(animator.RefreshTree(0).has_value());
  newCommands();
  // The focused window closes, and Sway gives the focus to its neighbour.
  ASSERT_TRUE(animator.ApplyContainerEvent(windowEvent("close", {10, "alpha", true}, 3), 0));
  // The animator does not pick the neighbour itself; it has no focused window until Sway's focus
  // event arrives.
  EXPECT_FALSE(animator.hasFocused());
  EXPECT_TRUE(animator.WaitsForEvents()) << "no art to draw until a window has the focus";
  ASSERT_TRUE(animator.ApplyContainerEvent(windowEvent("focus", {11, "beta", true}, 2), 0));
  // Covers both the close and the focus event, as nothing was collected in between.
  const auto sent = newCommands();
  ASSERT_EQ(sent.size(), 1u) << "nothing for the closed window";
  EXPECT_TRUE(sent[0].starts_with("[con_id=11] ")) << sent[0];
  ASSERT_TRUE(animator.ResetAll(Context::background()).has_value());
  const auto resets = newCommands();
  // Window 12 is reset too although no event named it, while 10 has been forgotten since its
  // close.
  EXPECT_EQ(resets, (std::vector<std::string>{command(11, "%title"), command(12, "%title")}));
  EXPECT_EQ(treeRequests(), 1u);
}

}  // namespace
}  // namespace quorvex
