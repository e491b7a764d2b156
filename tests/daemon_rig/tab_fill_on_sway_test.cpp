// SPDX-License-Identifier: MIT
// How well the focused window's art strip fills the title bar Sway draws for it, measured on
// screenshots of a real headless Sway with its default font while the real daemon draws a strip
// of full blocks:
// plain tabs, and the tabs-inside-tabs shapes whose title bars are not a plain share of the
// parent's width.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "support/child_process.hpp"
#include "support/ipc_traffic.hpp"
#include "support/recording_proxy.hpp"
#include "support/sway_command_model.hpp"
#include "support/sway_rig.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ReadableCopy {
 public:
  ReadableCopy() {
    char pattern[] = "/tmp/quorvex-tab-fill-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    fs::permissions(path_, fs::perms(0755));
    const char* binary = std::getenv("QUORVEX_BINARY");
    if (binary == nullptr) throw std::runtime_error("QUORVEX_BINARY is not set");
    fs::copy_file(binary, path_ / "quorvex");
    fs::permissions(path_ / "quorvex", fs::perms(0755));
  }
  ~ReadableCopy() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string binary() const { return (path_ / "quorvex").string(); }
  const fs::path& path() const { return path_; }
  // A strip of `frame` repeated: by default full blocks, so its last column always draws.
  std::string solidConfig(const std::string& frame) const {
    const fs::path config = path_ / "config.toml";
    std::ofstream(config) << "[animation.solid]\nframes = [\"" << frame << "\"]\nfill = true\n";
    fs::permissions(config, fs::perms(0644));
    return config.string();
  }

 private:
  fs::path path_;
};

struct Bar {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  std::int64_t window = 0;  // the con_id of the window the bar belongs to
};

// The focused window's title bar in output coordinates. Sway reports it relative to the parent's
// own box, while the parent's reported rect starts below the parent's title bar (below all of
// them, in a stack).
bool focusedBar(const TreeNode& node, const TreeNode* parent, const TreeNode* grandparent, Bar& bar) {
  if (node.Focused && node.AppID && parent != nullptr) {
    std::int64_t parentTop = parent->Rect.Y;
    if (grandparent != nullptr) {
      const auto bars = grandparent->Layout == "stacked" ? static_cast<std::int64_t>(grandparent->Nodes.size()) : 1;
      parentTop -= parent->DecoRect.Height * bars;
    }
    bar = {parent->Rect.X + node.DecoRect.X, parentTop + node.DecoRect.Y, node.DecoRect.Width, node.DecoRect.Height,
           node.ID};
    // Sway reports every tab with the parent's width divided by the tabs, but draws the last one
    // with what the division leaves over.
    if (parent->Layout == "tabbed" && !parent->Nodes.empty() && parent->Nodes.back().get() == &node) {
      bar.width = parent->Rect.Width - node.DecoRect.Width * static_cast<std::int64_t>(parent->Nodes.size() - 1);
    }
    return true;
  }
  for (const auto& child : node.Nodes) {
    if (child && focusedBar(*child, &node, parent, bar)) return true;
  }
  return false;
}

// Sway's default titlebar_padding: the text starts this many pixels into the bar, and Sway cuts
// whatever would run into as many pixels at its end.
constexpr int kTitlePadding = 5;

// A screenshot of a title bar: which pixels the text inked.
class BarPicture {
 public:
  explicit BarPicture(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width_ >> height_ >> maxValue;
    in.get();
    pixels_ = ppm.substr(static_cast<std::size_t>(in.tellg()));
    // The row under the top border is title padding: background only.
    background_ = colour(width_ / 2, 1);
  }

  bool inked(int x, int y) const { return colour(x, y) != background_; }

  // The rightmost column, counted from the bar's left edge, where any pixel inside the bar's
  // 1-pixel border is inked; -1 when there is none.
  int rightmostInked() const {
    int rightmost = -1;
    for (int y = 1; y + 1 < height_; ++y) {
      for (int x = 1; x + 1 < width_; ++x) {
        if (inked(x, y)) rightmost = std::max(rightmost, x);
      }
    }
    return rightmost;
  }

  // The first column of the unbroken run of solid ink, along the bar's middle row, that ends at
  // `last`: where a strip of full blocks starts. The blank before the strip breaks the run, and a
  // pixel the font only tinted (its edge, smoothed) does not count.
  int runStart(int last) const {
    const int middle = height_ / 2;
    const int solid = colour(std::max(last - 2, 1), middle);
    int x = last;
    while (x > 1 && colour(x - 1, middle) == solid) --x;
    return x;
  }

 private:
  int colour(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    return static_cast<unsigned char>(pixels_[i]) << 16 | static_cast<unsigned char>(pixels_[i + 1]) << 8 |
           static_cast<unsigned char>(pixels_[i + 2]);
  }

  int width_ = 0, height_ = 0;
  std::string pixels_;
  int background_ = 0;
};

struct Shape {
  std::string name;
  int windows;                         // idle foot windows in a tabbed workspace
  std::vector<std::string> thenRun;    // Sway commands after they are up
  bool openAnother;                    // one more window once the commands ran
  std::vector<std::string> afterOpen;  // Sway commands once that window is up
};

struct Measured {
  Bar bar;
  int gap = 0;  // pixels between the rightmost drawn pixel of the text and the bar's right edge
  std::size_t distinctShots = 0;
  // For the strip of full blocks: the last title the daemon sent, as Sway reads it, split into
  // the columns before the strip and the strip's blocks, and where the drawn strip starts.
  std::int64_t headColumns = 0;
  std::int64_t blocks = 0;
  int stripStart = 0;  // the strip's first pixel, from the bar's left edge
  std::string title;
};

// How the strip is drawn and watched: by default the full-block strip, in 12 shots 150 ms apart.
struct Watch {
  std::string preset;  // a built-in preset; empty: a strip of `frame` repeated
  int shots = 12;
  std::chrono::milliseconds interval{150};
  std::string keepPng;  // a file name next to the build's tests to keep a PNG of the bar in
  std::string frame = "\u2588";
};

Measured measure(const Shape& shape, const Watch& watch = {}) {
  SwayRigOptions options;
  options.idleWindows = shape.windows;
  auto started = SwayRig::start(options);
  if (!started) throw std::runtime_error(started.error().message());
  auto rig = std::move(*started);
  Client client(rig->socket());
  for (const auto& command : shape.thenRun) {
    if (auto ran = client.RunCommand(Context::background(), command); !ran)
      throw std::runtime_error(ran.error().message());
  }
  const auto windowCount = [&] {
    auto tree = client.GetTree(Context::background());
    int count = 0;
    std::function<void(const TreeNode&)> walk = [&](const TreeNode& n) {
      if (n.AppID) ++count;
      for (const auto& c : n.Nodes) walk(*c);
    };
    walk(**tree);
    return count;
  };
  if (shape.openAnother) {
    const int before = windowCount();
    if (!client.RunCommand(Context::background(), "exec foot sleep 2147483647")) throw std::runtime_error("exec");
    for (int i = 0; i < 100 && windowCount() == before; ++i) std::this_thread::sleep_for(100ms);
  }
  for (const auto& command : shape.afterOpen) {
    if (auto ran = client.RunCommand(Context::background(), command); !ran)
      throw std::runtime_error(ran.error().message());
  }

  ReadableCopy copy;
  testing::RecordingProxy proxy((copy.path() / "sway.sock").string(), rig->socket());
  std::vector<std::string> argv{SwayRig::scriptPath(), "run",      rig->directory(),
                                copy.binary(),         "--socket", proxy.path()};
  if (watch.preset.empty()) {
    argv.insert(argv.end(), {"--config", copy.solidConfig(watch.frame), "--preset", "solid"});
  } else {
    argv.insert(argv.end(), {"--preset", watch.preset});
  }
  testing::ChildProcess daemon("/bin/bash", argv, std::map<std::string, std::string>{}, true);
  // Watched from the daemon's first titles on, or after the 1.5 s they take at most.
  const auto titledBy = std::chrono::steady_clock::now() + 1500ms;
  while (testing::titleCommandsFrom(proxy.messages(), daemon.pid()).empty() &&
         std::chrono::steady_clock::now() < titledBy) {
    std::this_thread::sleep_for(20ms);
  }
  auto tree = client.GetTree(Context::background());
  Measured result;
  if (!tree || !focusedBar(**tree, nullptr, nullptr, result.bar)) throw std::runtime_error("no focused title bar");
  const Bar& bar = result.bar;
  int rightmost = -1;
  std::string lastShot;
  std::set<std::string> shots;
  const std::string geometry = std::to_string(bar.x) + "," + std::to_string(bar.y) + " " + std::to_string(bar.width) +
                               "x" + std::to_string(bar.height);
  for (int shot = 0; shot < watch.shots; ++shot) {
    auto grim = rig->run({"grim", "-t", "ppm", "-g", geometry, "-"});
    if (!grim || grim->status != 0) throw std::runtime_error("grim");
    rightmost = std::max(rightmost, BarPicture(grim->output).rightmostInked());
    lastShot = grim->output;
    shots.insert(grim->output);
    std::this_thread::sleep_for(watch.interval);
  }
  const fs::path buildDirectory = fs::path(std::getenv("QUORVEX_BINARY")).parent_path();
  std::ofstream(buildDirectory / ("tab-fill-" + shape.name + ".ppm"), std::ios::binary) << lastShot;
  if (!watch.keepPng.empty()) {
    auto png = rig->run({"grim", "-t", "png", "-g", geometry, "-"});
    if (!png || png->status != 0) throw std::runtime_error("grim");
    fs::create_directories(buildDirectory / "tests");
    std::ofstream(buildDirectory / "tests" / watch.keepPng, std::ios::binary) << png->output;
  }
  // Read before the stop, whose reset is the last title the window gets.
  std::string format;
  for (const auto& command : testing::titleCommandsFrom(proxy.messages(), daemon.pid())) {
    if (command.id == bar.window) format = command.format;
  }
  kill(daemon.pid(), SIGTERM);
  daemon.waitExit(3000);
  result.gap = static_cast<int>(bar.width) - (rightmost + 1);
  if (watch.preset.empty()) {
    std::string sent = "[con_id=";
    sent += std::to_string(bar.window);
    sent += "] title_format ";
    sent += format;
    const auto parsed = testing::modelExecuteCommand(sent, {});
    if (parsed.size() != 1 || parsed[0].argv.size() != 2)
      throw std::runtime_error(std::string("unreadable title: ").append(sent));
    const std::string& title = parsed[0].argv[1];
    result.title = title;
    const std::string block = "\u2588";
    std::size_t stripAt = title.size();
    while (stripAt >= block.size() && title.compare(stripAt - block.size(), block.size(), block) == 0) {
      stripAt -= block.size();
    }
    result.blocks = static_cast<std::int64_t>((title.size() - stripAt) / block.size());
    result.headColumns = terminalColumns(title.substr(0, stripAt));
    const BarPicture last(lastShot);
    result.stripStart = last.runStart(rightmost);
  }
  result.distinctShots = shots.size();
  return result;
}

const Shape kShapes[] = {
    {"tabs-1", 1, {}, false, {}},
    {"tabs-2", 2, {}, false, {}},
    {"tabs-3", 3, {}, false, {}},
    {"tabs-5", 5, {}, false, {}},
    {"split-in-tabs", 2, {"split h"}, true, {}},
    {"stacked-in-tabs", 2, {"split h"}, true, {"layout stacking"}},
};

// gtest names may hold letters, digits and underscores only.
std::string testNameOf(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

class TabFillOnSway : public ::testing::TestWithParam<Shape> {};

TEST_P(TabFillOnSway, StripEndsNearTheRightEdgeOfTheTitleBarSwayDraws) {
  const Shape& shape = GetParam();
  const Measured m = measure(shape);
  ASSERT_GT(m.headColumns, 0) << shape.name << ": no title with a strip was sent";
  ASSERT_GT(m.blocks, 0) << shape.name << ": no strip was sent in " << m.title;
  // The font's width of a column, read off the part of the title before the strip.
  const double column = static_cast<double>(m.stripStart - kTitlePadding) / static_cast<double>(m.headColumns);
  const double leftOver = (m.gap - kTitlePadding) / column;
  std::cout << shape.name << ": title bar " << m.bar.width << " px wide, gap " << m.gap << " px; " << m.headColumns
            << " columns of title and " << m.blocks << " blocks, columns of " << column << " px, " << leftOver
            << " columns left over\n";
  // Sway cuts a text that runs into its title padding, so a cut strip of blocks reaches it;
  // a whole one ends where its last block does. (A strip that fits its bar to the pixel would
  // reach it too; none of these bars is a whole number of columns wide.)
  EXPECT_GT(m.gap, kTitlePadding) << shape.name << ": the strip is cut by Sway";
  // A strip made for another bar's width, or for too wide a column, leaves room for more.
  EXPECT_LT(leftOver, 1.0) << shape.name << ": the strip leaves a column or more of its title bar empty";
}

INSTANTIATE_TEST_SUITE_P(Shapes, TabFillOnSway, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return testNameOf(info.param.name); });

// The presets whose strips are built from many glyph shapes: each animates the focused tab and
// stays inside it. What the rig's monospace font (DejaVu Sans Mono) lacks comes from FreeMono and
// from Unifont at 16 px (scripts/sway-rig.sh): braille, the scan-line segments and halfwidth
// katakana one 8-px column wide, East Asian wide characters two. Some of smileys' letters are
// wider than a column in every font Debian packages (Kannada ಥ and the Canadian syllabics ᐛ ᕕ ᕗ
// ᕙ: 16 px in Unifont, 9-10 px at best elsewhere), and DejaVu Sans Mono gives the combining
// U+0361 a column: the daemon counts them so, and a strip of nothing else shows that it fits.
class PlainPresetOnSway : public ::testing::TestWithParam<const char*> {};

TEST_P(PlainPresetOnSway, AnimatesTheFocusedTabWithoutOverflowingIt) {
  const std::string preset = GetParam();
  // 30 shots 300 ms apart span about 50 phase steps: longer than the longest still spell of
  // any of them (domino's row stands for up to about 35 steps between two cascades).
  const Watch watch{preset, 30, std::chrono::milliseconds(300), preset == "smileys" ? "smileys-on-sway.png" : ""};
  const Measured m = measure({"preset-" + preset, 1, {}, false, {}}, watch);
  std::cout << preset << ": title bar " << m.bar.width << " px wide, gap " << m.gap << " px, " << m.distinctShots
            << " different shots of " << watch.shots << "\n";
  EXPECT_GT(m.gap, kTitlePadding) << preset << ": the strip overflows its title bar";
  EXPECT_GE(m.distinctShots, 3u) << preset << ": the tab does not animate";
}

INSTANTIATE_TEST_SUITE_P(ManyGlyphShapes, PlainPresetOnSway,
                         ::testing::Values("circuit", "braid", "loom", "comet", "smileys", "wave", "spline", "domino",
                                           "square", "ripples", "bloom", "ribbon", "glitch"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(PlainPresetOnSway, SmileysWidestLettersStayInsideTheFocusedTab) {
  Watch wideLetters;
  wideLetters.frame = "\u0CA5\u1559\u141B\u1555\u1557\u0CA0(\u0361\u00B0)";
  const Measured m = measure({"wide-letters", 1, {}, false, {}}, wideLetters);
  std::cout << "smileys' widest letters: title bar " << m.bar.width << " px wide, gap " << m.gap << " px\n";
  EXPECT_GT(m.gap, kTitlePadding) << "a strip of smileys' widest letters overflows its title bar";
}

}  // namespace
}  // namespace quorvex
