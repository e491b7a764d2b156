// SPDX-License-Identifier: MIT
#include "settings/icon_rules.hpp"

namespace quorvex {

// Supplies the built-in table of name fragments and icons, and starts the list in force as a copy
// of it. Order decides between overlapping matches: an identifier containing both "browser" and
// "code" gets the browser icon, because that entry comes first.
const std::vector<IconRule>& builtinIconRules() {
  // Built on the first call, so the initialiser of iconRules below finds it complete.
  static const std::vector<IconRule> rules = {
      {"firefox", "\U0001F310"},  {"librewolf", "\U0001F310"}, {"chromium", "\U0001F310"}, {"chrome", "\U0001F310"},
      {"browser", "\U0001F310"},  {"alacritty", "\u25A3"},     {"foot", "\u25A3"},         {"kitty", "\u25A3"},
      {"wezterm", "\u25A3"},      {"terminal", "\u25A3"},      {"codium", "\u2318"},       {"code", "\u2318"},
      {"emacs", "\u03BB"},        {"vim", "\u03BB"},           {"thunar", "\U0001F4C1"},   {"nautilus", "\U0001F4C1"},
      {"pcmanfm", "\U0001F4C1"},  {"dolphin", "\U0001F4C1"},   {"pavucontrol", "\u266A"},  {"helvum", "\u266A"},
      {"qpwgraph", "\u266A"},     {"ardour", "\u266A"},        {"reaper", "\u266A"},       {"vlc", "\u25B6"},
      {"mpv", "\u25B6"},          {"celluloid", "\u25B6"},     {"spotify", "\u266A"},      {"signal", "\U0001F4AC"},
      {"telegram", "\U0001F4AC"}, {"discord", "\U0001F4AC"},   {"element", "\U0001F4AC"},  {"slack", "\U0001F4AC"},
      {"steam", "\U0001F3AE"},    {"lutris", "\U0001F3AE"},    {"gimp", "\u270E"},         {"inkscape", "\u270E"},
      {"krita", "\u270E"},        {"libreoffice", "\u25A4"},   {"zathura", "\u25A4"},      {"evince", "\u25A4"},
  };
  return rules;
}

// A copy, so changes here leave the built-in table intact. Initialisers in other source files may
// run before this one and should not read it.
std::vector<IconRule> iconRules = builtinIconRules();

}  // namespace quorvex
