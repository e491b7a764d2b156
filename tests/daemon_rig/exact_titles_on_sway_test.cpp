// SPDX-License-Identifier: MIT
// Hostile titles on a real headless Sway, judged by pixels: the tab of a window whose title
// format quorvex set to a composed text must look exactly like the tab of the same window once
// Sway draws that text as the window's own title under the plain "%title" format, which Sway
// draws without parsing it.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "ipc/client.hpp"
#include "support/sway_rig.hpp"
#include "text/unicode_text.hpp"
#include "titles/title_format_command.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A directory the rig user can read, removed afterwards.
class ReadableDirectory {
 public:
  ReadableDirectory() {
    char pattern[] = "/tmp/quorvex-exact-titles-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    fs::permissions(path_, fs::perms(0755));
  }
  ~ReadableDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Screenshot {
  int width = 0;
  int height = 0;
  std::string pixels;  // RGB rows
  std::string file;    // the PPM as grim wrote it
  bool operator==(const Screenshot& other) const { return width == other.width && pixels == other.pixels; }
};

Screenshot parsePpm(const std::string& ppm) {
  std::istringstream in(ppm);
  std::string magic;
  int maxValue = 0;
  Screenshot shot;
  in >> magic >> shot.width >> shot.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) throw std::runtime_error("grim wrote no binary PPM");
  shot.pixels = ppm.substr(static_cast<std::size_t>(in.tellg()));
  shot.file = ppm;
  return shot;
}

const TreeNode* findFoot(const TreeNode& node) {
  if (node.AppID && *node.AppID == "foot") return &node;
  for (const auto& child : node.Nodes) {
    if (const TreeNode* found = child ? findFoot(*child) : nullptr) return found;
  }
  return nullptr;
}

struct HostileTitle {
  std::string what;
  std::string title;
};

std::vector<HostileTitle> hostileTitles() {
  return {
      {"quotes", R"(say "hi" and 'bye', it's)"},
      {"measured", R"(say "hi" \ 100%)"},
      {"backslash-end", "ends in \\"},
      {"backslash-quote", R"(a\"b\'c\\"d \"; exec touch /tmp/quorvex-exact-pwned; \")"},
      {"backslash-separators", "a\\;b\\,c\\;\\'x"},
      {"variables", "$term $mod $$ $$$ \\$term \\\\$term $"},
      {"placeholders", "%title %app_id %class %instance %shell %%title 100%"},
      {"separators", "a; exec touch /tmp/quorvex-exact-pwned, kill; [con_id=1] kill"},
      {"markup", "Tom & Jerry <b>bold</b> &amp; <span foreground='red'>x</span>"},
      {"emoji", "\U0001F600\U0001F680 \u2728"},
      {"combining", "e\u0301 a\u0308 n\u0303 \u1EC7"},
      {"rtl", "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"},
      {"empty", ""},
      {"long",
       [] {
         std::string text;
         while (text.size() < 10'000) text += "x'\"\\$%title;, ";
         return text.substr(0, 10'000);
       }()},
      {"invalid-utf8", "a\xff\xc3(b\xe2\x82 end"},
      {"controls", std::string("\x01\x02\x1b\x7f", 4)},
  };
}

class ExactTitlesOnSway : public ::testing::TestWithParam<std::string> {
 protected:
  // The window runs a shell that sets its own title (OSC 2) to the text of `titleFile` whenever
  // that text changes.
  void SetUp() override {
    titleFile = shared.path() / "title";
    writeOwnTitle("start");
    SwayRigOptions options;
    options.idleWindows = 0;
    options.windowCommands = {"last=; while :; do t=$(cat " + titleFile.string() +
                              "); if [ \"$t\" != \"$last\" ]; then printf '\\033]2;%s\\007' \"$t\"; last=$t; fi; "
                              "sleep 0.05; done"};
    options.font = GetParam();
    options.configLines = {"set $term foot", "set $mod Mod4"};
    options.debugLog = true;
    auto started = SwayRig::start(options);
    ASSERT_TRUE(started) << started.error().message();
    rig = std::move(*started);
    client = std::make_unique<Client>(rig->socket());
  }

  void writeOwnTitle(const std::string& text) {
    const fs::path staged = shared.path() / "title.new";
    std::ofstream(staged, std::ios::binary) << text;
    fs::permissions(staged, fs::perms(0644));
    fs::rename(staged, titleFile);
  }

  const TreeNode& window() {
    auto tree = client->GetTree(Context::background());
    if (!tree) throw std::runtime_error(tree.error().message());
    lastTree = std::move(*tree);
    const TreeNode* foot = findFoot(*lastTree);
    if (foot == nullptr) throw std::runtime_error("no foot window");
    return *foot;
  }

  // The tab, once two shots 100 ms apart agree (Sway draws on its next frame).
  Screenshot tab() {
    const int height = static_cast<int>(window().DecoRect.Height);
    Screenshot previous;
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::this_thread::sleep_for(100ms);
      auto grim = rig->run({"grim", "-t", "ppm", "-g", "0,0 1280x" + std::to_string(height), "-"});
      if (!grim || grim->status != 0) throw std::runtime_error("grim failed");
      Screenshot shot = parsePpm(grim->output);
      if (attempt > 0 && shot == previous) return shot;
      previous = std::move(shot);
    }
    return previous;
  }

  void keep(const Screenshot& shot, const std::string& name) {
    const fs::path path = fs::path(std::getenv("QUORVEX_BINARY")).parent_path() / name;
    std::ofstream(path, std::ios::binary) << shot.file;
    std::cout << "kept " << path.string() << "\n";
  }

  ReadableDirectory shared;
  fs::path titleFile;
  std::unique_ptr<SwayRig> rig;
  std::unique_ptr<Client> client;
  TreeNodeRef lastTree;
};

TEST_P(ExactTitlesOnSway, HostileTitlesLookExactlyLikeTheWindowsOwnTitle) {
  if (HasFatalFailure()) return;
  const bool pangoMarkup = GetParam().starts_with("pango:");
  const std::string mode = pangoMarkup ? "pango" : "plain";
  const std::int64_t id = window().ID;
  const std::string head = "\u25C6 foot: ";
  fs::remove("/tmp/quorvex-exact-pwned");
  for (const auto& hostile : hostileTitles()) {
    SCOPED_TRACE(hostile.what);
    const std::string composed = head + hostile.title;
    // What the composition hands on: controls dropped, invalid bytes as U+FFFD.
    const std::string shown = titleSafeText(composed);

    const std::string command = titleFormatCommand(id, composed, pangoMarkup);
    const auto sent = client->RunCommand(Context::background(), command);
    ASSERT_TRUE(sent) << sent.error().message() << "\n  command: " << command;
    const Screenshot byQuorvex = tab();

    ASSERT_TRUE(client->RunCommand(Context::background(), titleFormatCommand(id, "%title", pangoMarkup)));
    // foot keeps a few thousand bytes of a title, and Sway 1.7 draws no title wider than cairo's
    // 32767 pixels anyway: the 10,000 characters only have to be accepted.
    if (shown.size() > 4096) continue;
    writeOwnTitle(shown);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (window().Name != shown && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(window().Name == shown) << "foot did not take the title";
    Screenshot byWindow = tab();
    if (!(byQuorvex == byWindow)) {
      keep(byQuorvex, "exact-title-" + mode + "-" + hostile.what + "-quorvex.ppm");
      keep(byWindow, "exact-title-" + mode + "-" + hostile.what + "-own.ppm");
    }
    EXPECT_TRUE(byQuorvex == byWindow) << "the tab differs from the window's own title\n  command: " << command;
  }
  EXPECT_FALSE(fs::exists("/tmp/quorvex-exact-pwned")) << "a title ran a command";
  std::ifstream log(rig->logPath());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str().find("pango_parse_markup"), std::string::npos) << "Sway refused markup";
}

INSTANTIATE_TEST_SUITE_P(Fonts, ExactTitlesOnSway, ::testing::Values("", "pango:monospace 10"),
                         [](const auto& info) { return info.param.empty() ? "DefaultFont" : "PangoMonospace"; });

}  // namespace
}  // namespace quorvex
