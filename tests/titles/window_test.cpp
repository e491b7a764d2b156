// SPDX-License-Identifier: MIT
#include "titles/window.hpp"

#include <gtest/gtest.h>

#include "settings/icon_rules.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "titles/indicator.hpp"
#include "titles/tree_builders.hpp"

namespace quorvex {
namespace {

// Checks how window nodes of the layout tree are listed, recognised and described as text: tree
// order, window test, icon, label, badges, indicator glyph and terminal detection. Each test
// builds nodes by hand with makeWindow, passing id, title and app id, then alters single fields to
// reach the case it needs. Icons, labels and terminal detection draw on the same identifying
// strings: app id, class, instance and title. The icon rules and indicator glyphs are global
// settings, so tests that change them must put them back.
TEST(TreeWalk, ListsContainersBeforeChildrenAndTiledBeforeFloating) {
  auto tiled = makeWindow(3, "tiled", "a");
  auto floating = makeWindow(4, "floating", "b");
  auto workspace = makeContainer(2, "workspace", "splith", 1920, {tiled, nullptr});
  workspace->FloatingNodes = {floating};
  auto root = makeContainer(1, "root", "splith", 1920, {workspace});
  std::vector<NodeWithParent> list;
  walk(root, nullptr, list);
  ASSERT_EQ(list.size(), 4u);
  const std::int64_t order[] = {1, 2, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].node->ID, order[i]);
  EXPECT_EQ(list[0].parent, nullptr);
  EXPECT_EQ(list[1].parent, root);
  EXPECT_EQ(list[2].parent, workspace);
  EXPECT_EQ(list[3].parent, workspace);
}

TEST(WindowKinds, NeedATitleAndAClientIdentity) {
  auto wayland = makeWindow(1, "t", "");
  EXPECT_TRUE(isWindow(wayland.get())) << "a present but empty app id counts";
  auto x11 = makeWindow(2, "t", "");
  // makeWindow sets an app id even when given "", and a present one already counts, so it must be
  // reset before the X11 id alone can decide.
  x11->AppID.reset();
  x11->Window = 0x400001;
  EXPECT_TRUE(isWindow(x11.get()));
  auto classOnly = makeWindow(3, "t", "");
  classOnly->AppID.reset();
  classOnly->WindowProperties.Class = "Gimp";
  classOnly->Type = "floating_con";
  EXPECT_TRUE(isWindow(classOnly.get()));

  auto untitled = makeWindow(4, "", "foot");
  EXPECT_FALSE(isWindow(untitled.get()));
  auto anonymous = makeWindow(5, "t", "");
  // A title alone is not enough: with no app id, X11 window or class left, the node is rejected.
  anonymous->AppID.reset();
  EXPECT_FALSE(isWindow(anonymous.get()));
  auto workspace = makeWindow(6, "1", "x");
  workspace->Type = "workspace";
  EXPECT_FALSE(isWindow(workspace.get()));
  EXPECT_FALSE(isWindow(nullptr));

  // A Wayland client that never set an app id: Sway reports "app_id": null, and only for views.
  auto neverSetAppId = DecodeTree(R"({"id":7,"type":"con","name":"t","app_id":null,"window":null})");
  ASSERT_TRUE(neverSetAppId);
  EXPECT_TRUE(isWindow(neverSetAppId->get()));
  // Same type and title as the node above, but the app_id key is absent rather than null. The
  // decoder has to keep that difference, or titled split containers would pass as windows.
  auto splitContainer = DecodeTree(R"({"id":8,"type":"con","name":"t","layout":"splith"})");
  ASSERT_TRUE(splitContainer);
  EXPECT_FALSE(isWindow(splitContainer->get()));
}

TEST(WindowIcons, FirstRuleWinsAcrossAllIdentifiers) {
  auto nautilus = makeWindow(1, "Steam library", "org.gnome.Nautilus");
  EXPECT_EQ(iconFor(*nautilus), "\U0001F4C1");
  EXPECT_EQ(appLabel(*nautilus), "Nautilus");

  auto firefox = makeWindow(2, "Mozilla Firefox", "");
  firefox->AppID.reset();
  firefox->WindowProperties = {"Firefox", "Navigator", "", "", std::nullopt};
  // Identifiers come out lowercased in the order class, instance, title, and the missing app id
  // leaves no empty entry.
  EXPECT_EQ(identifiers(*firefox), (std::vector<std::string>{"firefox", "navigator", "mozilla firefox"}));
  EXPECT_EQ(iconFor(*firefox), "\U0001F310");
  EXPECT_EQ(appLabel(*firefox), "Firefox");

  auto byTitle = makeWindow(3, "VIM session", "unknown.App");
  EXPECT_EQ(iconFor(*byTitle), "\u03BB");
  auto nothing = makeWindow(4, "plain", "xyz");
  EXPECT_EQ(iconFor(*nothing), "\u25C6");
  // Pins the size of the built-in table, so adding or removing a rule means changing this number
  // too.
  EXPECT_EQ(builtinIconRules().size(), 40u);
}

TEST(WindowIcons, ConfiguredRulesComeFirst) {
  const auto saved = iconRules;
  // Inserted at the front because the first match wins; at the back, the built-in glyph expected
  // after the restore would still be chosen.
  iconRules.insert(iconRules.begin(), IconRule{"foot", "F"});
  auto foot = makeWindow(1, "shell", "foot");
  EXPECT_EQ(iconFor(*foot), "F");
  iconRules = saved;
  EXPECT_EQ(iconFor(*foot), "\u25A3");
}

TEST(WindowLabels, TakeTheLastDottedPieceOfTheFirstNonEmptySource) {
  struct Case {
    std::optional<std::string> appId;
    std::string windowClass, instance, label;
  };
  // An empty app id falls through to the class, where "Gimp-2.10" gives "10", the piece after its
  // last dot. A trailing dot gives "app", not the piece before it. Labels stop at 24 characters,
  // not bytes, so 24 two-byte lambdas survive. The explicit length 12 keeps the NUL inside the
  // string, so its removal is really tested.
  const Case cases[] = {
      {"org.gnome.Nautilus", "", "", "Nautilus"},
      {"", "Gimp-2.10", "gimp", "10"},
      {std::nullopt, "", "xterm", "xterm"},
      {std::nullopt, "", "", "app"},
      {"org.example.", "", "", "app"},
      {"org.example.  spaced  ", "", "", "spaced"},
      {"abcdefghijklmnopqrstuvwxyz1234", "", "", "abcdefghijklmnopqrstuvwx"},
      {"\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb"
       "\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb",
       "", "",
       "\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb"
       "\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb\xce\xbb"},
      {std::string("evil\n;exec\0x", 12), "", "", "evil;execx"},
  };
  for (const auto& c : cases) {
    auto node = makeWindow(1, "t", "");
    node->AppID = c.appId;
    node->WindowProperties.Class = c.windowClass;
    node->WindowProperties.Instance = c.instance;
    EXPECT_EQ(appLabel(*node), c.label);
  }
}

TEST(WindowBadges, FollowTheFixedOrder) {
  auto node = makeWindow(1, "t", "a");
  EXPECT_EQ(visibleStatusText(*node), "");
  node->Marks = {"_hidden", "persist:x", "", "work"};
  // Only "work" is counted: marks that are empty or start with an underscore or "persist:" are
  // left out here.
  EXPECT_EQ(visibleStatusText(*node),
            " \u25C7"
            "1");
  node->Urgent = true;
  node->InhibitIdle = true;
  node->Marks = {"a", "b"};
  EXPECT_EQ(visibleStatusText(*node),
            " ! idle \u25C7"
            "2");
  // Present but empty still earns a badge, which lands between idle and the mark count.
  node->SandboxAppID = "";
  const auto badges = statusBadges(*node);
  ASSERT_EQ(badges.size(), 4u);
  EXPECT_EQ(badges[0].color, "#cd2d2d");
  EXPECT_EQ(badges[0].weight, "bold");
  EXPECT_EQ(badges[2].text, "sbx");
}

TEST(WindowIndicator, ShowsTheConfiguredGlyphOfTheContainersState) {
  RuntimeSettingsRestorer restore;
  const std::vector<std::string> marks = {*titleindicator::Mark("registered", 42), *titleindicator::Mark("pinned", 7)};
  EXPECT_EQ(applicationIndicator(marks, 42), "\u25CF ");
  EXPECT_EQ(applicationIndicator(marks, 7), "\u25B2 ");
  EXPECT_EQ(applicationIndicator(marks, 9), "");
  // An empty glyph also drops the trailing space, so the title gets no stray gap.
  indicators.pinned = "";
  EXPECT_EQ(applicationIndicator(marks, 7), "");
  indicators.registered = "R";
  EXPECT_EQ(applicationIndicator(marks, 42), "R ");
}

TEST(TerminalWindows, AreRecognisedByAnyIdentifier) {
  EXPECT_TRUE(isTerminalWindow(*makeWindow(1, "~", "foot")));
  EXPECT_TRUE(isTerminalWindow(*makeWindow(1, "~", "org.wezfurlong.wezterm")));
  EXPECT_TRUE(isTerminalWindow(*makeWindow(1, "GNOME Terminal", "x")));
  EXPECT_FALSE(isTerminalWindow(*makeWindow(1, "notes", "gedit")));
}

}  // namespace
}  // namespace quorvex
