// SPDX-License-Identifier: MIT
// The preview in a real terminal: tmux runs `quorvex --preview`, the test types keys with
// send-keys and reads the screen with capture-pane.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "catalog/builtin_presets.hpp"
#include "engine/registry.hpp"
#include "preview/preset_names.hpp"
#include "support/sway_rig.hpp"
#include "text/terminal_columns.hpp"
#include "tmux_session.hpp"

namespace quorvex::testing {
namespace {

using ::testing::HasSubstr;

constexpr int kWidth = 120;
constexpr int kHeight = 40;
constexpr int kVisibleLines = kHeight - 1;
constexpr std::string_view kFooterHelp = "↑/↓ scroll  PgUp/PgDn page  Home/End jump  q quit  ";

// Custom animations make the list long enough to scroll whatever the catalog holds. The filled
// one draws no blanks, so its row shows the whole art width (a terminal does not keep trailing
// blanks apart from cleared cells); its name sorts last, so End shows it.
constexpr std::string_view kFilledAnimation = "zz_fill";
constexpr int kExtraAnimations = 24;

std::string extraAnimationName(int i) { return "zz_extra_" + std::to_string(100 + i); }

// A frame full of what a terminal would obey rather than show: clear the screen, jump home, a
// tab. Its name sorts among the last, so End shows it.
constexpr std::string_view kHostileAnimation = "zz_extra_999_hostile";
constexpr std::string_view kHostileFrame = "a\x1b[2J\x1b[1;1Hb\tc";
constexpr std::string_view kHostileFrameToml = R"("a\u001b[2J\u001b[1;1Hb\tc")";
constexpr std::string_view kHostileFrameShown = "a[2J[1;1Hb    c";

std::string configText() {
  std::string text = "[animation." + std::string(kFilledAnimation) + "]\nframes = [\"▒\"]\nfill = true\n";
  for (int i = 0; i < kExtraAnimations; ++i) text += "[animation." + extraAnimationName(i) + "]\nframes = [\"x\"]\n";
  text.append("[animation.").append(kHostileAnimation).append("]\nframes = [").append(kHostileFrameToml).append("]\n");
  return text;
}

std::string binaryPath() {
  const char* binary = std::getenv("QUORVEX_BINARY");
  return binary != nullptr ? binary : "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string waitForFile(const std::string& path, std::chrono::seconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while ((text = readFile(path)).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return text;
}

std::string percentText(double fraction) {
  char text[16];
  std::snprintf(text, sizeof text, "%3.0f%%", fraction * 100.0);
  return text;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) {
    if (row.empty()) continue;
    if (!text.empty()) text += ' ';
    text += row;
  }
  return text;
}

class PreviewInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(binaryPath().empty()) << "QUORVEX_BINARY is not set";
    // What the binary will show: the built-ins plus the configured animations, in preview order.
    registerBuiltinPresets();
    presetRegistry[std::string(kFilledAnimation)] = frameAnimationArt({"▒"}, true);
    for (int i = 0; i < kExtraAnimations; ++i) presetRegistry[extraAnimationName(i)] = frameAnimationArt({"x"}, false);
    presetRegistry[std::string(kHostileAnimation)] = frameAnimationArt({std::string(kHostileFrame)}, false);
    names_ = previewPresetNames();
    for (const std::string& name : names_) labelColumns_ = std::max(labelColumns_, terminalColumns(name));
    lineCount_ = 2 * static_cast<std::int64_t>(names_.size()) - 1;
    ASSERT_GT(lineCount_, kVisibleLines);

    const std::string configDirectory = session_.directory() + "/config/quorvex";
    std::filesystem::create_directories(configDirectory);
    std::ofstream(configDirectory + "/config.toml") << configText();
    std::filesystem::create_directories(session_.directory() + "/no-parec");  // a PATH without parec
  }

  std::string path(const std::string& name) const { return session_.directory() + "/" + name; }

  // Runs `quorvex --preview <redirections>` in the pane with the test's configuration and parec out
  // of reach; its standard error and exit status go to files, and the pane stays open afterwards.
  bool startPreview(const std::string& redirections = "") {
    return session_.start(kWidth, kHeight,
                          {"/bin/sh", "-c",
                           "XDG_CONFIG_HOME=\"$1\" PATH=\"$2\" \"$0\" --preview " + redirections +
                               " 2>\"$3\"; echo $? >\"$4\"; exec sleep 600",
                           binaryPath(), path("config"), path("no-parec"), path("stderr"), path("status")});
  }

  // Whether the pane's terminal post-processes output right now; tmux sets panes up that way.
  std::optional<bool> paneProcessesOutput() const {
    const int fd = ::open(session_.display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios mode{};
    const bool read = ::tcgetattr(fd, &mode) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    return (mode.c_oflag & OPOST) != 0;
  }

  std::string artOf(const std::string& row) const {
    const auto labelBytes = static_cast<std::size_t>(labelColumns_ + 2);  // the names are ASCII
    return row.size() > labelBytes ? row.substr(labelBytes) : std::string();
  }

  // Rows 0..38 hold content lines top..top+38 (names on even lines, blanks between), every
  // name in its label column, no art wider than the layout's, and the footer at the bottom.
  ::testing::AssertionResult showsLinesFrom(const std::vector<std::string>& rows, std::int64_t top) const {
    if (rows.size() != static_cast<std::size_t>(kHeight)) {
      return ::testing::AssertionFailure() << "captured " << rows.size() << " rows";
    }
    for (int row = 0; row < kVisibleLines; ++row) {
      const std::int64_t line = top + row;
      const std::string& text = rows[static_cast<std::size_t>(row)];
      if (line >= lineCount_ || line % 2 == 1) {
        if (!text.empty()) return ::testing::AssertionFailure() << "row " << row << " should be empty: " << text;
        continue;
      }
      const std::string& name = names_[static_cast<std::size_t>(line / 2)];
      const std::string label =
          name + std::string(static_cast<std::size_t>(labelColumns_ - terminalColumns(name) + 2), ' ');
      if (text.rfind(label, 0) != 0 && text != name) {
        return ::testing::AssertionFailure() << "row " << row << " should show " << name << ": " << text;
      }
      if (terminalColumns(text) > kWidth)
        return ::testing::AssertionFailure() << "row " << row << " too wide: " << text;
    }
    const double scrollable = static_cast<double>(lineCount_ - kVisibleLines);
    const std::string footer = std::string(kFooterHelp) + percentText(static_cast<double>(top) / scrollable);
    if (rows.back() != footer) return ::testing::AssertionFailure() << "footer: " << rows.back();
    return ::testing::AssertionSuccess();
  }

  std::vector<std::string> waitForLinesFrom(std::int64_t top) const {
    return session_.waitForScreen([&](const std::vector<std::string>& rows) { return showsLinesFrom(rows, top); });
  }

  // With no capture every sound preset draws its plain sibling's art: a pair of rows of the same
  // frame match. A capture may catch a frame half drawn, so one matching capture of a few will do.
  // The screen shows content lines from `top`; the sound presets compared are added to `compared`.
  ::testing::AssertionResult soundPresetsShowTheirPlainForm(std::int64_t top = 0,
                                                            std::set<std::string>* compared = nullptr) const {
    std::vector<std::pair<int, int>> pairs;  // rows of plain and sound preset
    std::vector<std::string> soundNames;
    for (std::size_t i = 0; i + 1 < names_.size(); ++i) {
      const auto plainRow = static_cast<std::int64_t>(2 * i) - top;
      if (names_[i + 1] != names_[i] + "_sound" || plainRow < 0 || plainRow + 2 >= kVisibleLines) continue;
      pairs.emplace_back(static_cast<int>(plainRow), static_cast<int>(plainRow + 2));
      soundNames.push_back(names_[i + 1]);
    }
    if (pairs.empty()) return ::testing::AssertionSuccess() << "no sound preset on this screen";
    std::string mismatch;
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::vector<std::string> rows = session_.capture();
      const auto differing = std::ranges::find_if(pairs, [&](const std::pair<int, int>& pair) {
        return rows.size() != kHeight || artOf(rows[pair.first]) != artOf(rows[pair.second]);
      });
      if (differing == pairs.end()) {
        if (compared != nullptr) compared->insert(soundNames.begin(), soundNames.end());
        return ::testing::AssertionSuccess();
      }
      mismatch = rows.size() == kHeight ? rows[differing->first] + " / " + rows[differing->second] : "short capture";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "plain and sound rows differ: " << mismatch;
  }

  TmuxSession session_;
  std::vector<std::string> names_;
  std::int64_t labelColumns_ = 0;
  std::int64_t lineCount_ = 0;
};

TEST_F(PreviewInTmux, ShowsScrollsResizesAndQuits) {
  ASSERT_TRUE(startPreview());
  const std::int64_t bottom = lineCount_ - kVisibleLines;

  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));
  EXPECT_EQ(session_.display("#{alternate_on}"), "1");
  EXPECT_TRUE(soundPresetsShowTheirPlainForm());

  session_.sendKeys("j");
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(1), 1));

  session_.sendKeys("End");
  const std::vector<std::string> atEnd = waitForLinesFrom(bottom);
  ASSERT_TRUE(showsLinesFrom(atEnd, bottom));
  const std::string& filledRow = atEnd[kVisibleLines - 1];
  EXPECT_EQ(terminalColumns(filledRow), kWidth) << filledRow;
  std::string filledArt;
  for (std::int64_t i = 0; i < kWidth - labelColumns_ - 2; ++i) filledArt += "▒";
  EXPECT_EQ(artOf(filledRow), filledArt);

  session_.sendKeys("Home");
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));

  session_.sendKeys("PageUp");  // at the top: nothing moves
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(showsLinesFrom(session_.capture(), 0));

  const std::int64_t pageDown = std::min<std::int64_t>(kVisibleLines, bottom);
  session_.sendKeys("PageDown");
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(pageDown), pageDown));
  session_.sendKeys("PageUp");
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));

  const std::string tooNarrow =
      "preview needs at least " + std::to_string(labelColumns_ + 10) + " terminal columns (currently 20)";
  session_.resize(20, kHeight);
  const auto narrow =
      session_.waitForScreen([&](const std::vector<std::string>& rows) { return joined(rows) == tooNarrow; });
  EXPECT_EQ(joined(narrow), tooNarrow);
  session_.resize(kWidth, kHeight);
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));

  session_.sendKeys("q");
  EXPECT_EQ(waitForFile(path("status")), "0\n");
  EXPECT_EQ(session_.display("#{alternate_on}"), "0");
  EXPECT_EQ(paneProcessesOutput(), true);
  EXPECT_EQ(joined(session_.capture()), "");  // the shell's own screen, untouched

  const std::string errors = readFile(path("stderr"));
  if (presetListUsesAudio(names_)) {
    EXPECT_EQ(std::ranges::count(errors, '\n'), 1) << errors;
    EXPECT_THAT(errors, HasSubstr("sound-reactive presets: parec is unavailable"));
  } else {
    EXPECT_EQ(errors, "");
  }
}

// Art is shown, never obeyed: the frame's controls neither clear the screen nor move the cursor,
// its tab takes the four columns it is counted as, and every other row stays where it was.
TEST_F(PreviewInTmux, ControlCharactersInArtShowAsText) {
  ASSERT_TRUE(startPreview());
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));
  session_.sendKeys("End");
  const std::int64_t bottom = lineCount_ - kVisibleLines;
  const std::vector<std::string> rows = waitForLinesFrom(bottom);
  ASSERT_TRUE(showsLinesFrom(rows, bottom));
  const auto hostile = std::ranges::find(names_, kHostileAnimation) - names_.begin();
  const std::int64_t row = 2 * hostile - bottom;
  ASSERT_TRUE(row >= 0 && row < kVisibleLines) << "the hostile animation is not on the last screen";
  EXPECT_EQ(artOf(rows[static_cast<std::size_t>(row)]), kHostileFrameShown);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // frames drawn since stay as they were
  EXPECT_TRUE(showsLinesFrom(session_.capture(), bottom));
  session_.sendKeys("q");
  EXPECT_EQ(waitForFile(path("status")), "0\n");
}

// Output processing that would change no byte is off while the preview draws, and back after.
TEST_F(PreviewInTmux, CtrlCQuitsAndRestoresTheTerminal) {
  ASSERT_TRUE(startPreview());
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));
  EXPECT_EQ(paneProcessesOutput(), false);
  session_.sendKeys("End");
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(lineCount_ - kVisibleLines), lineCount_ - kVisibleLines));
  session_.sendKeys("C-c");
  EXPECT_EQ(waitForFile(path("status")), "0\n");
  EXPECT_EQ(session_.display("#{alternate_on}"), "0");
  EXPECT_EQ(paneProcessesOutput(), true);
}

// Without a capture every sound preset's row shows exactly its plain sibling's art, frame for
// frame: the rows of one screen are drawn at one phase with one seed. Two screens hold every pair.
TEST_F(PreviewInTmux, EverySoundPresetDrawsItsPlainSiblingWithoutCapture) {
  ASSERT_TRUE(startPreview());
  std::set<std::string> compared;
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(0), 0));
  EXPECT_TRUE(soundPresetsShowTheirPlainForm(0, &compared));
  const std::int64_t pageDown = std::min<std::int64_t>(kVisibleLines, lineCount_ - kVisibleLines);
  session_.sendKeys("PageDown");
  EXPECT_TRUE(showsLinesFrom(waitForLinesFrom(pageDown), pageDown));
  EXPECT_TRUE(soundPresetsShowTheirPlainForm(pageDown, &compared));

  std::set<std::string> soundNames;
  for (const std::string& name : names_) {
    if (isSoundPreset(name)) soundNames.insert(name);
  }
  EXPECT_EQ(compared, soundNames) << "sound presets left uncompared";
  EXPECT_EQ(soundNames.size(), 17u);
  session_.sendKeys("q");
  EXPECT_EQ(waitForFile(path("status")), "0\n");
}

TEST_F(PreviewInTmux, RefusesAnInputThatIsNotATerminal) {
  ASSERT_TRUE(startPreview("</dev/null"));
  EXPECT_EQ(waitForFile(path("status")), "2\n");
  EXPECT_EQ(readFile(path("stderr")),
            "Unable to preview animations: preview requires an interactive terminal on stdin\n");
  EXPECT_EQ(session_.display("#{alternate_on}"), "0");
  EXPECT_EQ(joined(session_.capture()), "");
}

TEST_F(PreviewInTmux, RefusesAnOutputThatIsNotATerminal) {
  auto result = runProcess({"/bin/sh", "-c", "XDG_CONFIG_HOME=\"$3\" \"$0\" --preview >\"$1\" 2>\"$2\"; echo $?",
                            binaryPath(), path("stdout"), path("stderr"), path("config")});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->output, "2\n");
  EXPECT_EQ(readFile(path("stdout")), "");
  EXPECT_EQ(readFile(path("stderr")),
            "Unable to preview animations: preview requires an interactive terminal on stdout\n");
}

}  // namespace
}  // namespace quorvex::testing
