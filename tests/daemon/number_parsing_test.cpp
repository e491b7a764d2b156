// SPDX-License-Identifier: MIT
#include "daemon/number_parsing.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Pins down which number texts the parser takes, which it refuses and with which of two messages.
// Accepted values are compared exactly, so rounding must be right to the last bit. Hexadecimal
// forms scale by powers of two: "0X1.8P1" is 1.5 * 2 = 3, and "0x1_0p0" is 16 because the
// underscore just separates digits. A value too small to represent, such as 1e-400, becomes 0 and
// is no error.
TEST(ParseFloat64, AcceptedForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<std::string_view, double> cases[] = {
      {"30", 30},         {"+30", 30},       {"-5", -5},    {"1.5", 1.5},           {".5", 0.5},
      {"5.", 5},          {"1e2", 100},      {"1E+2", 100}, {"25e-1", 2.5},         {"1_000", 1000},
      {"1_0.2_5", 10.25}, {"1e1_0", 1e10},   {"0x1p4", 16}, {"0X1.8P1", 3},         {"-0x_1p-1", -0.5},
      {"0x1_0p0", 16},    {"0xA.8p0", 10.5}, {"inf", inf},  {"+Inf", inf},          {"-INFINITY", -inf},
      {"infinity", inf},  {"1e-400", 0},     {"007", 7},    {"4.9e-324", 4.9e-324},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parseFloat64(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, expected) << text;
  }
  // Checked apart from the table because a NaN does not compare equal to itself.
  for (const std::string_view text : {"nan", "NaN", "nAn"}) {
    const auto parsed = parseFloat64(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_TRUE(std::isnan(*parsed)) << text;
  }
}

// An underscore must stand between two digits, a hexadecimal number needs its p exponent, and nan
// takes no sign although inf does. Surrounding white space is not trimmed.
TEST(ParseFloat64, Rejected) {
  for (const std::string_view text :
       {"",     " 30",   "30 ",       "\t1",   "abc",     "30fps", "1_",    "_1",  "1__0",    "1_.5", "1._5",
        "1e_5", "0x1",   "0x",        "0x1.8", "0x1.8e1", "1e",    "1e+",   "e5",  ".",       "-",    "+nan",
        "-nan", "infin", "infinityy", "1.2.3", "--1",     "1e5.0", "0b101", "1,5", "\xd9\xa3"}) {
    const auto parsed = parseFloat64(text);
    ASSERT_FALSE(parsed) << '"' << text << "\" gave " << *parsed;
    EXPECT_EQ(parsed.error().message(), "parse error") << text;
  }
}

// Well-formed but too large gets its own message, apart from "parse error". The last text in the
// list is just above the largest double and must not be rounded down to it; the largest itself,
// checked below, still parses.
TEST(ParseFloat64, OverflowIsAnError) {
  for (const std::string_view text : {"1e309", "-1e309", "0x1p1024", "1.7976931348623159e308"}) {
    const auto parsed = parseFloat64(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), "value out of range") << text;
  }
  const auto largest = parseFloat64("1.7976931348623157e308");
  ASSERT_TRUE(largest);
  EXPECT_EQ(*largest, std::numeric_limits<double>::max());
}

}  // namespace
}  // namespace quorvex
