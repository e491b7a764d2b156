// SPDX-License-Identifier: MIT
// Sway reports only its main configuration file; the font that decides the Pango mode may sit in
// any file it includes. Real files in a scratch directory stand in for the user's configuration.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/temp_directory.hpp"
#include "titles/pango_markup.hpp"

namespace quorvex {
namespace {

class scopedEnvironment {
 public:
  scopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~scopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SwayConfigIncludes : public ::testing::Test {
 protected:
  SwayConfigIncludes() { std::filesystem::create_directories(dir.path() + "/conf.d"); }
  std::string write(const std::string& name, const std::string& text) { return dir.write(name, text); }
  std::string path(const std::string& name) const { return dir.file(name); }

  testing::TempDirectory dir;
};

TEST_F(SwayConfigIncludes, TheLastFontWinsAcrossIncludedFilesInOrder) {
  write("pango.conf", "font pango:monospace 10\n");
  write("plain.conf", "font monospace 10\n");
  const std::string pango = path("pango.conf"), plain = path("plain.conf");
  const std::pair<std::string, bool> cases[] = {
      {"include " + pango + "\n", true},
      {"font pango:x 9\ninclude " + plain + "\n", false},
      {"include " + plain + "\nfont pango:x 9\n", true},
      {"include " + pango + "\ninclude " + plain + "\n", false},
      {"include \"" + pango + "\"\n", true},
      {"include " + pango + " " + plain + "\n", false},  // two arguments: Sway refuses the line
      {"bar {\n  include " + pango + "\n}\n", false},
      {"include " + path("missing.conf") + "\n", false},
  };
  for (const auto& [config, markup] : cases) EXPECT_EQ(swayConfigUsesPangoMarkup(config), markup) << config;
}

TEST_F(SwayConfigIncludes, PathsExpandAsSwayExpandsThem) {
  write("conf.d/10-pango.conf", "font pango:monospace 10\n");
  write("conf.d/20-plain.conf", "font monospace 10\n");
  write("home.conf", "font pango:home 10\n");
  const scopedEnvironment home("HOME", dir.path());
  const scopedEnvironment extra("QUORVEX_TEST_FONTS", dir.path() + "/conf.d");
  const std::pair<std::string, bool> cases[] = {
      // Globs expand in sorted order, so the plain font of 20- comes last.
      {"include " + dir.path() + "/conf.d/*\n", false},
      {"include " + dir.path() + "/conf.d/1*.conf\n", true},
      {"include ~/home.conf\n", true},
      {"include $HOME/home.conf\n", true},
      {"include ${QUORVEX_TEST_FONTS}/10-*\n", true},
      {"set $fonts " + dir.path() + "/conf.d\ninclude $fonts/10-pango.conf\n", true},
      {"set $fonts \"" + dir.path() + "/conf.d\"\ninclude $fonts/20-plain.conf\nfont pango:x 1\n", true},
  };
  for (const auto& [config, markup] : cases) EXPECT_EQ(swayConfigUsesPangoMarkup(config), markup) << config;
}

TEST_F(SwayConfigIncludes, VariablesCarryAcrossFilesAndRelativePathsFollowTheIncludingFile) {
  write("conf.d/vars.conf", "set $font pango:Noto Sans 11\ninclude nested.conf\n");
  write("conf.d/nested.conf", "set $nested yes\n");
  const std::string mainPath = write("config", "include conf.d/vars.conf\nfont $font\n");
  EXPECT_TRUE(swayConfigUsesPangoMarkup("include conf.d/vars.conf\nfont $font\n", mainPath));
  // Without knowing where the main file lives, a relative include cannot be resolved.
  EXPECT_FALSE(swayConfigUsesPangoMarkup("include conf.d/vars.conf\nfont $font\n"));

  write("conf.d/font.conf", "font pango:relative 10\n");
  write("conf.d/chain.conf", "include font.conf\n");  // relative to conf.d, not to the main file
  EXPECT_TRUE(swayConfigUsesPangoMarkup("include " + path("conf.d/chain.conf") + "\n"));
}

TEST_F(SwayConfigIncludes, CyclesUnreadableFilesAndCommandsAreHarmless) {
  write("a.conf", "include " + path("b.conf") + "\nfont pango:a 1\n");
  write("b.conf", "include " + path("a.conf") + "\n");
  EXPECT_TRUE(swayConfigUsesPangoMarkup("include " + path("a.conf") + "\n"));

  // A FIFO nobody writes to and a directory: skipped, and nothing waits.
  ASSERT_EQ(::mkfifo(path("fifo.conf").c_str(), 0600), 0);
  EXPECT_TRUE(
      swayConfigUsesPangoMarkup("font pango:x 1\ninclude " + path("fifo.conf") + "\ninclude " + path("conf.d") + "\n"));

  // Command substitution would run a program while merely reading the configuration.
  const std::string ran = path("ran");
  EXPECT_FALSE(swayConfigUsesPangoMarkup("include $(touch " + ran + ")\ninclude `touch " + ran + "`\n"));
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(SwayConfigIncludes, TheMainFileIsFoundInSwaysSearchOrderWhenItHoldsWhatSwayReported) {
  const scopedEnvironment home("HOME", dir.path());
  const scopedEnvironment configHome("XDG_CONFIG_HOME", dir.path() + "/xdg");
  std::filesystem::create_directories(dir.path() + "/xdg/sway");
  const std::string text = "include conf.d/x.conf\n";
  const std::string xdgConfig = write("xdg/sway/config", text);
  EXPECT_EQ(locateSwayMainConfig(text), xdgConfig);
  EXPECT_EQ(locateSwayMainConfig("something else\n"), "") << "Sway was started with another file";

  // ~/.sway/config comes first in Sway's order.
  std::filesystem::create_directories(dir.path() + "/.sway");
  write(".sway/config", "font monospace 1\n");
  EXPECT_EQ(locateSwayMainConfig(text), "");
  EXPECT_EQ(locateSwayMainConfig("font monospace 1\n"), path(".sway/config"));
}

}  // namespace
}  // namespace quorvex
