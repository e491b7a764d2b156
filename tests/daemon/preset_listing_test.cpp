// SPDX-License-Identifier: MIT
#include "daemon/preset_listing.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "engine/registry.hpp"
#include "support/engine_state.hpp"

namespace quorvex {
namespace {

// Checks that the preset listing names each registered preset on a line of its own, in unsigned
// byte order and with a line break at the end. The test adds names that stress this order to the
// built-in ones, then splits the listing back into lines and compares it with the registry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(PresetListing, EveryRegisteredNameInByteOrder) {
  registerBuiltinPresets();
  EngineStateRestorer restorer;
  for (const char* custom : {"\u00E9t\u00E9", "zeta", "Zeta", "_x", "aurora_sound2"}) {
    presetRegistry.insert_or_assign(custom, frameAnimationArt({"*"}, false));
  }
  const std::string listing = presetListing();
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing.back(), '\n');

  const std::vector<std::string> names = lines(listing);
  EXPECT_EQ(names.size(), presetRegistry.size());
  // Plain char may be signed: the first UTF-8 byte of é, 0xC3, would then count as negative and
  // sort before Z.
  EXPECT_TRUE(std::ranges::is_sorted(names, [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  }));
  // Z is 0x5A, ahead of the underscore at 0x5F and small letters from 0x61.
  EXPECT_EQ(names.front(), "Zeta");
  EXPECT_EQ(names.back(), "\u00E9t\u00E9");  // bytes from 0x80 sort after ASCII
  for (const std::string_view expected : {"_x", "aurora", "zeta", "aurora_sound2"}) {
    EXPECT_NE(std::ranges::find(names, expected), names.end()) << expected;
  }
}

}  // namespace
}  // namespace quorvex
