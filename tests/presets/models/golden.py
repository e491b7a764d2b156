# SPDX-License-Identifier: MIT
"""What the per-family models share besides the engine's primitives: the audio snapshots of the
golden strips of sound presets, the few snapshot helpers those presets need (written from the
description of the snapshot, not from the C++ code), the grid of seeds, widths, phases and frames,
and the rows of golden/<family>.inc, printed by golden_table.
A snapshot is a dict with the fields the sound presets read.
"""

import math

import golden_table
import reference_engine as engine
from reference_engine import BASS, GENERAL, HIGH, INF, MAX_ART_COLUMNS, MS, NAN


def snapshot(active=True, level=0.0, bass=0.0, low_mid=0.0, high_mid=0.0, treble=0.0, centroid=0.5,
             balance=0.0, bands=None, onsets=()):
    """onsets: (id, age in ns, strength, region, position) tuples, oldest first."""
    return {
        "active": active,
        "level": level,
        "bass": bass,
        "low_mid": low_mid,
        "high_mid": high_mid,
        "treble": treble,
        "centroid": centroid,
        "balance": balance,
        "bands": list(bands) if bands is not None else [0.0] * 32,
        "onsets": list(onsets),
    }


def falling_bands(top):
    return [top * (1 - i / 31) ** 1.5 for i in range(32)]


def rising_bands(top):
    return [top * (i / 31) ** 1.3 for i in range(32)]


def wavy_bands():
    return [0.5 + 0.45 * math.sin(0.7 * i + 0.3) for i in range(32)]


def general(age_ms, strength, position=0.0, onset_id=9):
    return (onset_id, int(age_ms * MS), strength, GENERAL, position)


# A spread of what the meter can hand a sound preset: silence, the loud ends of the spectrum,
# fresh onsets, onsets at the age limits of every effect (520, 650, 680, 720, 900 ms), and the
# untrusted numbers (NaN and infinite positions, a huge strength).
SNAPSHOTS = [
    ("silent", snapshot(active=False, centroid=0.0)),
    ("quiet capture", snapshot(active=False, level=0.02, bands=[0.9] * 32)),
    ("active, all zero", snapshot()),
    ("loud bass", snapshot(level=0.8, bass=1.0, low_mid=0.6, high_mid=0.2, treble=0.05, centroid=0.2,
                           balance=-0.3, bands=falling_bands(1.0))),
    ("loud treble", snapshot(level=0.7, bass=0.1, low_mid=0.3, high_mid=0.85, treble=0.95, centroid=0.85,
                             balance=0.6, bands=rising_bands(1.0))),
    ("fresh onsets", snapshot(level=0.6, bass=0.5, low_mid=0.45, high_mid=0.5, treble=0.5, centroid=0.55,
                              balance=0.2, bands=wavy_bands(),
                              onsets=[(3, 40 * MS, 0.8, BASS, -0.5), general(0, 0.95, 0.4, 5),
                                      (6, 10 * MS, 0.7, HIGH, 0.9)])),
    ("left onset", snapshot(level=0.4, bass=0.3, low_mid=0.3, high_mid=0.36, treble=0.31, bands=wavy_bands(),
                            onsets=[general(100, 0.8, -1.0)])),
    ("bass and high onsets only", snapshot(level=0.5, bass=0.7, bands=falling_bands(0.8),
                                           onsets=[(1, 0, 0.95, BASS, 0.0), (2, 0, 0.95, HIGH, 0.0)])),
    ("onset 519 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(519, 0.9, 0.3)])),
    ("onset 649 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(649, 0.9, 0.3)])),
    ("onset 650 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(650, 0.9, 0.3)])),
    ("onset 679 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(679, 0.95, -0.2)])),
    ("onset 680 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(680, 0.95, -0.2)])),
    ("onset 719 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(719, 0.95, 0.7)])),
    ("onset 720 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(720, 0.95, 0.7)])),
    ("onset 899 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(899, 0.9, 0.0)])),
    ("onset 900 ms", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(900, 0.9, 0.0)])),
    ("onset in the future", snapshot(level=0.3, bands=wavy_bands(), onsets=[general(-5, 0.9, 0.0)])),
    ("NaN fields", snapshot(level=0.5, bass=0.4, high_mid=0.5, treble=0.5, centroid=NAN, balance=NAN,
                            bands=wavy_bands(), onsets=[general(30, 0.9, NAN)])),
    ("infinite fields", snapshot(level=0.5, bass=0.4, high_mid=0.5, treble=0.5, centroid=INF, balance=-INF,
                                 bands=wavy_bands(), onsets=[general(30, 0.9, INF)])),
    ("huge strength", snapshot(level=0.5, bass=0.4, bands=wavy_bands(), onsets=[general(60, 1e12, -0.1)])),
]


def newest_onset(s, region):
    found = None
    for onset in s["onsets"]:
        if onset[3] == region and (found is None or onset[0] > found[0]):
            found = onset
    return found


def onset_fade(s, life_ms):
    """The newest general onset's strength easing to 0 over its life; 0 without one, before it
    was heard or after its life."""
    onset = newest_onset(s, GENERAL)
    if onset is None or not 0 <= onset[1] < life_ms * MS:
        return 0.0
    return (1 - engine.smooth(onset[1] / (life_ms * MS))) * onset[2]


SEEDS = [0, 0x5EED, 0xDEADBEEFCAFE]
FRAMES = [0, 1001, 10**9 + 9]


def golden_rows(plain, sound, plain_widths, phases, sound_widths):
    """The full grid at seed 0 and a smaller one at the other seeds: (plain rows, sound rows) as
    golden_table prints them, at max_art_columns 220."""
    plain_rows = []
    sound_rows = []
    for seed in SEEDS:
        engine.SEED = seed
        widths = plain_widths if seed == 0 else [5, 12, 40, 220]
        for width in widths:
            for phase in phases if seed == 0 else phases[::3]:
                plain_rows.append((seed, MAX_ART_COLUMNS, width, phase, plain(width, phase)))
        for index in range(len(SNAPSHOTS)) if seed == 0 else [3, 5]:
            for width in sound_widths if seed == 0 else [40]:
                for frame in FRAMES:
                    sound_rows.append((seed, index, MAX_ART_COLUMNS, width, frame,
                                       sound(width, frame, SNAPSHOTS[index][1])))
    engine.SEED = 0
    return plain_rows, sound_rows


def golden_snapshot(name, s):
    """A snapshot of SNAPSHOTS as the C++ test hands it to the renderer: every onset of
    sequence 1, capture available exactly when active."""
    return golden_table.Snapshot(
        label=name, active=s["active"], bands=s["bands"], level=s["level"], bass=s["bass"], low_mid=s["low_mid"],
        high_mid=s["high_mid"], treble=s["treble"], centroid=s["centroid"], balance=s["balance"],
        onsets=[golden_table.Onset(*o) for o in s["onsets"]])


def print_golden(family, plain_rows, sound_rows, extra_snapshots=()):
    """Prints golden/<family>.inc from the rows of golden_rows; sound rows may also name the extra
    (name, snapshot) pairs, numbered after SNAPSHOTS."""
    golden_table.print_golden("tests/presets/models/%s.py" % family, family, plain_rows,
                              [golden_snapshot(name, s) for name, s in SNAPSHOTS + list(extra_snapshots)],
                              sound_rows)
