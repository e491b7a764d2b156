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
#include "text/closest_names.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Syntax errors and type mismatches both end their loadMessage with this text in parentheses. The
// shorter message field leaves it out, because the place travels beside it as a ConfigPlace.
std::string sourcePosition(const toml::source_position& position) {
  return fmt::format("line {}, column {}", position.line, position.column);
}

// Debian's TOML library recurses once per level without a limit: a key nested 40,000 levels
// deep overflows the stack. No configuration of ours needs more than a handful.
constexpr std::size_t kMaximumNesting = 64;

// The place is where the node itself begins, so for a key with a plain value it is the value and
// not the key: in `fps = "fast"` the text starts at column 7, and 7 is what gets reported.
ConfigPlace placeOf(const toml::node& node) { return {node.source().begin.line, node.source().begin.column}; }

// Gives either the parsed tree or one finished problem that readConfigText can append as it is.
// Callers walk the tree through raw node pointers, so the returned table has to outlive every use
// of them.
std::expected<toml::table, PlacedConfigProblem> parseToml(std::string_view bytes) {
  // This must come before toml::parse: a stack overflow is not an exception, so the handler below
  // could not turn it into a problem.
  if (tomlNestsDeeperThan(bytes, kMaximumNesting)) {
    const std::string message =
        fmt::format("config nests tables, keys or arrays more than {} levels deep", kMaximumNesting);
    // The place stays 0:0 because only the depth is known here. loadConfig then shows the path
    // without a line, and its sort puts the problem first.
    return std::unexpected(PlacedConfigProblem{.isError = true, .key = {}, .message = message, .place = {}, .loadMessage = message});
  }
  try {
    return toml::parse(bytes);
  } catch (const toml::parse_error& error) {
    // The description is copied into strings of its own, since the exception object ends with this
    // handler.
    const toml::source_position& at = error.source().begin;
    return std::unexpected(PlacedConfigProblem{
        .isError = true,
        .key = {},
        .message = std::string(error.description()),
        .place = {at.line, at.column},
        .loadMessage = fmt::format("{} ({})", error.description(), sourcePosition(at))});
  }
}

// The keys of the older schema, each with the rename that fixes it; every one is an error.
void checkCompatibility(const toml::table& document, ConfigReading& reading) {
  // The same text serves as message and loadMessage, so unlike a type mismatch an obsolete key is
  // reported at load without line and column. Its place is still recorded for the problem list.
  const auto obsolete = [&](std::string key, const toml::node& node, std::string message) {
    reading.problems.push_back(
        {.isError = true, .key = std::move(key), .message = message, .place = placeOf(node), .loadMessage = message});
  };
  // Any node called showcase counts, table or not. The two checks below look inside `settings` and
  // `audio` only when those are tables; if they are not, decode reports the wrong type.
  if (const toml::node* showcase = document.get("showcase")) {
    obsolete("showcase", *showcase, "obsolete [showcase] config section; rename it to [rotation]");
  }
  if (const auto* settingsTable = document.get_as<toml::table>("settings")) {
    for (const std::string_view old : {"showcase_hold_frames", "showcase_blend_frames"}) {
      if (const toml::node* node = settingsTable->get(old)) {
        std::string renamed(old);
        // Swaps the first 9 characters and keeps the rest: `showcase_hold_frames` becomes
        // `rotation_hold_frames`.
        renamed.replace(0, std::string_view("showcase_").size(), "rotation_");
        obsolete(fmt::format("settings.{}", old), *node,
                 fmt::format("obsolete settings.{} option; rename it to settings.{}", old, renamed));
      }
    }
  }
  if (const auto* audioTable = document.get_as<toml::table>("audio")) {
    // The value is not looked at, so even `backend = "parec"` is an error.
    if (const toml::node* backend = audioTable->get("backend")) {
      obsolete("audio.backend", *backend, "audio.backend is not supported; parec is the only production audio backend");
    }
  }
}

// A key as it is written in a message: bare keys as they are, any other quoted with escapes, so
// that a key holding a line break still gives a one-line message.
std::string keyText(std::string_view key) {
  // The empty key needs its own test: all_of is true for an empty range, and the key would
  // otherwise vanish from the path, leaving something like `icons.` with nothing after the dot.
  const bool bare = !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? std::string(key) : quoteForMessage(key);
}

// The parent must already be in its written form, as only the new key goes through keyText. An
// empty parent means the top of the document: "" and `settings` give `settings`, then `settings`
// and `fps` give `settings.fps`.
std::string childPath(std::string_view parent, std::string_view key) {
  return parent.empty() ? keyText(key) : fmt::format("{}.{}", parent, keyText(key));
}

// The words are chosen to follow "got" in a mismatch message. There is no default case, so a
// compiler that checks switches over enums can point out a type left unhandled.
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
  // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992.
  if (const auto* whole = node.as_integer()) {
    out = static_cast<double>(whole->get());
    return true;
  }
  return false;
}
// Like the other overloads, this one leaves `out` as it was when the type does not match; the
// callers rely on that to keep defaults.
bool convert(const toml::node& node, std::int64_t& out) {
  const auto* whole = node.as_integer();
  if (whole != nullptr) out = whole->get();
  return whole != nullptr;
}
// Only true and false pass; 0 and 1 are integers and give a mismatch.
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

// T has to be one of the four types that convert takes. A new type needs both a convert overload
// and a description here.
template <class T>
constexpr std::string_view expectedDescription() {
  if constexpr (std::is_same_v<T, double>) return "a floating-point number";
  if constexpr (std::is_same_v<T, std::int64_t>) return "an integer";
  if constexpr (std::is_same_v<T, bool>) return "a boolean";
  if constexpr (std::is_same_v<T, std::string>) return "text";
}

// Walks the document and keeps every error, in the order met; each value is decoded on its own,
// so one wrong value does not hide the next. It also notes where each key it decoded was.
class Decoder {
 public:
  // Keeps a reference, so the reading must outlive the decoder.
  explicit Decoder(ConfigReading& reading) : reading_(reading) {}

  // Returns null after recording the error, so a caller only has to skip the table.
  const toml::table* table(const toml::node& node, const std::string& path) {
    note(path, node);
    const auto* found = node.as_table();
    if (found == nullptr) mismatch(path, "a table", node);
    return found;
  }
  // Null means either that the key is absent, which is no problem, or that it is not a table,
  // which has been recorded. decode treats both alike and keeps the defaults of that section.
  const toml::table* optionalTable(const toml::table& parent, std::string_view parentPath, std::string_view key) {
    const toml::node* node = parent.get(key);
    return node == nullptr ? nullptr : table(*node, childPath(parentPath, key));
  }

  template <class T>
  bool value(const toml::node& node, const std::string& path, T& out) {
    // Noted before the conversion, so a key whose value has the wrong type still has a place.
    note(path, node);
    if (convert(node, out)) return true;
    mismatch(path, expectedDescription<T>(), node);
    return false;
  }
  // An absent key is not an error: `out` is left alone and the default in the record stands.
  template <class T>
  void key(const toml::table& table, std::string_view tablePath, std::string_view key, T& out) {
    if (const toml::node* node = table.get(key)) value(*node, childPath(tablePath, key), out);
  }
  // Being the more specialized template, this overload is picked for optional fields; the one
  // above would deduce T as the optional itself, for which there is no convert.
  template <class T>
  void key(const toml::table& table, std::string_view tablePath, std::string_view key, std::optional<T>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    // Decoding goes through a temporary so that a value of the wrong type does not leave the
    // optional holding an empty T.
    T decoded{};
    if (value(*node, childPath(tablePath, key), decoded)) out = std::move(decoded);
  }

  // All or nothing: `out` is replaced only when each element is text, so a list never arrives with
  // gaps. An empty array counts as whole and replaces `out` with an empty list.
  void textList(const toml::table& table, std::string_view tablePath, std::string_view key,
                std::vector<std::string>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    const std::string path = childPath(tablePath, key);
    note(path, *node);
    const auto* array = node->as_array();
    if (array == nullptr) {
      mismatch(path, "an array of text", *node);
      return;
    }
    std::vector<std::string> decoded;
    decoded.reserve(array->size());
    bool whole = true;
    for (std::size_t i = 0; i < array->size(); ++i) {
      // value() must stay on the left of &&, or checking would stop at the first bad element. For
      // `["a", 1, 2]` both `[1]` and `[2]` are reported, and `out` keeps its old content.
      whole = value((*array)[i], fmt::format("{}[{}]", path, i), decoded.emplace_back()) && whole;
    }
    if (whole) out = std::move(decoded);
  }

 private:
  // The path text is the lookup key: loadConfig builds `rotation.presets[0]` and the like itself
  // to find a place, so the spelling used here and there must agree.
  void note(const std::string& path, const toml::node& node) { reading_.places.insert_or_assign(path, placeOf(node)); }

  // Records the problem twice over: the short message for lists that show key and place
  // separately, and a self-contained loadMessage for a load that reports a single line.
  void mismatch(const std::string& path, std::string_view expected, const toml::node& node) {
    const std::string message = fmt::format("expected {}, got {}", expected, typeDescription(node));
    reading_.problems.push_back({.isError = true,
                                 .key = path,
                                 .message = message,
                                 .place = placeOf(node),
                                 .loadMessage = fmt::format("{}: {} ({})", path, message,
                                                            sourcePosition(node.source().begin))});
  }

  ConfigReading& reading_;
};

// Each key read here must also be in the `settings` entry of knownTables, or it would be decoded
// and then warned about as unknown. The same goes for the audio, indicators and glyphs functions.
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
  // Pairs each key with the field it fills. The pointers lead into `out` and are used only during
  // this call.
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
    // The path carries the key as written for messages, quoted if needed, while the map stores the
    // raw key. An entry that is not text is reported and skipped; the others are kept.
    if (d.value(node, childPath("icons", key.str()), icon)) out.insert_or_assign(std::string(key.str()), std::move(icon));
  }
}

void decodeAnimations(Decoder& d, const toml::table& table, std::map<std::string, FrameAnimation>& out) {
  for (const auto& [key, node] : table) {
    const std::string path = childPath("animation", key.str());
    const toml::table* animationTable = d.table(node, path);
    // The error is already recorded by table(); the remaining animations are still decoded.
    if (animationTable == nullptr) continue;
    FrameAnimation animation;
    d.textList(*animationTable, path, "frames", animation.Frames);
    d.key(*animationTable, path, "fill", animation.Fill);
    // Inserted even when `frames` or `fill` had the wrong type; the failed field then keeps its
    // default, and the recorded error tells of it.
    out.insert_or_assign(std::string(key.str()), std::move(animation));
  }
}

Config decode(const toml::table& document, ConfigReading& reading) {
  Decoder d(reading);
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
  return config;
}

// The keys each table knows; `[icons]` takes any key and each `[animation.NAME]` knows two.
struct KnownTable {
  std::string_view name;
  std::vector<std::string> keys;
};

// Built on the first call and kept for the whole run, so the returned reference and iterators into
// it stay valid. `backend` is listed under audio although nothing decodes it, because
// checkCompatibility already reports it.
const std::vector<KnownTable>& knownTables() {
  static const std::vector<KnownTable> tables{
      {"settings",
       {"fps", "motion", "approx_char_width", "max_art_columns", "title_reserve_columns", "rotation_hold_frames",
        "rotation_blend_frames", "detect_child_process", "title_markup", "pause_hidden_art",
        // the obsolete keys have errors of their own
        "showcase_hold_frames", "showcase_blend_frames"}},
      {"audio", {"device", "sensitivity", "motion", "backend"}},
      {"rotation", {"presets"}},
      {"indicators", {"unregistered", "pending", "registered", "pinned"}},
      {"glyphs",
       {"aurora_bars", "aurora_dots", "aurora_sparkles", "shade_ramp", "spectrum_bars", "spectrum_left",
        "spectrum_right", "radar_levels", "radar_sweep", "constellation_stars", "circuit_tiles", "comet_trail"}},
      {"icons", {}},
      {"animation", {}},
  };
  return tables;
}

// The hint is added only when closestNames finds a candidate in `known`.
std::string ignoredMessage(std::string_view what, std::string_view name, std::span<const std::string> known) {
  const std::vector<std::string> closest = closestNames(name, known);
  if (closest.empty()) return fmt::format("unknown {}, ignored", what);
  return fmt::format("unknown {}, ignored; did you mean {}?", what, alternativesText(closest));
}

// loadMessage stays empty because a warning never fails a load.
void warnUnknown(ConfigReading& reading, const std::string& key, const toml::node& node, std::string message) {
  reading.problems.push_back(
      {.isError = false, .key = key, .message = std::move(message), .place = placeOf(node), .loadMessage = {}});
}

// Keys and tables the schema does not name are ignored, but never without a word.
void warnAboutUnknownKeys(const toml::table& document, ConfigReading& reading) {
  std::vector<std::string> tableNames;
  for (const KnownTable& known : knownTables()) tableNames.emplace_back(known.name);
  tableNames.emplace_back("showcase");
  for (const auto& [key, node] : document) {
    const auto known = std::ranges::find(knownTables(), key.str(), &KnownTable::name);
    if (known == knownTables().end()) {
      // checkCompatibility has already made this an error, so a warning would report it twice.
      if (key.str() == "showcase") continue;
      // Also catches a key written above the first table header, such as a lone `fps = 25`. An
      // unknown table gets this single warning; its contents are not examined.
      warnUnknown(reading, keyText(key.str()), node,
                  ignoredMessage(node.is_table() ? "table" : "key", key.str(), tableNames));
      continue;
    }
    const auto* table = node.as_table();
    if (table == nullptr) continue;  // a type error already
    // The entry for icons has an empty key list, so without this line each icon would be called
    // unknown. Animation has an empty list too and is handled one level deeper below.
    if (known->name == "icons") continue;
    if (known->name == "animation") {
      static const std::vector<std::string> animationKeys{"frames", "fill"};
      for (const auto& [name, animation] : *table) {
        const auto* animationTable = animation.as_table();
        // decodeAnimations has already reported an animation that is not a table.
        if (animationTable == nullptr) continue;
        const std::string animationPath = childPath("animation", name.str());
        for (const auto& [inner, innerNode] : *animationTable) {
          if (std::ranges::find(animationKeys, inner.str()) != animationKeys.end()) continue;
          warnUnknown(reading, childPath(animationPath, inner.str()), innerNode,
                      ignoredMessage("key", inner.str(), animationKeys));
        }
      }
      continue;
    }
    for (const auto& [inner, innerNode] : *table) {
      if (std::ranges::find(known->keys, inner.str()) != known->keys.end()) continue;
      warnUnknown(reading, childPath(known->name, inner.str()), innerNode,
                  ignoredMessage("key", inner.str(), known->keys));
    }
  }
}

}  // namespace

// Looks at syntax and obsolete keys only, so a file that passes can still fail to decode. With
// several obsolete keys the one returned follows the order of checkCompatibility, not of the file.
Status validateConfigCompatibility(std::string_view bytes) {
  auto document = parseToml(bytes);
  if (!document) return fail(document.error().loadMessage);
  ConfigReading reading;
  checkCompatibility(*document, reading);
  if (!reading.problems.empty()) return fail(reading.problems.front().loadMessage);
  return {};
}

ConfigReading readConfigText(std::string_view bytes) {
  ConfigReading reading;
  auto document = parseToml(bytes);
  if (!document) {
    reading.problems.push_back(std::move(document).error());
    // `config` stays empty on this path alone, which is how loadConfig knows there is nothing to
    // apply.
    return reading;
  }
  checkCompatibility(*document, reading);
  // Runs even when obsolete keys were found, so one reading shows all problems together. A filled
  // `config` therefore does not mean the file had no errors.
  Config config = decode(*document, reading);
  warnAboutUnknownKeys(*document, reading);
  reading.config = std::move(config);
  return reading;
}

Result<Config> decodeConfigText(std::string_view bytes) {
  ConfigReading reading = readConfigText(bytes);
  // The projection passes over warnings, so a file with nothing worse than unknown keys still
  // decodes.
  if (const auto firstError = std::ranges::find_if(reading.problems, &PlacedConfigProblem::isError);
      firstError != reading.problems.end()) {
    return fail(firstError->loadMessage);
  }
  // `config` holds a value here: it is missing only after a syntax error, which is itself an error
  // and was returned above.
  return std::move(*reading.config);
}

}  // namespace quorvex
