// SPDX-License-Identifier: MIT
#include "daemon/options.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Runs parseOptions on argument lists and compares the outcome, the values and the exact wording
// of complaints; two further tests cover the usage text and the default config path. parse()
// supplies the defaults built here. They are recognisable, non-empty texts, so an option that was
// left alone can be told from one that was set to an empty value.
EntryOptions environmentDefaults() {
  EntryOptions defaults;
  defaults.preset = "from-environment";
  defaults.config = "/default/config.toml";
  defaults.socket = "/run/sway.sock";
  return defaults;
}

// The program's own name is not part of the list: the first element is already an option or a
// word.
ParsedOptions parse(std::vector<std::string_view> arguments) { return parseOptions(arguments, environmentDefaults()); }

TEST(ParseOptions, NoArgumentsKeepTheDefaults) {
  const ParsedOptions parsed = parse({});
  ASSERT_EQ(parsed.outcome, OptionsOutcome::parsed);
  EXPECT_FALSE(parsed.values.replace);
  EXPECT_EQ(parsed.values.preset, "from-environment");
  EXPECT_EQ(parsed.values.fps, 0);
  EXPECT_EQ(parsed.values.config, "/default/config.toml");
  EXPECT_FALSE(parsed.values.initConfig);
  EXPECT_FALSE(parsed.values.listPresets);
  EXPECT_FALSE(parsed.values.preview);
  EXPECT_EQ(parsed.values.socket, "/run/sway.sock");
  EXPECT_FALSE(parsed.values.version);
}

// One dash and two mean the same, and the value may be 1, 0 or a spelling of true or false in
// varied case. A later setting overrides an earlier one, so "--replace --replace=False" ends as
// false. A closing "--" with nothing after it is accepted.
TEST(ParseOptions, BooleansTakeAValueOnlyAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool replace;
    double fps;
  };
  const Case cases[] = {
      {{"--replace"}, true, 0},
      {{"-replace"}, true, 0},
      {{"--replace=false"}, false, 0},
      {{"-replace=F"}, false, 0},
      {{"--replace=TRUE"}, true, 0},
      {{"--replace=1"}, true, 0},
      {{"--replace=0"}, false, 0},
      {{"--replace", "--replace=False"}, false, 0},
      {{"--replace", "--"}, true, 0},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse(c.arguments);
    ASSERT_EQ(parsed.outcome, OptionsOutcome::parsed) << parsed.complaint;
    // Names the case by its first argument, so an entry in the table must have at least one.
    EXPECT_EQ(parsed.values.replace, c.replace) << c.arguments.front();
    EXPECT_EQ(parsed.values.fps, c.fps);
  }
}

TEST(ParseOptions, ValuedOptions) {
  // The split is at the first equals sign, so "-socket=/a=b" yields "/a=b". A value may also
  // follow as the next argument.
  auto parsed = parse({"-fps", "30", "--preset=aurora", "--config", "/x.toml", "-socket=/a=b"});
  ASSERT_EQ(parsed.outcome, OptionsOutcome::parsed) << parsed.complaint;
  EXPECT_EQ(parsed.values.fps, 30);
  EXPECT_EQ(parsed.values.preset, "aurora");
  EXPECT_EQ(parsed.values.config, "/x.toml");
  EXPECT_EQ(parsed.values.socket, "/a=b");

  // A value may start with a dash; the last repetition wins; an explicit empty value counts.
  parsed = parse({"--fps", "-5", "--preset", "--list-presets", "--fps=0x1p4", "--socket="});
  ASSERT_EQ(parsed.outcome, OptionsOutcome::parsed) << parsed.complaint;
  EXPECT_EQ(parsed.values.fps, 16);
  EXPECT_EQ(parsed.values.preset, "--list-presets");
  EXPECT_FALSE(parsed.values.listPresets);
  EXPECT_EQ(parsed.values.socket, "");

  parsed = parse({"--preset="});
  EXPECT_EQ(parsed.values.preset, "");
}

// The daemon takes no positional arguments, so a word is an error before, between or after
// options. A lone dash and an empty argument count as words, and after "--" so does something that
// looks like an option. The word is quoted in the complaint with control characters escaped.
TEST(ParseOptions, AWordIsRefusedWhereverItStands) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view complaint;
  };
  const Case cases[] = {
      {{"aurora", "--replace"}, "unexpected argument: \"aurora\""},
      {{"-", "--replace"}, "unexpected argument: \"-\""},
      {{"--", "--replace"}, "unexpected argument: \"--replace\""},
      {{"", "--replace"}, "unexpected argument: \"\""},
      // "false" is not the flag's value (booleans take one only after "="): a word.
      {{"--replace", "false", "--fps", "30"}, "unexpected argument: \"false\""},
      {{"--list-presets", "extra\x1b[2J"}, "unexpected argument: \"extra\\x1b[2J\""},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse(c.arguments);
    EXPECT_EQ(parsed.outcome, OptionsOutcome::invalid) << c.complaint;
    EXPECT_EQ(parsed.complaint, c.complaint);
  }
}

TEST(ParseOptions, Help) {
  // Spelling out the type of the first element lets the compiler deduce it for the bare brace
  // lists that follow. The last list shows that help ends the parsing: the unknown option behind
  // it is not reported, and a value given to --help is ignored.
  for (const std::vector<std::string_view>& arguments : {std::vector<std::string_view>{"-h"},
                                                         {"-help"},
                                                         {"--help"},
                                                         {"--h"},
                                                         {"--help=yes"},
                                                         {"--replace", "--help", "--bogus"}}) {
    EXPECT_EQ(parse(arguments).outcome, OptionsOutcome::helpRequested) << arguments.front();
  }
}

// The first fault decides, so "--bogus" before "--help" is a complaint and not a request for help.
// Names must match in full and in case: "--rep" and "--Replace" are unknown. Complaints repeat the
// option with the dashes the user typed but without its value, while three dashes or an empty name
// are faults of syntax.
TEST(ParseOptions, Complaints) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view complaint;
  };
  const Case cases[] = {
      {{"--bogus"}, "option provided but not defined: --bogus"},
      {{"-x=1"}, "option provided but not defined: -x"},
      {{"--Replace"}, "option provided but not defined: --Replace"},
      {{"--rep"}, "option provided but not defined: --rep"},
      {{"---x"}, "bad option syntax: ---x"},
      {{"-=x"}, "bad option syntax: -=x"},
      {{"--=x"}, "bad option syntax: --=x"},
      {{"--replace=maybe"}, "invalid boolean value \"maybe\" for --replace: parse error"},
      {{"-preview="}, "invalid boolean value \"\" for -preview: parse error"},
      {{"--fps"}, "option needs an argument: --fps"},
      {{"--replace", "-config"}, "option needs an argument: -config"},
      {{"--fps", "abc"}, "invalid value \"abc\" for option --fps: parse error"},
      {{"--fps= 30"}, "invalid value \" 30\" for option --fps: parse error"},
      {{"-fps=1e999"}, "invalid value \"1e999\" for option -fps: value out of range"},
      {{"--fps", "\n"}, "invalid value \"\\n\" for option --fps: parse error"},
      {{"--bogus", "--help"}, "option provided but not defined: --bogus"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse(c.arguments);
    // Shows the first argument and not the complaint, since several cases use the same option.
    EXPECT_EQ(parsed.outcome, OptionsOutcome::invalid) << c.arguments.front();
    EXPECT_EQ(parsed.complaint, c.complaint);
  }
}

// The frame rate of 0 and the empty socket get no default note. The preset line has two: the first
// is part of its fixed description, the second is the value passed in, with its inner quotes
// escaped. Help text is indented by four spaces and a tab.
TEST(OptionUsage, SortedByNameWithNonZeroDefaultsQuoted) {
  EntryOptions defaults;
  defaults.config = "/home/u/.config/quorvex/config.toml";
  defaults.preset = "say \"hi\"";
  EXPECT_EQ(optionUsage(defaults),
            "Usage of quorvex:\n"
            "  --check-config\n"
            "    \tcheck the config (and --fps) and exit: 0 when usable, 2 on errors\n"
            "  --config string\n"
            "    \tTOML config path (default \"/home/u/.config/quorvex/config.toml\")\n"
            "  --fps float\n"
            "    \tanimation frames per second\n"
            "  --init-config\n"
            "    \twrite an example config if it does not exist\n"
            "  --list-presets\n"
            "    \tlist animation presets\n"
            "  --preset string\n"
            "    \tanimation preset (default: configured rotation) (default \"say \\\"hi\\\"\")\n"
            "  --preview\n"
            "    \tpreview all animations in the terminal\n"
            "  --replace\n"
            "    \treplace an existing tab title daemon\n"
            "  --socket string\n"
            "    \tsway IPC socket\n"
            "  --version\n"
            "    \tprint the version and exit\n");
}

// A non-empty XDG value wins, even a relative one, and then the home directory may be empty. The
// path is normalised: "/x//y/../" shrinks to "/x", and a trailing slash on the home directory is
// not doubled. With both empty the result is empty instead of a path under the root.
TEST(DefaultConfigPath, FromXdgConfigHomeElseHome) {
  struct Case {
    std::string_view xdg, home, path;
  };
  const Case cases[] = {
      {"/x", "/home/u", "/x/quorvex/config.toml"},
      {"", "/home/u", "/home/u/.config/quorvex/config.toml"},
      {"", "/home/u/", "/home/u/.config/quorvex/config.toml"},
      {"/x//y/../", "", "/x/quorvex/config.toml"},
      {"relative/.", "/home/u", "relative/quorvex/config.toml"},
      {"", "/", "/.config/quorvex/config.toml"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultConfigPath(c.xdg, c.home), c.path) << c.xdg << " " << c.home;
}

}  // namespace
}  // namespace quorvex
