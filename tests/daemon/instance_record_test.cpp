// SPDX-License-Identifier: MIT
#include "daemon/instance_record.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "daemon/process_identity.hpp"

namespace quorvex {
namespace {

// Checks the text form of the lock record and the process facts behind it. Records are encoded to
// one line of JSON and decoded again, with strict rules on what counts as a valid pid. The process
// tests cover the start time parsed from a stat line, the comparison of executable names and the
// base name of a path, which supply or verify fields of that record. Most tests run tables of
// inputs and print the failing input, so a new case usually needs just one more row.
TEST(QuoteJsonString, EscapesWhatJsonRequiresAndKeepsTheRest) {
  const struct {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"quorvex", R"("quorvex")"},
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
      {std::string_view("nul\0bell\a", 9), R"("nul\u0000bell\u0007")"},
      {"del\x7f", R"("del\u007f")"},
      {"wide \u2028 sep", R"("wide \u2028 sep")"},
      {"ünïcödé ✦", "\"ünïcödé ✦\""},
      {"bad\xff\xfe", "\"bad\uFFFD\uFFFD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteJsonString(c.text), c.quoted) << c.text;
}

TEST(InstanceRecord, EncodesCompactlyInFixedKeyOrder) {
  InstanceRecord record;
  record.Version = 1;
  record.PID = 4242;
  // This is the largest 64-bit unsigned value. Passing through a signed integer or a double would
  // change it.
  record.StartTime = 18446744073709551615ULL;
  record.Executable = "quo\"rvex";
  record.ExecutableIdentity = ExecutableId{2049, 77};
  EXPECT_EQ(encodeInstanceRecord(record),
            "{\"version\":1,\"pid\":4242,\"start_time\":18446744073709551615,\"executable\":\"quo\\\"rvex\","
            "\"executable_identity\":{\"device\":2049,\"inode\":77}}\n");

  InstanceRecord legacy;
  legacy.PID = 9;
  // Version 0 and a missing identity are left out of the text, while the start time and the
  // executable are written even when zero or empty.
  EXPECT_EQ(encodeInstanceRecord(legacy), "{\"pid\":9,\"start_time\":0,\"executable\":\"\"}\n");
}

TEST(InstanceRecord, DecodesWhatItEncodes) {
  InstanceRecord record;
  record.Version = 1;
  record.PID = 31337;
  record.StartTime = 123456789;
  // A backslash, a newline and a control character must all survive being escaped and read back.
  record.Executable = "odd \\ name\n\x01";
  record.ExecutableIdentity = ExecutableId{1, 2};
  auto decoded = decodeInstanceRecord(encodeInstanceRecord(record));
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(*decoded, record);
}

TEST(InstanceRecord, DecodeAcceptsJsonOrABarePidAndRejectsTheRest) {
  // Two messages keep a blank file apart from a damaged one. Blank includes Unicode spaces: U+2003
  // alone still counts as no metadata.
  const std::string noMetadata = "instance lock has no PID metadata";
  const std::string invalid = "instance lock contains invalid PID metadata";
  // Zero can mark the rejected rows because it is never a valid pid itself. The bare form allows
  // one leading plus, so "+4711" passes and "+-3" fails. The twenty nines exceed the 64-bit range
  // and are refused, not wrapped or clamped.
  const struct {
    std::string_view text;
    std::int64_t pid;  // 0: expect `error`
    std::string_view error;
    std::uint64_t startTime = 0;
  } cases[] = {
      {R"({"pid":12,"start_time":5,"executable":"quorvex"})", 12, "", 5},
      {" \n\t{\"pid\":12}\u00a0\r\n", 12, ""},
      {R"({"pid":12,"colour":"blue","nested":{"x":[1,2]}})", 12, ""},      // unknown keys ignored
      {R"({"pid":1,"pid":77,"start_time":3,"start_time":4})", 77, "", 4},  // the later key wins
      {R"({"pid":12,"executable":null,"start_time":null})", 12, ""},
      {"4711", 4711, ""},
      {"+4711\n", 4711, ""},
      {"", 0, noMetadata},
      {" \t\r\n\u2003", 0, noMetadata},
      {"0", 0, invalid},
      {"-3", 0, invalid},
      {"+-3", 0, invalid},
      {"12abc", 0, invalid},
      {"1_000", 0, invalid},
      {R"({"pid":0,"start_time":5})", 0, invalid},
      {R"({"pid":-4})", 0, invalid},
      {R"({"pid":12.5})", 0, invalid},  // not an integer
      {R"({"pid":"12"})", 0, invalid},
      {R"({"pid":12,"start_time":-1})", 0, invalid},  // start time is unsigned
      {R"({"pid":12,"executable":7})", 0, invalid},
      {R"({"pid":12,"executable_identity":{"device":"x"}})", 0, invalid},
      {R"({"pid":12} {"pid":13})", 0, invalid},  // trailing data
      {R"({"pid":12)", 0, invalid},              // cut short while being rewritten
      {R"([12])", 0, invalid},
      {"99999999999999999999", 0, invalid},
  };
  for (const auto& c : cases) {
    auto record = decodeInstanceRecord(c.text);
    if (c.pid == 0) {
      ASSERT_FALSE(record) << c.text;
      EXPECT_EQ(record.error().message(), c.error) << c.text;
    } else {
      ASSERT_TRUE(record) << c.text << ": " << record.error().message();
      EXPECT_EQ(record->PID, c.pid) << c.text;
      EXPECT_EQ(record->StartTime, c.startTime) << c.text;
    }
  }
}

TEST(InstanceRecord, IdentityIsOptionalAndNullClearsIt) {
  auto with = decodeInstanceRecord(R"({"version":1,"pid":5,"executable_identity":{"device":3,"inode":4}})");
  ASSERT_TRUE(with);
  ASSERT_TRUE(with->ExecutableIdentity);
  EXPECT_EQ(*with->ExecutableIdentity, (ExecutableId{3, 4}));
  EXPECT_EQ(with->Version, 1);

  // Keys are applied in order, so the later null removes the identity that the earlier key had
  // set.
  auto cleared = decodeInstanceRecord(R"({"pid":5,"executable_identity":{"device":3},"executable_identity":null})");
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->ExecutableIdentity);

  auto legacy = decodeInstanceRecord("5");
  ASSERT_TRUE(legacy);
  // A bare pid leaves the other fields at their defaults, and version 0 marks it as a record
  // without identity.
  EXPECT_EQ(legacy->Version, 0);
  EXPECT_FALSE(legacy->ExecutableIdentity);
  EXPECT_TRUE(legacy->Executable.empty());
}

TEST(ProcessStartTime, ParsesFieldTwentyTwoPastAnyCommandName) {
  // The command name may contain ")" and blanks; only the last ")" ends it.
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654321 20 21\n";
  // The tail begins at field 3, the state. Counting "S" as the first, 987654321 is the twentieth
  // value after the command name, which makes it field 22.
  auto plain = parseProcessStartTime("42 (quorvex)" + tail);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(*plain, 987654321u);
  // The name here is "a) b (c)) d". Cutting at the first closing bracket would shift the fields
  // and pick another number.
  auto tricky = parseProcessStartTime("42 (a) b (c)) d)" + tail);
  ASSERT_TRUE(tricky) << tricky.error().message();
  EXPECT_EQ(*tricky, 987654321u);

  // The rows fail at successive steps: no brackets, nothing after the name, too few fields, then a
  // value that is negative or above the unsigned 64-bit limit.
  const struct {
    std::string text;
    std::string_view error;
  } failures[] = {
      {"42 quorvex S 1", "invalid process stat"},
      {"42 (quorvex)", "invalid process stat"},
      {"42 (quorvex) S 1 2 3", "process stat is missing start time"},
      {"42 (q) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5",
       "parse process start time: parsing \"-5\": invalid syntax"},
      {"42 (q) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 99999999999999999999",
       "parse process start time: parsing \"99999999999999999999\": value out of range"},
  };
  for (const auto& f : failures) {
    auto result = parseProcessStartTime(f.text);
    ASSERT_FALSE(result) << f.text;
    EXPECT_EQ(result.error().message(), f.error);
  }
}

TEST(ProcessStartTime, ReadsTheRealStatOfThisProcess) {
  auto mine = processStartTime(getpid());
  ASSERT_TRUE(mine) << mine.error().message();
  EXPECT_GT(*mine, 0u);
  auto gone = processStartTime(999999999);
  ASSERT_FALSE(gone);
  // A process that is gone has its own error kind, so callers can tell it from a stat line that
  // could not be parsed.
  EXPECT_TRUE(gone.error().is(ErrorKind::notFound));
}

TEST(ProcessExecutableMatches, ComparesBaseNamesAndDeletedLinksOnlyWhenAllowed) {
  // Linux adds " (deleted)" to the link of a removed executable. The suffix is dropped only when
  // allowed; otherwise it stays part of the name, so a recorded "quorvex (deleted)" matches
  // literally. The recorded side is reduced to its base name too, which is why /opt/quorvex
  // matches.
  const struct {
    std::string_view link, executable;
    bool allowDeleted, matches;
  } cases[] = {
      {"/usr/bin/quorvex", "quorvex", false, true},
      {"/usr/bin/quorvex", "/opt/quorvex", false, true},
      {"/usr/bin/quorvex", "sleep", false, false},
      {"/usr/bin/quorvex (deleted)", "quorvex", false, false},
      {"/usr/bin/quorvex (deleted)", "quorvex", true, true},
      {"/usr/bin/quorvex (deleted)", "quorvex (deleted)", false, true},
      {"/usr/bin/other (deleted)", "quorvex", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(processExecutableMatches(c.link, c.executable, c.allowDeleted), c.matches)
        << c.link << " vs " << c.executable;
  }
}

TEST(PathBaseName, TakesTheLastElement) {
  // Trailing slashes are dropped before the last element is taken. A path of slashes alone gives
  // "/" and an empty one gives ".", so the result is never empty.
  EXPECT_EQ(pathBaseName("///"), "/");
  EXPECT_EQ(pathBaseName("/usr/bin/quorvex"), "quorvex");
  EXPECT_EQ(pathBaseName("dir/"), "dir");
  EXPECT_EQ(pathBaseName(""), ".");
}

}  // namespace
}  // namespace quorvex
