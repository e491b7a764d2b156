// SPDX-License-Identifier: MIT
#include "titles/title_composition.hpp"

#include <cstdlib>
#include <functional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "support/engine_state.hpp"
#include "titles/tree_builders.hpp"

namespace quorvex {
namespace {

// Checks, against tables worked out by hand, three decisions about a window's title bar: its text
// and the art columns left beside it, its width in pixels, and whether it is drawn at all. Small
// trees are built with makeWindow and makeContainer, and the function under test gets the node and
// a raw parent pointer, null when there is no parent. Where a parent exists, the node under test
// is also one of its Nodes, so its share can be worked out among its siblings. TabWidthRule picks
// how pixels that do not divide evenly are spread over the tabs.
struct CompositionCase {
  const char* what;
  std::function<TreeNodeRef()> node;
  std::function<TreeNodeRef(const TreeNodeRef&)> parent;  // null: no parent
  bool focused;
  const char* childLabel;
  std::string text;
  // Counted in columns, not pixels; 0 means the title goes out without art.
  std::int64_t artWidth;
  bool endsWithWindowTitle = false;
};

// The node under test goes first, so a remainder handed to the last tab cannot reach it. Its share
// is a plain third: 300 px of 900, or 20 px of 60.
TreeNodeRef tabbedWithThree(const TreeNodeRef& first, std::int64_t width) {
  return makeContainer(5, "con", "tabbed", width, {first, makeWindow(2, "two", "xyz"), makeWindow(3, "three", "xyz")});
}

// At 900 px the tab gets 300 px, which holds 36 columns: 10 of text, 1 blank and 25 of art. At 20
// px no art fits, yet the text stays whole.
TEST(TitleComposition, NodeToText) {
  // Defaults: 8 pixels a column, 18 columns kept for the title, 24 for the art; the blank before
  // the art takes one column, so head + title + blank + art fill the columns exactly.
  const CompositionCase cases[] = {
      {"a background window has no art and leaves its title to Sway", [] { return makeWindow(10, "hello", "xyz"); },
       nullptr, false, "", "\u25C6 xyz: ", 0, true},
      {"controls that could split a command are dropped, a tab is a space, C1 controls go",
       [] { return makeWindow(10, "a\nb\x7f\tc\u0085\u009b", "xyz"); }, nullptr, true, "", "\u25C6 xyz: ab c",
       66},  // measured as shown: the tab is one column, as the space it becomes
      {"focused in 640 px: 78 columns inside Sway's padding, 7 of head, 5 of title",
       [] { return makeWindow(10, "hello", "xyz"); }, nullptr, true, "", "\u25C6 xyz: hello", 65},
      {"a long title is cut to leave the art its room",
       [] { return makeWindow(10, std::string(100, 'a'), "org.example.Xyz"); }, nullptr, true, "",
       "\u25C6 Xyz: " + std::string(46, 'a') + "\u2026", 23},
      {"a terminal names its program; badges for urgency and visible marks",
       [] {
         // Only "x" counts as a visible mark, hence the 1 in the badge. Head and title take 24
         // columns, and 78 - 24 - 1 leaves 53 for the art.
         auto node = makeWindow(11, "hello", "foot");
         node->Urgent = true;
         node->Marks = {"x", "_hidden"};
         return node;
       },
       nullptr, true, "vim", "\u25A3 foot \u203A vim ! \u25C71: hello", 53},
      {"a tab shares its parent's width", [] { return makeWindow(1, "one", "xyz"); },
       [](const TreeNodeRef& node) { return tabbedWithThree(node, 900); }, true, "", "\u25C6 xyz: one", 25},
      {"a tab too narrow for any art", [] { return makeWindow(1, "one", "xyz"); },
       [](const TreeNodeRef& node) { return tabbedWithThree(node, 60); }, true, "", "\u25C6 xyz: one", 0},
  };
  RuntimeSettingsRestorer restorer;
  for (const CompositionCase& c : cases) {
    const TreeNodeRef node = c.node();
    // An empty std::function tests false, which gives the null parent. The factory receives the
    // node just built, so the parent holds that same object and not a lookalike.
    const TreeNodeRef parent = c.parent ? c.parent(node) : nullptr;
    const ComposedTitle composed = composeWindowTitle(*node, parent.get(), c.focused, c.childLabel, TabWidthRule::remainderOnLast);
    EXPECT_EQ(composed.text, c.text) << c.what;
    EXPECT_EQ(composed.artWidth, c.artWidth) << c.what;
    EXPECT_EQ(composed.endsWithWindowTitle, c.endsWithWindowTitle) << c.what;
  }
}

// The width of the title bar Sway draws: what it reports in deco_rect, or, from an older report,
// the tab it would draw.
TEST(TitleComposition, TabWidthIsTheTitleBarSwayDraws) {
  struct Case {
    const char* what;
    // Returns both pointers because the parent lists the node as a child, and the check needs that
    // very object.
    std::function<std::pair<TreeNodeRef, TreeNodeRef>()> nodeAndParent;
    std::int64_t pixels;
  };
  // Changes the shared node in place and hands the same pointer back. Only the width is set;
  // HasDecoRect is left as makeWindow made it.
  const auto withDeco = [](TreeNodeRef node, std::int64_t width) {
    node->DecoRect.Width = width;
    return node;
  };
  const Case cases[] = {
      {"a split container inside the tabs is a tab too",
       [] {
         // Three children share 1200 px, so each gets 400; counting windows alone would give 600.
         auto node = makeWindow(1, "a", "xyz");
         return std::pair{
             node, makeContainer(5, "con", "tabbed", 1200,
                                 {node, makeContainer(6, "con", "splith", 1200, {}), makeWindow(2, "b", "xyz")})};
       },
       400},
      {"the last tab takes what the division leaves over",
       [] {
         // 1280 / 3 is 426 with 2 left over, so the last tab is 426 + 2 = 428.
         auto node = makeWindow(3, "c", "xyz");
         return std::pair{node, makeContainer(5, "con", "tabbed", 1280,
                                              {makeWindow(1, "a", "xyz"), makeWindow(2, "b", "xyz"), node})};
       },
       428},
      {"Sway's report wins, and the last tab still gets the rest",
       [&] {
         // The reported 426 is the floored share; the 2 px left over are still added because this
         // is the last tab.
         auto node = withDeco(makeWindow(3, "c", "xyz"), 426);
         return std::pair{node, makeContainer(5, "workspace", "tabbed", 1280,
                                              {makeWindow(1, "a", "xyz"), makeWindow(2, "b", "xyz"), node})};
       },
       428},
      {"a window in a split inside tabs has its own bar, not the tab's width",
       [&] {
         auto node = withDeco(makeWindow(3, "c", "xyz", 640), 640);
         return std::pair{node, makeContainer(6, "con", "splith", 1280, {makeWindow(2, "b", "xyz", 640), node})};
       },
       640},
      {"a stack's bars span the stack",
       [&] {
         // Dividing by the two children, as for tabs, would give 320; stacked bars lie one above
         // the other and keep the full 640.
         auto node = withDeco(makeWindow(3, "c", "xyz", 640), 640);
         return std::pair{node, makeContainer(6, "con", "stacked", 640, {makeWindow(2, "b", "xyz", 640), node})};
       },
       640},
      {"without a report a stack's bar still spans it",
       [] {
         auto node = makeWindow(3, "c", "xyz", 640);
         return std::pair{node, makeContainer(6, "con", "stacked", 640, {makeWindow(2, "b", "xyz", 640), node})};
       },
       640},
  };
  for (const Case& c : cases) {
    const auto [node, parent] = c.nodeAndParent();
    EXPECT_EQ(tabWidthPixels(*node, parent.get(), TabWidthRule::remainderOnLast), c.pixels) << c.what;
  }
}

// From Sway 1.10 each tab spans round(W·i/n) to round(W·(i+1)/n); deco_rect still reports the
// floored share, so the report cannot say which tab is a pixel wider.
TEST(TitleComposition, TabWidthsFollowTheRoundingOfTheAnsweringSway) {
  struct Case {
    std::int64_t width;
    // One entry for each tab, left to right. Both lists must have the same length, since the size
    // of this one sets the number of tabs and the other is read with the same index.
    std::vector<std::int64_t> upTo1_9;
    std::vector<std::int64_t> from1_10;
  };
  // For 1280 px and three tabs the rounded edges are 0, 427, 853 and 1280, giving 427, 426 and
  // 427. With the remainder on the last tab the same width gives 426, 426 and 428.
  const Case cases[] = {
      {1280, {426, 426, 428}, {427, 426, 427}},
      {803, {401, 402}, {402, 401}},
      {1000, {125, 125, 125, 125, 125, 125, 125, 125}, {125, 125, 125, 125, 125, 125, 125, 125}},
      {1920, {274, 274, 274, 274, 274, 274, 276}, {274, 275, 274, 274, 274, 275, 274}},
  };
  for (const Case& c : cases) {
    const std::size_t tabs = c.upTo1_9.size();
    std::vector<TreeNodeRef> windows;
    for (std::size_t i = 0; i < tabs; ++i) {
      TreeNodeRef window = makeWindow(static_cast<std::int64_t>(i + 1), "w", "xyz");
      // Every tab, the last included, reports the same floored share, so the two rules must reach
      // their different answers from identical input.
      window->DecoRect = {.X = 0, .Y = 0, .Width = c.width / static_cast<std::int64_t>(tabs), .Height = 24};
      window->HasDecoRect = true;
      windows.push_back(window);
    }
    const TreeNodeRef parent = makeContainer(50, "con", "tabbed", c.width, windows);
    for (std::size_t i = 0; i < tabs; ++i) {
      EXPECT_EQ(tabWidthPixels(*windows[i], parent.get(), TabWidthRule::remainderOnLast), c.upTo1_9[i])
          << c.width << " px, tab " << i;
      EXPECT_EQ(tabWidthPixels(*windows[i], parent.get(), TabWidthRule::roundedEdges), c.from1_10[i])
          << c.width << " px, tab " << i;
    }
  }
  // Over the widths and tab counts of real outputs, every rounded division fills the container.
  for (std::int64_t width = 800; width <= 3840; width += 7) {
    for (std::size_t tabs = 2; tabs <= 8; ++tabs) {
      std::vector<TreeNodeRef> windows;
      for (std::size_t i = 0; i < tabs; ++i) windows.push_back(makeWindow(static_cast<std::int64_t>(i + 1), "w", "xyz"));
      const TreeNodeRef parent = makeContainer(50, "con", "tabbed", width, windows);
      std::int64_t filled = 0;
      for (const TreeNodeRef& window : windows) {
        const std::int64_t tab = tabWidthPixels(*window, parent.get(), TabWidthRule::roundedEdges);
        // Each edge moves by at most half a pixel when rounded, so a tab strays no more than one
        // pixel from the floored share.
        EXPECT_LE(std::abs(tab - width / static_cast<std::int64_t>(tabs)), 1) << width << "/" << tabs;
        filled += tab;
      }
      // One tab's right edge is the next one's left edge, so the widths must add up to the
      // container with no gap or overlap: 427 + 426 + 427 = 1280.
      EXPECT_EQ(filled, width) << width << "/" << tabs;
    }
  }
}

TEST(TitleComposition, HostileCharacterWidthsSaturate) {
  RuntimeSettingsRestorer restorer;
  const TreeNodeRef node = makeWindow(10, "hello", "xyz", 1'000'000);
  // A million pixels divided by this is about 1e306 columns: still finite as a double, but far
  // beyond any integer type, so the count has to be clamped before it is converted.
  settings.approxCharWidth = 1e-300;
  const ComposedTitle composed = composeWindowTitle(*node, nullptr, true, "", TabWidthRule::remainderOnLast);
  EXPECT_EQ(composed.text, "\u25C6 xyz: hello");
  EXPECT_GT(composed.artWidth, 0);
  // The exact limit is left open; the width only has to be positive and fit in 32 bits.
  EXPECT_LE(composed.artWidth, std::int64_t{std::numeric_limits<std::int32_t>::max()});
}

TEST(TitleBarVisibility, ABarSwayReportsAsZerosIsNotDrawn) {
  struct Case {
    const char* what;
    // Tells a reported rectangle of zeros from one that was never reported. The first and last
    // rows have the same rectangle and differ only in this flag.
    bool reported;
    std::int64_t decoHeight;
    bool visible;
  };
  const Case cases[] = {
      {"a lone tab under hide_edge_borders --i3 (Sway 1.8+): zeros", true, 0, false},
      {"a tab with its bar", true, 23, true},
      {"a tree without deco_rect judges by layout and border", false, 0, true},
  };
  for (const Case& c : cases) {
    const TreeNodeRef node = makeWindow(10, "w", "xyz");
    node->HasDecoRect = c.reported;
    // The width follows the height, so a row without height is zero throughout, as Sway reports a
    // bar it does not draw.
    node->DecoRect = {0, 0, c.decoHeight > 0 ? 1280 : 0, c.decoHeight};
    const TreeNodeRef parent = makeContainer(5, "con", "tabbed", 1280, {node});
    EXPECT_EQ(titleBarVisible(*node, parent.get()), c.visible) << c.what;
  }
}

// Fullscreen outranks the layout, and a tabbed or stacked parent outranks the border. The border
// decides only for split layouts or without a parent, and there an empty border counts as drawn.
TEST(TitleBarVisibility, FullscreenBorderAndParentLayout) {
  struct Case {
    const char* what;
    std::int64_t fullscreenMode;
    const char* border;
    const char* parentLayout;  // null: no parent
    bool visible;
  };
  const Case cases[] = {
      {"split, normal border", 0, "normal", "splith", true},
      {"split, no border", 0, "none", "splith", false},
      {"split, pixel border", 0, "pixel", "splitv", false},
      {"split, client-side decorations", 0, "csd", "splith", false},
      {"tabbed always draws its tabs", 0, "none", "tabbed", true},
      {"stacked always draws its bars", 0, "pixel", "stacked", true},
      {"fullscreen on its output", 1, "normal", "splith", false},
      {"fullscreen globally", 2, "normal", "splith", false},
      {"fullscreen hides a tab too", 1, "normal", "tabbed", false},
      {"floating on a workspace with pixel border", 0, "pixel", "splith", false},
      {"no parent, normal border", 0, "normal", nullptr, true},
      {"no parent, no border", 0, "none", nullptr, false},
      {"a tree that names no border", 0, "", "splith", true},
  };
  for (const Case& c : cases) {
    // DecoRect and HasDecoRect stay untouched here, so the rows vary only fullscreen mode, border
    // and parent layout.
    const TreeNodeRef node = makeWindow(10, "w", "xyz");
    node->FullscreenMode = c.fullscreenMode;
    node->Border = c.border;
    const TreeNodeRef parent =
        c.parentLayout != nullptr ? makeContainer(5, "con", c.parentLayout, 1280, {node}) : nullptr;
    EXPECT_EQ(titleBarVisible(*node, parent.get()), c.visible) << c.what;
  }
}

}  // namespace
}  // namespace quorvex
