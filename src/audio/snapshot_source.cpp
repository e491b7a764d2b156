// SPDX-License-Identifier: MIT
#include "audio/snapshot_source.hpp"

#include "audio/meter.hpp"

namespace quorvex {

// Bound to the shared meter from the start; with no capture running it gives what "no capture"
// gives: the all-zero snapshot.
SoundSnapshotSource soundSnapshotSource = [] { return sharedAudioMeter.snapshot(); };

}  // namespace quorvex
