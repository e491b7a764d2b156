// SPDX-License-Identifier: MIT
#include "config/config_decode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "config/toml_nesting.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

std::string sourcePosition(const toml::source_position& position) {
  return fmt::format("line {}, column {}", position.line, position.column);
}

// Debian's TOML library recurses once per level without a limit: a key nested 40,000 levels
// deep overflows the stack. No configuration of ours needs more than a handful.
constexpr std::size_t kMaximumNesting = 64;

Result<toml::table> parseToml(std::string_view bytes) {
  if (tomlNestsDeeperThan(bytes, kMaximumNesting)) {
    return fail(fmt::format("config nests tables, keys or arrays more than {} levels deep", kMaximumNesting));
  }
  try {
    return toml::parse(bytes);
  } catch (const toml::parse_error& error) {
    return fail(fmt::format("{} ({})", error.description(), sourcePosition(error.source().begin)));
  }
}

Status checkCompatibility(const toml::table& document) {
  if (document.contains("showcase")) {
    return fail("obsolete [showcase] config section; rename it to [rotation]");
  }
  if (const auto* settingsTable = document.get_as<toml::table>("settings")) {
    for (const std::string_view old : {"showcase_hold_frames", "showcase_blend_frames"}) {
      if (settingsTable->contains(old)) {
        std::string renamed(old);
        renamed.replace(0, std::string_view("showcase_").size(), "rotation_");
        return fail(fmt::format("obsolete settings.{} option; rename it to settings.{}", old, renamed));
      }
    }
  }
  if (const auto* audioTable = document.get_as<toml::table>("audio");
      audioTable != nullptr && audioTable->contains("backend")) {
    return fail("audio.backend is not supported; parec is the only production audio backend");
  }
  return {};
}

// A key as it is written in a message: bare keys as they are, any other quoted with escapes, so
// that a key holding a line break still gives a one-line message.
std::string keyText(std::string_view key) {
  const bool bare = !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? std::string(key) : quoteForMessage(key);
}

std::string childPath(std::string_view parent, std::string_view key) {
  return parent.empty() ? keyText(key) : fmt::format("{}.{}", parent, keyText(key));
}

std::string_view typeDescription(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "text";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// An integer is accepted where a float is expected (the example writes `fps = 25`); a float
// where an integer is expected is an error, so no fraction is silently dropped.
bool convert(const toml::node& node, double& out) {
  if (const auto* real = node.as_floating_point()) {
    out = real->get();
    return true;
  }
  if (const auto* whole = node.as_integer()) {
    out = static_cast<double>(whole->get());
    return true;
  }
  return false;
}
bool convert(const toml::node& node, std::int64_t& out) {
  const auto* whole = node.as_integer();
  if (whole != nullptr) out = whole->get();
  return whole != nullptr;
}
bool convert(const toml::node& node, bool& out) {
  const auto* flag = node.as_boolean();
  if (flag != nullptr) out = flag->get();
  return flag != nullptr;
}
bool convert(const toml::node& node, std::string& out) {
  const auto* text = node.as_string();
  if (text != nullptr) out = text->get();
  return text != nullptr;
}

template <class T>
constexpr std::string_view expectedDescription() {
  if constexpr (std::is_same_v<T, double>) return "a floating-point number";
  if constexpr (std::is_same_v<T, std::int64_t>) return "an integer";
  if constexpr (std::is_same_v<T, bool>) return "a boolean";
  if constexpr (std::is_same_v<T, std::string>) return "text";
}

// Walks the document and keeps the first error; after one, every further step does nothing.
class Decoder {
 public:
  const toml::table* table(const toml::node& node, const std::string& path) {
    if (failed()) return nullptr;
    const auto* found = node.as_table();
    if (found == nullptr) mismatch(path, "a table", node);
    return found;
  }
  const toml::table* optionalTable(const toml::table& parent, std::string_view parentPath, std::string_view key) {
    const toml::node* node = parent.get(key);
    return node == nullptr ? nullptr : table(*node, childPath(parentPath, key));
  }

  template <class T>
  void value(const toml::node& node, const std::string& path, T& out) {
    if (failed()) return;
    if (!convert(node, out)) mismatch(path, expectedDescription<T>(), node);
  }
  template <class T>
  void key(const toml::table& table, std::string_view tablePath, std::string_view key, T& out) {
    if (const toml::node* node = table.get(key)) value(*node, childPath(tablePath, key), out);
  }
  template <class T>
  void key(const toml::table& table, std::string_view tablePath, std::string_view key, std::optional<T>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    T decoded{};
    value(*node, childPath(tablePath, key), decoded);
    if (!failed()) out = std::move(decoded);
  }

  void textList(const toml::table& table, std::string_view tablePath, std::string_view key,
                std::vector<std::string>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr || failed()) return;
    const std::string path = childPath(tablePath, key);
    const auto* array = node->as_array();
    if (array == nullptr) {
      mismatch(path, "an array of text", *node);
      return;
    }
    std::vector<std::string> decoded;
    decoded.reserve(array->size());
    for (std::size_t i = 0; i < array->size() && !failed(); ++i) {
      value((*array)[i], fmt::format("{}[{}]", path, i), decoded.emplace_back());
    }
    if (!failed()) out = std::move(decoded);
  }

  bool failed() const noexcept { return error_.has_value(); }
  Error takeError() { return std::move(*error_); }

 private:
  void mismatch(const std::string& path, std::string_view expected, const toml::node& node) {
    error_ = Error(fmt::format("{}: expected {}, got {} ({})", path, expected, typeDescription(node),
                               sourcePosition(node.source().begin)));
  }

  std::optional<Error> error_;
};

void decodeSettings(Decoder& d, const toml::table& table, ConfigSettings& out) {
  d.key(table, "settings", "fps", out.FPS);
  d.key(table, "settings", "motion", out.Motion);
  d.key(table, "settings", "approx_char_width", out.ApproxCharWidth);
  d.key(table, "settings", "max_art_columns", out.MaxArtColumns);
  d.key(table, "settings", "title_reserve_columns", out.TitleReserveColumns);
  d.key(table, "settings", "rotation_hold_frames", out.RotationHoldFrames);
  d.key(table, "settings", "rotation_blend_frames", out.RotationBlendFrames);
  d.key(table, "settings", "detect_child_process", out.DetectChildProcess);
  d.key(table, "settings", "title_markup", out.TitleMarkup);
  d.key(table, "settings", "pause_hidden_art", out.PauseHiddenArt);
}

void decodeAudio(Decoder& d, const toml::table& table, ConfigAudio& out) {
  d.key(table, "audio", "device", out.Device);
  d.key(table, "audio", "sensitivity", out.Sensitivity);
  d.key(table, "audio", "motion", out.Motion);
}

void decodeIndicators(Decoder& d, const toml::table& table, ConfigIndicators& out) {
  d.key(table, "indicators", "unregistered", out.Unregistered);
  d.key(table, "indicators", "pending", out.Pending);
  d.key(table, "indicators", "registered", out.Registered);
  d.key(table, "indicators", "pinned", out.Pinned);
}

void decodeGlyphs(Decoder& d, const toml::table& table, ConfigGlyphs& out) {
  const std::array<std::pair<std::string_view, std::string*>, 12> keys{{
      {"aurora_bars", &out.AuroraBars},
      {"aurora_dots", &out.AuroraDots},
      {"aurora_sparkles", &out.AuroraSparkles},
      {"shade_ramp", &out.ShadeRamp},
      {"spectrum_bars", &out.SpectrumBars},
      {"spectrum_left", &out.SpectrumLeft},
      {"spectrum_right", &out.SpectrumRight},
      {"radar_levels", &out.RadarLevels},
      {"radar_sweep", &out.RadarSweep},
      {"constellation_stars", &out.ConstellationStar},
      {"circuit_tiles", &out.CircuitTiles},
      {"comet_trail", &out.CometTrail},
  }};
  for (const auto& [key, target] : keys) d.key(table, "glyphs", key, *target);
}

void decodeIcons(Decoder& d, const toml::table& table, std::map<std::string, std::string>& out) {
  for (const auto& [key, node] : table) {
    std::string icon;
    d.value(node, childPath("icons", key.str()), icon);
    if (d.failed()) return;
    out.insert_or_assign(std::string(key.str()), std::move(icon));
  }
}

void decodeAnimations(Decoder& d, const toml::table& table, std::map<std::string, FrameAnimation>& out) {
  for (const auto& [key, node] : table) {
    const std::string path = childPath("animation", key.str());
    const toml::table* animationTable = d.table(node, path);
    if (animationTable == nullptr) return;
    FrameAnimation animation;
    d.textList(*animationTable, path, "frames", animation.Frames);
    d.key(*animationTable, path, "fill", animation.Fill);
    if (d.failed()) return;
    out.insert_or_assign(std::string(key.str()), std::move(animation));
  }
}

Result<Config> decode(const toml::table& document) {
  Decoder d;
  Config config;
  if (const auto* table = d.optionalTable(document, "", "settings")) decodeSettings(d, *table, config.Settings);
  if (const auto* table = d.optionalTable(document, "", "audio")) decodeAudio(d, *table, config.Audio);
  if (const auto* table = d.optionalTable(document, "", "rotation")) {
    d.textList(*table, "rotation", "presets", config.Rotation.Presets);
  }
  if (const auto* table = d.optionalTable(document, "", "indicators")) {
    decodeIndicators(d, *table, config.Indicators);
  }
  if (const auto* table = d.optionalTable(document, "", "glyphs")) decodeGlyphs(d, *table, config.Glyphs);
  if (const auto* table = d.optionalTable(document, "", "icons")) decodeIcons(d, *table, config.Icons);
  if (const auto* table = d.optionalTable(document, "", "animation")) {
    decodeAnimations(d, *table, config.Animation);
  }
  if (d.failed()) return std::unexpected(d.takeError());
  return config;
}

}  // namespace

Status validateConfigCompatibility(std::string_view bytes) {
  auto document = parseToml(bytes);
  if (!document) return std::unexpected(std::move(document).error());
  return checkCompatibility(*document);
}

Result<Config> decodeConfigText(std::string_view bytes) {
  auto document = parseToml(bytes);
  if (!document) return std::unexpected(std::move(document).error());
  if (auto compatible = checkCompatibility(*document); !compatible) {
    return std::unexpected(std::move(compatible).error());
  }
  return decode(*document);
}

}  // namespace quorvex
