#include "audio/snapshot.hpp"

namespace quorvex {

// Until the meter is bound, the source gives what "no capture" gives: the all-zero snapshot.
SoundSnapshotSource soundSnapshotSource = [] { return audioSnapshot{}; };

}  // namespace quorvex
