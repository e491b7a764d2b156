// SPDX-License-Identifier: MIT
#include <fmt/format.h>

#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

// Builds the JSON text of a Sway window tree by joining strings, so tests have a reply to parse
// without a compositor. fakeTreeJson nests one container, workspace, output and root around the
// windows, which fakeWindowJson writes; both take their leading keys from commonKeys. Names, app
// ids and marks pass through jsonQuote, while layout and type go in unescaped and must be plain
// words. In the format strings a doubled brace stands for a literal one.
std::string rectJson(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return fmt::format(R"({{"x":{},"y":{},"width":{},"height":{}}})", x, y, width, height);
}

std::string marksJson(const std::vector<std::string>& marks) {
  std::string out = "[";
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (i > 0) out += ',';
    out += jsonQuote(marks[i]);
  }
  out += ']';
  return out;
}

// The keys Sway 1.7 writes for every container, in its order.
std::string commonKeys(std::int64_t id, std::string_view type, std::string_view name, std::string_view layout,
                       bool focused, std::int64_t width, const std::string& marks) {
  // The result has no braces and ends in a comma, so a caller must open the object first and add
  // at least one more key. The sizes fit together: 23 for the title bar, 695 for the content and 2
  // for the lower border make 720, and the side borders take 4 off the width, 1280 leaving 1276.
  return fmt::format(R"("id":{},"type":"{}","orientation":"{}","percent":{},"urgent":false,"marks":{},"focused":{},)"
                     R"("layout":"{}","border":"normal","current_border_width":2,"rect":{},"deco_rect":{},)"
                     R"("window_rect":{},"geometry":{},"name":{},)",
                     id, type, layout == "none" ? "none" : "horizontal", type == "root" ? "null" : "1.0", marks,
                     focused ? "true" : "false", layout, rectJson(0, 0, width, 720), rectJson(0, 0, width, 23),
                     rectJson(2, 0, width - 4, 695), rectJson(0, 0, width - 4, 695), jsonQuote(name));
}

}  // namespace

std::string jsonQuote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string fakeWindowJson(const FakeWindow& window) {
  // An empty appId makes the window an Xwayland one: app_id is null, an X11 window number is made
  // from the id (7 gives 16777223), and window_properties is added.
  const bool wayland = !window.appId.empty();
  std::string view = "{";
  view += commonKeys(window.id, "con", window.name, "none", window.focused, window.width, marksJson(window.marks));
  view += fmt::format(R"("window":{},"nodes":[],"floating_nodes":[],"focus":[],"fullscreen_mode":{},"sticky":false,)"
                      R"("pid":{},"app_id":{},"visible":{},"max_render_time":0,"shell":"{}","inhibit_idle":false,)"
                      R"("idle_inhibitors":{{"user":"none","application":"none"}})",
                      wayland ? "null" : std::to_string(0x1000000 + window.id), window.fullscreenMode, window.pid,
                      wayland ? jsonQuote(window.appId) : "null", window.focused ? "true" : "false",
                      wayland ? "xdg_shell" : "xwayland");
  if (!wayland) {
    // The comma comes first because the keys so far end without one.
    view += fmt::format(R"(,"window_properties":{{"class":{},"instance":{},"title":{},"transient_for":null}})",
                        jsonQuote(window.name), jsonQuote(window.name), jsonQuote(window.name));
  }
  return view + "}";
}

// The fixed containers use ids 1 to 4, so windows need ids from 5 up to stay distinct. An empty
// list gives a container without children.
std::string fakeTreeJson(const std::vector<FakeWindow>& windows, const std::string& layout) {
  std::string views;
  std::string focusOrder;
  for (const FakeWindow& window : windows) {
    if (!views.empty()) views += ",";
    if (!focusOrder.empty()) focusOrder += ",";
    // The focus list follows the order of the argument; a window with focused set is not moved to
    // the front.
    focusOrder += std::to_string(window.id);
    views += fakeWindowJson(window);
  }
  // Built from the inside out, because each level embeds the finished text of the one below. Only
  // this container takes the caller's layout; the outer levels are fixed.
  const std::string container = fmt::format(
      R"({{{}"window":null,"nodes":[{}],"floating_nodes":[],"focus":[{}],"fullscreen_mode":0,"sticky":false}})",
      commonKeys(4, "con", "", layout, false, 1280, "[]"), views, focusOrder);
  const std::string workspace = fmt::format(
      R"({{{}"window":null,"nodes":[{}],"floating_nodes":[],"focus":[4],"fullscreen_mode":1,"sticky":false,)"
      R"("num":1,"output":"HEADLESS-1","representation":"T[]"}})",
      commonKeys(3, "workspace", "1", "splith", false, 1280, "[]"), container);
  const std::string output = fmt::format(
      R"({{{}"window":null,"nodes":[{}],"floating_nodes":[],"focus":[3],"fullscreen_mode":0,"sticky":false,)"
      R"("primary":false,"make":"headless","model":"headless","serial":"","scale":1.0,)"
      R"("scale_filter":"nearest","transform":"normal","adaptive_sync_status":"disabled",)"
      R"("current_workspace":"1","modes":[],"current_mode":{{"width":1280,"height":720,"refresh":60000}},)"
      R"("max_render_time":0,"active":true,"dpms":true,"power":true,"subpixel_hinting":"unknown"}})",
      commonKeys(2, "output", "HEADLESS-1", "output", false, 1280, "[]"), workspace);
  return fmt::format(
      R"({{{}"window":null,"nodes":[{}],"floating_nodes":[],"focus":[2],"fullscreen_mode":0,"sticky":false}})",
      commonKeys(1, "root", "root", "splith", false, 1280, "[]"), output);
}

}  // namespace quorvex
