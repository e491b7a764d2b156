// SPDX-License-Identifier: MIT
#include "ipc/tree.hpp"

#include "common/utf8.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ipc/json_decode.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A failed decode marks the test as failed but doesn't stop it. The default node handed back lets
// callers dereference the result at once. Tests that expect a failure call DecodeTree directly
// instead, since this helper would report it.
TreeNodeRef decode(std::string_view json) {
  auto node = DecodeTree(json);
  // The error is read only when decoding failed, because gtest evaluates the streamed message only
  // for a failing expectation.
  EXPECT_TRUE(node) << json << ": " << node.error().message();
  return node ? *node : std::make_shared<TreeNode>();
}

// The two windows differ on purpose: the first sets an app id and the second doesn't. Together
// they show both outcomes for AppID and Window, each window filling exactly one of the two.
TEST(TreeDecoding, SwayShapedTreeGivesEveryListedField) {
  FakeWindow wayland;
  wayland.id = 10;
  wayland.name = "vim notes.txt";
  wayland.appId = "foot";
  wayland.pid = 4242;
  wayland.focused = true;
  wayland.width = 640;
  wayland.marks = {"_indicator", "x"};
  FakeWindow x11;
  x11.id = 11;
  x11.name = "xterm";
  auto root = decode(fakeTreeJson({wayland, x11}));

  EXPECT_EQ(root->Type, "root");
  // This has to stop the test, because the next line indexes the list.
  ASSERT_EQ(root->Nodes.size(), 1u);
  const TreeNode& output = *root->Nodes[0];
  EXPECT_EQ(output.Type, "output");
  EXPECT_EQ(output.Name, "HEADLESS-1");
  // The windows' container sits two levels below the output, so one intermediate node is passed
  // through unchecked. If the shape of fakeTreeJson changes, this line must follow it.
  const TreeNode& container = *output.Nodes[0]->Nodes[0];
  EXPECT_EQ(container.Layout, "tabbed");
  // The ids come in the order in which the windows were handed to fakeTreeJson.
  EXPECT_THAT(container.Focus, ElementsAre(10, 11));
  ASSERT_EQ(container.Nodes.size(), 2u);

  const TreeNode& first = *container.Nodes[0];
  EXPECT_EQ(first.ID, 10);
  EXPECT_EQ(first.Name, "vim notes.txt");
  EXPECT_EQ(first.Type, "con");
  EXPECT_EQ(first.PID, 4242);
  EXPECT_EQ(first.AppID, "foot");
  EXPECT_FALSE(first.Window.has_value());
  EXPECT_TRUE(first.Focused);
  EXPECT_EQ(first.Shell, "xdg_shell");
  EXPECT_EQ(first.Border, "normal");
  EXPECT_EQ(first.Rect.Width, 640);
  // The test sets no decoration height, so the 23 comes from fakeTreeJson and must change along
  // with it.
  EXPECT_EQ(first.DecoRect.Height, 23);
  EXPECT_TRUE(first.HasDecoRect);
  // Percent is optional, and an empty optional never equals a plain value, so this one comparison
  // checks both presence and value. The Window, AppID and SandboxEngine comparisons work the same
  // way.
  EXPECT_EQ(first.Percent, 1.0);
  EXPECT_THAT(first.Marks, ElementsAre("_indicator", "x"));

  const TreeNode& second = *container.Nodes[1];
  EXPECT_FALSE(second.AppID.has_value());
  // The expected X11 id is derived from the window's own id: 0x1000000 + 11 = 16777227.
  EXPECT_EQ(second.Window, 0x1000000 + 11);
  EXPECT_EQ(second.WindowProperties.Class, "xterm");
  EXPECT_EQ(second.WindowProperties.Instance, "xterm");
  EXPECT_FALSE(second.WindowProperties.TransientFor.has_value());
}

TEST(TreeDecoding, OptionalFieldsTellAbsentAndNullFromEmpty) {
  auto absent = decode(R"({"id":1})");
  EXPECT_FALSE(absent->AppID.has_value());
  EXPECT_FALSE(absent->Window.has_value());
  EXPECT_FALSE(absent->Percent.has_value());
  EXPECT_FALSE(absent->SandboxEngine.has_value());

  auto null =
      decode(R"({"app_id":null,"window":null,"percent":null,"sandbox_app_id":null,"sandbox_instance_id":null})");
  EXPECT_FALSE(null->AppID.has_value());
  // Sway writes "app_id" for views only: its presence, even as null, is kept apart from absence.
  EXPECT_TRUE(null->HasAppIDKey);
  // HasAppIDKey is the only thing that separates these two documents, as AppID is empty in both.
  EXPECT_FALSE(absent->HasAppIDKey);
  EXPECT_FALSE(null->Window.has_value());
  EXPECT_FALSE(null->SandboxAppID.has_value());

  // An empty string and a zero are values like any other here, so code that asks whether a field
  // was given must test has_value(), not emptiness or zero.
  auto empty = decode(R"({"app_id":"","window":0,"sandbox_engine":"flatpak","sandbox_instance_id":""})");
  ASSERT_TRUE(empty->AppID.has_value());
  EXPECT_EQ(*empty->AppID, "");
  EXPECT_EQ(empty->Window, 0);
  EXPECT_EQ(empty->SandboxEngine, "flatpak");
  EXPECT_EQ(empty->SandboxInstance, "");
}

TEST(TreeDecoding, NullOrAbsentPlainFieldsKeepTheirZeroValue) {
  auto node = decode(R"({"id":null,"name":null,"pid":null,"focused":null,"marks":null,"rect":null,"nodes":null,
                         "window_properties":null})");
  EXPECT_EQ(node->ID, 0);
  EXPECT_EQ(node->Name, "");
  EXPECT_EQ(node->PID, 0);
  EXPECT_FALSE(node->Focused);
  EXPECT_TRUE(node->Marks.empty());
  EXPECT_EQ(node->Rect.Width, 0);
  EXPECT_TRUE(node->Nodes.empty());
  // A null object leaves the nested struct at its defaults, so its members can be read without a
  // check.
  EXPECT_EQ(node->WindowProperties.Class, "");
  // A bar Sway reports as zeros is not drawn; one it does not report at all is unknown.
  EXPECT_FALSE(node->HasDecoRect);
  EXPECT_TRUE(decode(R"({"deco_rect":{"x":0,"y":0,"width":0,"height":0}})")->HasDecoRect);
}

// A null entry keeps its place in the list, so the entries after it don't shift. Code that walks
// Nodes or FloatingNodes must therefore test each reference before following it.
TEST(TreeDecoding, NullListEntriesStayNullReferences) {
  auto node = decode(R"({"nodes":[null,{"id":5}],"floating_nodes":[{"id":6},null]})");
  ASSERT_EQ(node->Nodes.size(), 2u);
  EXPECT_EQ(node->Nodes[0], nullptr);
  EXPECT_EQ(node->Nodes[1]->ID, 5);
  ASSERT_EQ(node->FloatingNodes.size(), 2u);
  EXPECT_EQ(node->FloatingNodes[0]->ID, 6);
  EXPECT_EQ(node->FloatingNodes[1], nullptr);
}

TEST(TreeDecoding, AHugeTitleIsCutToTheLimitWhereACharacterStarts) {
  std::string accents;
  for (int i = 0; i < 5000; ++i) accents += "\u00e9";  // two bytes each: 4096 falls inside one
  const auto cut = decode(R"({"name":")" + accents + R"("})");
  // The 5000 characters make 10000 bytes. A limit of 4096 holds exactly 2048 two-byte characters,
  // so the cut title uses the whole limit.
  EXPECT_EQ(cut->Name.size(), kMaximumTitleBytes);
  EXPECT_TRUE(isValidUtf8(cut->Name));
  // Valid UTF-8 alone would also accept altered text; being a prefix shows that the cut only
  // removed bytes from the end.
  EXPECT_TRUE(accents.starts_with(cut->Name));

  const std::string odd = "x" + accents;  // now the limit falls after a whole character's first byte
  const auto shorter = decode(R"({"name":")" + odd + R"("})");
  // One byte for the x and two for each accent give odd lengths only: 1 + 2 × 2047 = 4095 is the
  // longest that fits, one byte under the limit.
  EXPECT_EQ(shorter->Name.size(), kMaximumTitleBytes - 1);
  EXPECT_TRUE(isValidUtf8(shorter->Name));

  // The limit is inclusive: a title of exactly that many bytes comes back whole.
  const std::string exact(kMaximumTitleBytes, 'a');
  EXPECT_EQ(decode(R"({"name":")" + exact + R"("})")->Name, exact);
}

// Strings are cut as sent, before parsing, so that a title of megabytes costs no parsed copy;
// what the tree then says must be what it said uncut, down to the title's first 4 KiB.
TEST(TreeDecoding, LongStringsCutBeforeParsingDecodeAsTheUncutTree) {
  const auto repeated = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    const char* what;
    std::string name;  // as written inside the JSON string
  };
  const Case cases[] = {
      {"plain letters", std::string(50'000, 'a')},
      {"escaped two-byte characters", repeated(R"(\u00e9)", 20'000)},
      {"escapes of every kind", repeated(R"(\u00e9\\\"\n\ud83d\ude00x)", 5'000)},
      {"raw multi-byte characters", "x" + repeated("€😀é", 9'000)},
      {"a lone surrogate at the cut", std::string(kMaximumStringBytesAsSent - 2, 'a') + repeated(R"(\ud83d)", 3'000)},
      {"short", R"(short \"quoted\" title)"},
  };
  for (const Case& c : cases) {
    // The long name appears at two depths, each time with further members after it. Those members
    // decode only if the cut leaves the closing quote and everything behind it in place.
    const std::string json = R"({"id":7,"name":")" + c.name + R"(","marks":["m"],"nodes":[{"id":8,"name":")" + c.name +
                             R"(","app_id":"a"}]})";
    std::string clamped = json;
    json::clampLongStrings(clamped, kMaximumStringBytesAsSent);
    // Two clamped names account for about two of the three shares; the third and the 64 spare
    // bytes in each leave room for the remaining JSON.
    EXPECT_LE(clamped.size(), 3 * (kMaximumStringBytesAsSent + 64)) << c.what;
    const TreeNodeRef whole = decode(json);
    const TreeNodeRef cut = decode(clamped);
    EXPECT_EQ(cut->ID, 7) << c.what;
    // Both sides go through the same title limit while decoding, so they can match even though the
    // clamped text was far shorter.
    EXPECT_EQ(cut->Name, whole->Name) << c.what;
    EXPECT_THAT(cut->Marks, ElementsAre("m")) << c.what;
    ASSERT_EQ(cut->Nodes.size(), 1u) << c.what;
    EXPECT_EQ(cut->Nodes[0]->Name, whole->Nodes[0]->Name) << c.what;
    EXPECT_EQ(cut->Nodes[0]->AppID, std::optional<std::string>("a")) << c.what;
  }
  // Text outside strings is never touched, however long.
  std::string numbers = "[" + repeated("1,", 30'000) + "1]";
  const std::string before = numbers;
  // The text is about 60000 bytes long and holds no quote, so even a limit of 16 must leave it as
  // it was.
  json::clampLongStrings(numbers, 16);
  EXPECT_EQ(numbers, before);
}

// A later value replaces the earlier one outright: the null clears an app id already read, and the
// second list of marks isn't appended to the first.
TEST(TreeDecoding, LaterDuplicateKeysWin) {
  auto node = decode(R"({"name":"first","app_id":"a","pid":1,"name":"second","app_id":null,"pid":2,
                         "marks":["x"],"marks":["y","z"],"rect":{"width":1},"rect":{"width":5}})");
  EXPECT_EQ(node->Name, "second");
  EXPECT_FALSE(node->AppID.has_value());
  EXPECT_EQ(node->PID, 2);
  EXPECT_THAT(node->Marks, ElementsAre("y", "z"));
  EXPECT_EQ(node->Rect.Width, 5);
}

// Keys are matched by exact case: "ID" holds a string, which would be the wrong type for "id", yet
// it is passed over and the real id is still read.
TEST(TreeDecoding, UnknownKeysOfAnyShapeAreIgnored) {
  auto node = decode(R"({"idle_inhibitors":{"user":"none"},"modes":[{"width":1}],"scale":1.5,"ID":"x","id":3,
                         "geometry":null,"representation":"T[foot]"})");
  EXPECT_EQ(node->ID, 3);
}

class TreeTypeErrors : public ::testing::TestWithParam<const char*> {};

TEST_P(TreeTypeErrors, FailTheWholeTree) {
  // Deep inside a real tree, so that one bad node is seen to fail everything.
  std::string json = fakeTreeJson({});
  const std::string bad = GetParam();
  json.replace(json.find(R"("nodes":[])"), 11, R"("nodes":[{"id":99,)" + bad + "}]");
  auto tree = DecodeTree(json);
  EXPECT_FALSE(tree) << bad;
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeTypeErrors,
                         ::testing::Values(R"("pid":12.5)", R"("pid":1e3)", R"("pid":12.0)", R"("pid":"12")",
                                           R"("id":9223372036854775808)", R"("focused":1)", R"("name":5)",
                                           R"("app_id":5)", R"("window":1.5)", R"("marks":"a")", R"("marks":[1])",
                                           R"("focus":[1.5])", R"("nodes":{})", R"("nodes":[5])", R"("rect":[])",
                                           R"("rect":{"width":1.5})", R"("window_properties":{"class":1})",
                                           R"("window_properties":{"transient_for":"x"})", R"("percent":"1")",
                                           R"("border":1)", R"("pid":1,"pid":"x")"));

// The values are the two ends of a signed 64-bit integer, which a detour through double would
// round.
TEST(TreeDecoding, IntegersTakeTheFullSignedRange) {
  auto node = decode(R"({"id":9223372036854775807,"pid":-1,"rect":{"x":-9223372036854775808}})");
  EXPECT_EQ(node->ID, INT64_MAX);
  EXPECT_EQ(node->PID, -1);
  EXPECT_EQ(node->Rect.X, INT64_MIN);
}

TEST(TreeDecoding, MalformedDocumentsFail) {
  // The list covers empty and unclosed input, text or a second document after the value, a root
  // that is neither object nor null, a trailing comma, and a raw control character, which JSON
  // allows in strings only when escaped.
  for (const char* json :
       {"", "{", R"({"id":1} x)", R"({"id":1}{"id":2})", "[]", R"("text")", "{\"id\":1,}", "{\"name\":\"a\x01\"}"}) {
    EXPECT_FALSE(DecodeTree(json)) << json;
  }
  EXPECT_TRUE(DecodeTree(" {\"id\":1} \n")) << "white space around the value is fine";
}

// The result is a real node with default fields, not a null reference, unlike a null entry inside
// a list.
TEST(TreeDecoding, NullDocumentIsAnEmptyNode) {
  auto node = decode("null");
  EXPECT_EQ(node->ID, 0);
  EXPECT_TRUE(node->Nodes.empty());
}

struct TitleRepair {
  // This becomes part of the gtest test name, so it must be unique and use only letters, digits
  // and underscores.
  const char* name;
  std::string json;     // a string literal as it appears in the document (quotes included)
  std::string decoded;  // the Name it must give
};

class TitleRepairs : public ::testing::TestWithParam<TitleRepair> {};

// One window with a broken title must not make the whole tree undecodable.
TEST_P(TitleRepairs, BadTitleBecomesReplacementCharacters) {
  const TitleRepair& c = GetParam();
  // The literal is spliced in as it stands, so raw bad bytes reach the decoder. The second window
  // shows that the repair leaves its neighbour alone.
  auto tree = decode(R"({"nodes":[{"id":1,"name":)" + c.json + R"(},{"id":2,"name":"fine"}]})");
  ASSERT_EQ(tree->Nodes.size(), 2u);
  EXPECT_EQ(tree->Nodes[0]->Name, c.decoded);
  EXPECT_EQ(tree->Nodes[1]->Name, "fine");
}

// EF BF BD is U+FFFD in UTF-8. A bad byte gives one replacement each, so the two bytes of a
// cut-off sequence give two, while a lone surrogate's whole six-character escape gives one. In
// high_then_plain_escape the second escape survives as A. In escaped_backslash_is_not_an_escape
// the first backslash escapes the second, leaving ud800 as ordinary text. Literals are split after
// \xff and \xBD where a hex digit follows, since C++ would otherwise read that letter as part of
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleRepairs,
    ::testing::Values(TitleRepair{"invalid_byte",
                                  "\"a\xff"
                                  "b\"",
                                  "a\xEF\xBF\xBD"
                                  "b"},
                      TitleRepair{"truncated_sequence_one_per_byte", "\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TitleRepair{"overlong", "\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TitleRepair{"lone_high_surrogate", R"("x\ud800y")", "x\xEF\xBF\xBDy"},
                      TitleRepair{"lone_low_surrogate", R"("\udc00")", "\xEF\xBF\xBD"},
                      TitleRepair{"reversed_pair", R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TitleRepair{"high_then_plain_escape", R"("\ud800\u0041")",
                                  "\xEF\xBF\xBD"
                                  "A"},
                      TitleRepair{"valid_pair_kept", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
                      TitleRepair{"escaped_backslash_is_not_an_escape", R"("\\ud800")", "\\ud800"},
                      TitleRepair{"both_faults_together", "\"\xff\\udfff\"", "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeDecoding, RepairDoesNotRescueBrokenStructure) {
  // Here the bad byte stands where a key is expected, and no replacement character can make that
  // valid JSON.
  EXPECT_FALSE(DecodeTree("{\"id\":1,\xff}"));
  // The string and the object are never closed, so mending the surrogate isn't enough.
  EXPECT_FALSE(DecodeTree(R"({"name":"\ud800)"));
}

}  // namespace
}  // namespace quorvex

namespace quorvex {
namespace {

TEST(TreeDecoding, HugeTreeDecodesAndIsRepairedToo) {
  // Above the size at which a document gets a parser of its own.
  const std::string longTitle(5 << 20, 't');
  auto tree = DecodeTree(R"({"nodes":[{"id":1,"name":")" + longTitle + "\xff" + R"("},{"id":2,"name":"fine)" +
                         "\xff" + R"("}]})");
  // The result is dereferenced below, so a failure has to end the test here.
  ASSERT_TRUE(tree) << tree.error().message();
  ASSERT_EQ((*tree)->Nodes.size(), 2u);
  // The title is kept only up to the limit; the bad byte after the title was repaired all the same.
  EXPECT_EQ((*tree)->Nodes[0]->Name, longTitle.substr(0, kMaximumTitleBytes));
  EXPECT_EQ((*tree)->Nodes[1]->Name, "fine\xEF\xBF\xBD");
  // The thread's shared parser still works for the next, ordinary document.
  auto small = DecodeTree(R"({"id":3})");
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)->ID, 3);
}

}  // namespace
}  // namespace quorvex
