// SPDX-License-Identifier: MIT
#include "config/paths.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Pins down path handling that works on the text alone, without looking at the file system: a ".."
// at the root is dropped, while one that leads out of a relative path is kept.
TEST(CleanPath, IsLexical) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"///", "/"},
      {"a//b/../c", "a/c"},
      {"/a/./b/", "/a/b"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/b/../../..", ".."},
      {"./a/", "a"},
      {"/home/u/.config/", "/home/u/.config"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(cleanPath(input), expected) << '"' << input << '"';
}

TEST(JoinPath, SkipsEmptyPartsAndCleans) {
  EXPECT_EQ(joinPath({"/x/", "quorvex", "config.toml"}), "/x/quorvex/config.toml");
  EXPECT_EQ(joinPath({"rel/../x", "", "y"}), "x/y");
  // With nothing to join the result stays empty, unlike cleanPath, which turns "" into ".".
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"a", "../..", "b"}), "../b");
}

TEST(ParentDirectory, OfFilesAndRoots) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a/b", "a"}, {"a", "."}, {"/a", "/"}, {"/", "/"}, {"a/b/", "a/b"}, {"a//b", "a"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(parentDirectory(input), expected) << input;
}

}  // namespace
}  // namespace quorvex
