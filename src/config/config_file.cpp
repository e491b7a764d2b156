// SPDX-License-Identifier: MIT
#include "config/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

#include <fmt/format.h>

#include "common/regular_file.hpp"
#include "common/system_calls.hpp"
#include "common/unique_fd.hpp"
#include "config/apply_config.hpp"
#include "config/config_decode.hpp"
#include "config/paths.hpp"
#include "engine/registry.hpp"
#include "text/closest_names.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Like `mkdir -p`: existing directories (or links to them) are fine, anything else in the way
// is "not a directory".
Status makeDirectories(const std::string& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return std::unexpected(Error::fromErrno("mkdir " + directory, ENOTDIR));
  }
  const std::string parent = parentDirectory(directory);
  if (parent != directory) {
    if (auto made = makeDirectories(parent); !made) return made;
  }
  if (::mkdir(directory.c_str(), 0755) != 0) {
    const int cause = errno;
    // Another process may have made it in the meantime.
    if (::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
    return std::unexpected(Error::fromErrno("mkdir " + directory, cause));
  }
  return {};
}

Error alreadyExists(const std::string& path) { return Error(textForMessage(path) + " already exists"); }

// Far above any real configuration, small enough that a hostile one costs nothing to refuse.
constexpr std::size_t kMaximumConfigBytes = 1024 * 1024;

}  // namespace

Status loadConfig(const std::string& path, std::vector<ConfigProblem>* problems, ConfigErrors onErrors) {
  if (path.empty()) return {};
  auto bytes = readRegularFile(path, kMaximumConfigBytes);
  if (!bytes) {
    if (bytes.error().errnum() == ENOENT) return {};
    return std::unexpected(std::move(bytes).error());
  }
  ConfigReading reading = readConfigText(*bytes);
  const std::string shownPath = textForMessage(path);
  const auto where = [&](const ConfigPlace& place) {
    if (place.line == 0) return shownPath;
    return fmt::format("{}:{}:{}", shownPath, place.line, place.column);
  };
  // The error that fails the load is the first in the reading's order (syntax, obsolete keys,
  // types); the problems are listed in the file's order, so that a user mends it from the top.
  std::optional<std::string> loadError;
  if (const auto firstError = std::ranges::find_if(reading.problems, &PlacedConfigProblem::isError);
      firstError != reading.problems.end()) {
    loadError = firstError->loadMessage;
  }
  std::ranges::stable_sort(reading.problems, [](const PlacedConfigProblem& a, const PlacedConfigProblem& b) {
    return std::tie(a.place.line, a.place.column) < std::tie(b.place.line, b.place.column);
  });
  if (problems != nullptr) {
    for (const PlacedConfigProblem& problem : reading.problems) {
      problems->push_back(
          {.isError = problem.isError, .where = where(problem.place), .key = problem.key, .message = problem.message});
    }
  }
  if (!reading.config || (loadError && onErrors == ConfigErrors::applyNothing)) return fail(*loadError);
  applyConfig(*reading.config);
  for (const auto& [key, place] : reading.places) recordSettingOrigin(key, where(place));

  // Unknown names are left out of the rotation, never without a word.
  const std::vector<std::string>& rotation = reading.config->Rotation.Presets;
  const Status outcome = loadError ? fail(*loadError) : Status();
  if (problems == nullptr || rotation.empty()) return outcome;
  std::vector<std::string> known;
  for (const auto& [name, renderer] : presetRegistry) known.push_back(name);
  // Hints cost a comparison with every preset; a list of thousands of unknown names gets them for
  // its first few only.
  constexpr std::size_t kMostHints = 32;
  std::size_t unknown = 0;
  for (std::size_t i = 0; i < rotation.size(); ++i) {
    if (presetRegistry.contains(rotation[i])) continue;
    ++unknown;
    const std::string key = fmt::format("rotation.presets[{}]", i);
    std::string message = fmt::format("unknown preset {}, left out of the rotation", quoteForMessage(rotation[i]));
    if (const auto closest = unknown <= kMostHints ? closestNames(rotation[i], known) : std::vector<std::string>();
        !closest.empty()) {
      message += fmt::format("; did you mean {}?", alternativesText(closest));
    }
    problems->push_back({.isError = false, .where = where(reading.places[key]), .key = key, .message = message});
  }
  if (unknown == rotation.size()) {
    problems->push_back({.isError = false,
                         .where = where(reading.places["rotation.presets"]),
                         .key = "rotation.presets",
                         .message = "no preset of the list is known, so the built-in rotation plays"});
  }
  return outcome;
}

Status initConfig(const std::string& path) {
  if (path.empty()) return fail("config path is empty");
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::unexpected(alreadyExists(path));
  if (errno != ENOENT) return std::unexpected(Error::fromErrno("stat " + path, errno));
  if (auto made = makeDirectories(parentDirectory(path)); !made) return made;

  // O_EXCL also refuses a symbolic link, dangling or not, so a file that appeared since the
  // check above is never overwritten and no link is followed.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) {
    if (errno == EEXIST) return std::unexpected(alreadyExists(path));
    return std::unexpected(Error::fromErrno("open " + path, errno));
  }
  Status written = writeAll(fd.get(), exampleConfigText(), path);
  if (written && ::close(fd.release()) != 0) {
    written = std::unexpected(Error::fromErrno("close " + path, errno));
  }
  // A half-written example would block the next --init-config and fail to load; the file is
  // ours (created exclusively above), so take it away again.
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace quorvex
