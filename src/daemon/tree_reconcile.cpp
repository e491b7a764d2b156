// SPDX-License-Identifier: MIT
#include "daemon/tree_reconcile.hpp"

#include <algorithm>

namespace quorvex {

void TreeReconcile::noteChange(Clock::time_point now) {
  if (!firstChange_) firstChange_ = now;
  lastChange_ = now;
}

void TreeReconcile::noteFetched(Clock::time_point now, bool succeeded) {
  lastFetch_ = now;
  // A failed fetch confirmed nothing: the changes wait for the next one, a second later.
  if (succeeded) firstChange_.reset();
}

std::optional<TreeReconcile::Clock::time_point> TreeReconcile::dueAt() const {
  if (!firstChange_) return std::nullopt;
  Clock::time_point due = std::min(lastChange_ + kSettle, *firstChange_ + kInterval);
  if (lastFetch_) due = std::max(due, *lastFetch_ + kInterval);
  return due;
}

}  // namespace quorvex
