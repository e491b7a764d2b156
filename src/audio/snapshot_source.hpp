// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "audio/snapshot.hpp"

namespace quorvex {

// Every reader of audio goes through this, so tests can substitute a fixed snapshot. At process
// start it reads the shared audio meter; with no capture running that gives the all-zero
// snapshot.
using SoundSnapshotSource = std::function<AudioSnapshot()>;
extern SoundSnapshotSource soundSnapshotSource;

}  // namespace quorvex
