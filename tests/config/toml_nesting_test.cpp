// SPDX-License-Identifier: MIT
#include "config/toml_nesting.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "config/config_file.hpp"

namespace quorvex {
namespace {

// Pieces appended in order. GCC 12 at -O3 reports a false -Wrestrict overlap for "literal" + string.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

std::string repeat(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Each construct at exactly the limit passes and one level more is caught, whatever makes up the
// levels: header parts, dotted key parts, arrays, inline tables, or all of them together.
TEST(TomlNesting, EveryKindOfLevelCountsUpToTheLimit) {
  struct Case {
    std::string name;
    std::string (*document)(int levels);
  };
  const Case cases[] = {
      {"dotted key",
       [](int n) {
         return joined({"a", repeat(".a", n - 1), " = 1\n"});
       }},
      {"table header",
       [](int n) {
         return joined({"[a", repeat(".a", n - 2), "]\nk = 1\n"});
       }},
      {"array of tables",
       [](int n) {
         return joined({"[[a", repeat(".a", n - 3), "]]\nk = 1\n"});
       }},
      {"arrays",
       [](int n) {
         return joined({"k = ", repeat("[", n - 1), "1", repeat("]", n - 1), "\n"});
       }},
      {"inline tables",
       [](int n) {
         return joined({"k = ", repeat("{a = ", n - 1), "1", repeat("}", n - 1), "\n"});
       }},
      {"mixed",
       [](int n) {
         // [t.u] is 2, v.w adds 2, then arrays and inline tables one level each.
         const int rest = n - 4;
         return joined({"[t.u]\nv.w = [", repeat("{x = [", rest / 2 - 1), "1", repeat("]}", rest / 2 - 1), "]\n"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(tomlNestsDeeperThan(c.document(64), 64)) << c.document(64);
    EXPECT_TRUE(tomlNestsDeeperThan(c.document(66), 64)) << c.document(66);
  }
}

TEST(TomlNesting, TextThatOnlyLooksNestedDoesNotCount) {
  const std::string brackets = repeat("[{", 100);
  const std::string documents[] = {
      joined({"k = \"", brackets, "\"\n"}),
      joined({"k = '", brackets, "'\n"}),
      joined({"k = \"\"\"\n", brackets, "\n\\\"\"\" still inside\n\"\"\"\n"}),
      joined({"k = '''", brackets, "'''\n"}),
      joined({"# ", brackets, "\nk = 1\n"}),
      joined({"\"", repeat("a.", 100), "\" = 1\n"}),             // one quoted key, however many dots it holds
      joined({"k = [", repeat("1.5, ", 200), "2.5]\n"}),         // dots in numbers are no keys
      joined({"k = [\n", repeat("  [1, 2],\n", 500), "]\n"}),    // many siblings, each shallow
      joined({"[a]\nb = 1\n[", repeat("c.", 10), "d]\n[e]\n"}),  // each header starts afresh
  };
  for (const std::string& document : documents) EXPECT_FALSE(tomlNestsDeeperThan(document, 64)) << document;
}

TEST(TomlNesting, TheExampleConfigurationIsShallow) {
  EXPECT_FALSE(tomlNestsDeeperThan(exampleConfigText(), 4));
  // animation 1, pulse 2, frames 3, each frame 4.
  EXPECT_FALSE(tomlNestsDeeperThan("[animation.pulse]\nframes = [\"a\", \"b\"]\nfill = true\n", 4));
  EXPECT_TRUE(tomlNestsDeeperThan("[animation.pulse]\nframes = [\"a\", \"b\"]\nfill = true\n", 3));
}

TEST(TomlNesting, UnterminatedInputEndsTheScan) {
  for (const std::string& broken : {std::string("k = \"open"), std::string("k = '''open"), std::string("[a.b"),
                                    std::string("k = {a = [1,"), std::string("\\"), std::string("k = \"\\")}) {
    EXPECT_FALSE(tomlNestsDeeperThan(broken, 64)) << broken;
  }
  EXPECT_TRUE(tomlNestsDeeperThan(joined({"k = ", std::string(1 << 20, '[')}), 64));
}

}  // namespace
}  // namespace quorvex
