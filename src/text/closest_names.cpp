// SPDX-License-Identifier: MIT
#include "text/closest_names.hpp"

#include <algorithm>
#include <limits>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Optimal string alignment distance: Levenshtein plus a swap of two neighbouring bytes, which is
// the commonest typing slip ("fsp" for "fps").
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before the previous is what a swap looks back to.
  std::vector<std::size_t> beforePrevious(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], beforePrevious[j - 2] + 1);
      }
    }
    std::swap(beforePrevious, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// Hints are for typing slips in names a person types. A hostile file could ask for thousands of
// hints among thousands of long names; past these bounds there is no hint, and no stall.
constexpr std::size_t kLongestComparedName = 64;
constexpr std::size_t kMostCandidates = 1024;

}  // namespace

std::vector<std::string> closestNames(std::string_view name, std::span<const std::string> candidates,
                                      std::size_t limit) {
  std::vector<std::string> closest;
  if (name.size() > kLongestComparedName || candidates.size() > kMostCandidates) return closest;
  const std::size_t allowed = name.size() <= 4 ? 1 : 2;
  std::size_t best = std::numeric_limits<std::size_t>::max();
  for (const std::string& candidate : candidates) {
    if (candidate == name) return {};
    const std::size_t lengthGap = candidate.size() > name.size() ? candidate.size() - name.size()
                                                                  : name.size() - candidate.size();
    if (lengthGap > allowed) continue;
    const std::size_t distance = editDistance(name, candidate);
    if (distance > allowed || distance > best) continue;
    if (distance < best) {
      best = distance;
      closest.clear();
    }
    if (closest.size() < limit) closest.push_back(candidate);
  }
  return closest;
}

std::string alternativesText(std::span<const std::string> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += quoteForMessage(names[i]);
  }
  return text;
}

}  // namespace quorvex
