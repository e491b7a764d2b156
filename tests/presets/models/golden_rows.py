# SPDX-License-Identifier: MIT
"""The grid of golden rows for the per-family models, and the spread of audio snapshots their sound
forms are checked at; golden_table prints them.
"""

import golden_table
import reference_engine
from reference_engine import INF, MS, NAN  # noqa: F401 (domino and square read G.MS)

# The cap on the art width the golden strips are drawn at, beyond the default so that widths past
# it are drawn too.
MAX_ART_COLUMNS = 300

SEEDS = [0, 0x5EED, 0xDEADBEEFCAFEBABE]


class Onset:
    def __init__(self, id, sequence, age_ns, strength, region, position):
        self.id = id
        self.sequence = sequence
        self.age_ns = age_ns
        self.strength = strength
        self.region = region
        self.position = position


class Snapshot:
    def __init__(self, active=True, level=0.0, bass=0.0, low_mid=0.0, high_mid=0.0, treble=0.0,
                 onsets=(), onset_count=None):
        self.active = active
        self.level = level
        self.bass = bass
        self.low_mid = low_mid
        self.high_mid = high_mid
        self.treble = treble
        self.onsets = list(onsets)
        self.onset_count = len(self.onsets) if onset_count is None else onset_count

    def valid_onsets(self):
        """The onsets readers walk: the first min(OnsetCount, 8), none for a negative count."""
        count = min(max(self.onset_count, 0), 8)
        return (self.onsets + [Onset(0, 0, 0, 0.0, 0, 0.0)] * 8)[:count]


def newest_onset(s, region):
    best = None
    for onset in s.valid_onsets():
        if onset.region == region and (best is None or onset.id > best.id):
            best = onset
    return best


# Silence, loud bass, loud treble, fresh onsets, onsets at their age limits, NaN and infinite
# fields, more onsets than the calm response leaves, counts outside 0..8.
SNAPSHOTS = [
    Snapshot(active=False),
    Snapshot(active=False, level=0.9, bass=1.0, treble=0.9,
             onsets=[Onset(3, 1, 10 * MS, 0.95, 0, 0.5)]),
    Snapshot(),
    Snapshot(level=0.8, bass=1.0, low_mid=0.3),
    Snapshot(level=0.6, high_mid=0.7, treble=0.9),
    Snapshot(level=0.5, bass=0.4, onsets=[Onset(11, 1, 0, 0.95, 0, 0.0)]),
    Snapshot(level=0.7, bass=0.7, low_mid=0.5, treble=0.6,
             onsets=[Onset(20, 4, 50 * MS, 0.9, 0, -1.0), Onset(21, 2, 300 * MS, 0.8, 1, 1.0),
                     Onset(22, 9, 700 * MS, 0.6, 2, 0.5)]),
    Snapshot(level=0.4, bass=0.2, treble=0.35,
             onsets=[Onset(30, 3, 1050 * MS - 1, 0.95, 0, 0.3), Onset(31, 5, 1050 * MS, 0.95, 1, -0.3),
                     Onset(32, 2, 178 * MS, 0.7, 2, 0.02)]),
    Snapshot(level=0.6, bass=0.3, low_mid=1.0, treble=1.0,
             onsets=[Onset(40, 2, 160 * MS, 1.0, 0, 0.039), Onset(41, 1, 299 * MS, 0.0, 1, -0.04)]),
    Snapshot(level=0.5, bass=0.5, treble=0.5,
             onsets=[Onset(50, 1, 120 * MS, 0.9, 0, NAN), Onset(51, 1, 90 * MS, 0.9, 1, INF),
                     Onset(52, 2, 60 * MS, 0.9, 2, -INF)]),
    Snapshot(level=NAN, bass=NAN, low_mid=NAN, treble=NAN,
             onsets=[Onset(60, 6, 200 * MS, NAN, 0, 0.6)]),
    Snapshot(level=0.3, bass=0.6, onsets=[Onset(70, 1, 400 * MS, 0.7, 1, 0.9)]),
    Snapshot(level=0.55, bass=0.8, low_mid=0.4, treble=0.45,
             onsets=[Onset(80 + k, 1 + k, (90 + 110 * k) * MS, 0.5 + 0.08 * k, k % 3, -0.9 + 0.4 * k)
                     for k in range(5)]),
    Snapshot(level=0.45, bass=0.3, onsets=[Onset(90 + k, 7 + k, (100 + 50 * k) * MS, 0.8, k % 3, 0.1 * k)
                                           for k in range(8)], onset_count=12),
    Snapshot(level=0.45, bass=0.3, onsets=[Onset(99, 1, 100 * MS, 0.8, 0, 0.2)], onset_count=-2),
    Snapshot(level=0.6, bass=0.9, onsets=[Onset(0, 0, 20 * MS, 0.85, 0, 0.0), Onset(5, 0, 40 * MS, 0.85, 1, 0.5)]),
    Snapshot(level=0.6, bass=0.5, onsets=[Onset(120, 2, -5 * MS, 0.9, 0, 0.1)]),
    Snapshot(level=1e12, bass=1e12, low_mid=1e12, treble=1e12,
             onsets=[Onset(130, 1, 30 * MS, 1e12, 0, 0.4), Onset(131, 3, 10 * MS, -1e12, 1, -0.4)]),
    Snapshot(level=0.9, bass=0.1, onsets=[Onset(140, 2**64 - 1, 80 * MS, 1.0, 0, -0.7),
                                          Onset(141, 0, 10 * MS, 0.5, 5, 0.0)]),
    Snapshot(level=0.35, bass=0.65, onsets=[Onset(150, 40, 2000 * MS, 0.75, 0, 0.8)]),
]


def set_seed(seed):
    reference_engine.SEED = seed


def golden_snapshot(s):
    """A snapshot of SNAPSHOTS as the C++ test hands it to the renderer: the fields the models
    leave out are 0, capture is available exactly when active."""
    return golden_table.Snapshot(
        active=s.active, level=s.level, bass=s.bass, low_mid=s.low_mid, high_mid=s.high_mid, treble=s.treble,
        onsets=[golden_table.Onset(o.id, o.age_ns, o.strength, o.region, o.position, sequence=o.sequence)
                for o in s.onsets],
        onset_count=s.onset_count)


def print_golden(family, plain, widths, phases, sound, sound_widths, sound_frames, extra_plain=(),
                 extra_snapshots=(), extra_sound=()):
    """Prints a family's .inc: the plain renderer at every width and phase, each pair at one of the
    seeds, and the sound renderer at every snapshot and sound width, at two of the frames; then
    the extra plain rows (seed, width, phase) and the extra sound rows (seed, snapshot, width,
    frame) at SNAPSHOTS followed by the extra snapshots."""
    plain_rows = []
    for wi, width in enumerate(widths):
        for pi, phase in enumerate(phases):
            seed = SEEDS[(wi + pi) % len(SEEDS)]
            set_seed(seed)
            plain_rows.append((seed, MAX_ART_COLUMNS, width, phase, plain(width, phase)))
    sound_rows = []
    for si, snapshot in enumerate(SNAPSHOTS):
        for wi, width in enumerate(sound_widths):
            for k in range(2):
                frame = sound_frames[(si + 2 * wi + 3 * k) % len(sound_frames)]
                seed = SEEDS[(si + wi + k) % len(SEEDS)]
                set_seed(seed)
                sound_rows.append((seed, si, MAX_ART_COLUMNS, width, frame, sound(width, frame, snapshot)))
    for seed, width, phase in extra_plain:
        set_seed(seed)
        plain_rows.append((seed, MAX_ART_COLUMNS, width, phase, plain(width, phase)))
    snapshots = SNAPSHOTS + list(extra_snapshots)
    for seed, si, width, frame in extra_sound:
        set_seed(seed)
        sound_rows.append((seed, si, MAX_ART_COLUMNS, width, frame, sound(width, frame, snapshots[si])))
    set_seed(0)
    golden_table.print_golden("tests/presets/models/%s.py" % family, family, plain_rows,
                              [golden_snapshot(s) for s in snapshots], sound_rows)
