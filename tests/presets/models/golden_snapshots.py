# SPDX-License-Identifier: MIT
"""Audio snapshots, onset look-ups and rounding for the sound models beside this file, and the grid
of golden rows they print through golden_table.

A snapshot is a dict with the fields the sound presets read; ages are integer nanoseconds.
"""

import math

import golden_table
import reference_engine
from reference_engine import BASS, GENERAL, HIGH, MAX_ART_COLUMNS, MS, art_width

# Stands in for an infinite count: larger than any strip, phase or spacing a test reaches.
HUGE = 10**30


def snapshot(active=True, bands=None, level=0.0, bass=0.0, low_mid=0.0, high_mid=0.0, treble=0.0,
             centroid=0.5, balance=0.0, flux=0.0, peak=0.0, onsets=()):
    return {
        "bands": list(bands) if bands is not None else [0.0] * 32,
        "level": level, "bass": bass, "low_mid": low_mid, "high_mid": high_mid, "treble": treble,
        "centroid": centroid, "balance": balance, "flux": flux, "peak": peak,
        "active": active, "onsets": list(onsets),
    }


def onset(id, age_ns, strength, region, position):
    return {"id": id, "age": age_ns, "strength": strength, "region": region, "position": position}


def newest(s, region):
    found = [o for o in s["onsets"][:8] if o["region"] == region]
    return max(found, key=lambda o: o["id"]) if found else None


def rnd(v):
    """Nearest integer, halves away from zero; NaN counts as 0 and infinities as HUGE."""
    if math.isnan(v):
        return 0
    if math.isinf(v):
        return HUGE if v > 0 else -HUGE
    r = math.floor(v)
    rest = v - r  # exact below 2^52; beyond that every double is whole
    if rest > 0.5 or (rest == 0.5 and v > 0):
        r += 1
    return r


def golden_snapshot(s):
    """A snapshot as the C++ test hands it to the renderer: every onset of sequence 1, capture
    available exactly when active."""
    return golden_table.Snapshot(
        active=s["active"], bands=s["bands"], level=s["level"], bass=s["bass"], low_mid=s["low_mid"],
        high_mid=s["high_mid"], treble=s["treble"], centroid=s["centroid"], balance=s["balance"], flux=s["flux"],
        peak=s["peak"],
        onsets=[golden_table.Onset(o["id"], o["age"], o["strength"], o["region"], o["position"])
                for o in s["onsets"]])


def print_tables(family, plain, plain_cases, sound, snapshots, sound_cases):
    """plain_cases: (seed, width, phase); sound_cases: (seed, snapshot index, width, frame)."""
    plain_rows = []
    for seed, width, phase in plain_cases:
        reference_engine.SEED = seed
        plain_rows.append((seed, MAX_ART_COLUMNS, width, phase, plain(art_width(width), phase)))
    sound_rows = []
    for seed, index, width, frame in sound_cases:
        reference_engine.SEED = seed
        strip = sound(art_width(width), frame, snapshots[index])
        sound_rows.append((seed, index, MAX_ART_COLUMNS, width, frame, strip))
    reference_engine.SEED = 0
    golden_table.print_golden("tests/presets/models/%s.py" % family, family, plain_rows,
                              [golden_snapshot(s) for s in snapshots], sound_rows)


WIDTHS = [0, 1, 2, 3, 5, 7, 8, 9, 10, 23, 40, 117, 220, 300]
PHASES = [0, 1, 2, 3, 41, 300, 1234, 77777, 1_000_000, 1_000_003, 1_000_000_000, 987654321987]
SEEDS = [0x5EED, 0xFFFFFFFFFFFFFFFF]
SOUND_WIDTHS = [1, 7, 8, 33, 220]
FRAMES = [0, 57, 1_000_003, 1_000_000_000]


def print_family(family, plain, sound, extra_phases=(), extra_plain_cases=()):
    """The golden tables of one family at the common spread of widths, phases, seeds and snapshots."""
    snapshots = spread_of_snapshots()
    plain_cases = [(0, w, p) for w in WIDTHS for p in PHASES + list(extra_phases)]
    plain_cases += [(seed, w, p) for seed in SEEDS for w in [8, 57, 220] for p in [0, 41, 1_000_000, 1_000_000_000]]
    plain_cases += list(extra_plain_cases)
    sound_cases = [(0, i, w, f) for i in range(len(snapshots)) for w in SOUND_WIDTHS for f in FRAMES]
    sound_cases += [(SEEDS[0], i, 120, 333) for i in range(len(snapshots))]
    print_tables(family, plain, plain_cases, sound, snapshots, sound_cases)


def spread_of_snapshots():
    """Silent, quiet, loud bass, loud treble, fresh onsets, onsets at the edges of their lives,
    and untrusted numbers: the snapshots every sound model is checked at."""
    falling = [1.0 - i / 31 for i in range(32)]
    rising = [i / 31 for i in range(32)]
    steps = [[0.1, 0.3, 0.55, 0.75][i % 4] for i in range(32)]
    loud = [0.9] * 32
    return [
        snapshot(active=False),
        snapshot(active=False, bands=loud, level=0.02, bass=1, low_mid=1, high_mid=1, treble=1,
                 onsets=[onset(5, 200 * MS, 0.9, GENERAL, 0.4), onset(6, 100 * MS, 0.9, BASS, -0.4)]),
        snapshot(bands=falling, level=0.8, bass=1, low_mid=0.3, high_mid=0.2, treble=0.1,
                 onsets=[onset(11, 300 * MS, 0.9, BASS, -0.5)]),
        snapshot(bands=rising, level=0.6, bass=0.1, low_mid=0.5, high_mid=0.7, treble=0.9, balance=-0.4,
                 onsets=[onset(12, 50 * MS, 0.7, HIGH, 0.8)]),
        snapshot(bands=steps, level=0.5, bass=0.6, low_mid=0.6, high_mid=0.4, treble=0.6, balance=0.3,
                 onsets=[onset(20, 0, 0.95, GENERAL, 0.3), onset(21, 100 * MS, 0.8, BASS, -0.2),
                         onset(22, 40 * MS, 0.6, HIGH, 0.0)]),
        snapshot(bands=steps, level=0.3, bass=0.45, low_mid=0.2, high_mid=0.2, treble=0.4,
                 onsets=[onset(30, 1199 * MS, 0.95, GENERAL, -1.0), onset(31, 1799 * MS, 0.7, BASS, 1.0)]),
        snapshot(bands=steps, level=0.3, bass=0.45, low_mid=0.2, high_mid=0.2, treble=0.4,
                 onsets=[onset(32, 1599 * MS, 0.5, GENERAL, -0.1), onset(33, 1800 * MS, 0.7, BASS, 0.0)]),
        snapshot(bands=steps, level=0.3, bass=0.45, low_mid=0.2, high_mid=0.2, treble=0.4,
                 onsets=[onset(34, 1600 * MS, 0.9, GENERAL, 0.5), onset(35, -1, 0.9, BASS, 0.5)]),
        snapshot(bands=steps, level=0.3, bass=0.45, low_mid=0.2, high_mid=0.2, treble=0.4,
                 onsets=[onset(36, -5 * MS, 0.9, GENERAL, 0.5), onset(37, 1200 * MS, 0.9, BASS, 0.5)]),
        snapshot(bands=[math.nan] * 3 + steps[3:], level=math.nan, bass=math.nan, low_mid=math.nan, high_mid=0.5,
                 treble=math.nan, balance=math.nan,
                 onsets=[onset(40, 10 * MS, 0.9, GENERAL, math.nan), onset(41, 10 * MS, 0.9, BASS, math.nan)]),
        snapshot(bands=loud, level=math.inf, bass=math.inf, low_mid=1e12, high_mid=1e12, treble=math.inf,
                 balance=-math.inf,
                 onsets=[onset(50, 300 * MS, 1e12, GENERAL, -math.inf), onset(51, 300 * MS, 1e12, BASS, math.inf)]),
        snapshot(bands=loud, level=1.0, bass=-1e12, low_mid=-1e12, high_mid=-1e12, treble=1e12, balance=0.9,
                 onsets=[onset(60, 300 * MS, math.inf, GENERAL, 0.9), onset(61, 700 * MS, math.nan, BASS, -0.9)]),
    ]
