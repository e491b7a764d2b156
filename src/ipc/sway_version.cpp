// SPDX-License-Identifier: MIT
#include "ipc/sway_version.hpp"

#include <optional>

#include <fmt/format.h>

#include "ipc/json_decode.hpp"

namespace quorvex {

// Reads a version reply into SwayVersion and answers from it which release-dependent behaviour to
// expect.
Result<SwayVersion> DecodeSwayVersion(std::string_view json) {
  std::optional<std::int64_t> major;
  std::optional<std::int64_t> minor;
  std::optional<std::int64_t> patch;
  SwayVersion version;
  // Each call parses the text anew for one key; the chain of tests keeps the first error from
  // being overwritten by a later read.
  Status decoded = json::readDocumentKey(json, "major", major);
  if (decoded) decoded = json::readDocumentKey(json, "minor", minor);
  if (decoded) decoded = json::readDocumentKey(json, "patch", patch);
  if (decoded) decoded = json::readDocumentKey(json, "human_readable", version.HumanReadable);
  // Catches an absent and a null "major" alike, and makes the dereference below valid.
  if (decoded && !major) decoded = fail("no \"major\" version");
  if (!decoded) return std::unexpected(std::move(decoded).error());
  version.Major = *major;
  version.Minor = minor.value_or(0);
  version.Patch = patch.value_or(0);
  if (version.HumanReadable.empty()) version.HumanReadable = fmt::format("{}.{}", version.Major, version.Minor);
  version.Known = true;
  return version;
}

TabWidthRule tabWidthRuleOf(const SwayVersion& version) noexcept {
  // The parts are compared as numbers, so 1.10 comes after 1.9. An unknown version also gets
  // roundedEdges.
  return version.atLeast(1, 10) ? TabWidthRule::roundedEdges : TabWidthRule::remainderOnLast;
}

bool emptyFormatKeepsOldText(const SwayVersion& version) noexcept { return version.atLeast(1, 10); }

bool sendsOutputEvents(const SwayVersion& version) noexcept { return version.atLeast(1, 9); }

}  // namespace quorvex
