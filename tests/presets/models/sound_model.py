# SPDX-License-Identifier: MIT
"""Audio snapshots for the per-family models of the sound presets, the snapshot helpers those
presets read, and the grid of golden rows (seeds, widths, phases, snapshots) that golden_table
prints into the golden file the C++ test includes.
"""

import math

import golden_table
import reference_engine as engine
# The sound models read the shared primitives through this module (sm.clamp, sm.MS, ...).
from reference_engine import (BASS, GENERAL, HIGH, INF, MAX_ART_COLUMNS, MS, NAN, clamp,  # noqa: F401
                              fitted, stereo)


class Onset:
    def __init__(self, id, age_ns, strength, region, position=0.0):
        self.id = id
        self.age = age_ns
        self.strength = strength
        self.region = region
        self.position = position


class Snapshot:
    def __init__(self, label, active=True, capture=None, bands=0.0, level=0.0, bass=0.0, low_mid=0.0, high_mid=0.0,
                 treble=0.0, centroid=0.5, balance=0.0, flux=0.0, peak=0.0, onsets=(), count=None):
        self.label = label
        self.active = active
        self.capture = active if capture is None else capture
        self.bands = list(bands) if isinstance(bands, (list, tuple)) else [bands] * 32
        self.level = level
        self.bass = bass
        self.low_mid = low_mid
        self.high_mid = high_mid
        self.treble = treble
        self.centroid = centroid
        self.balance = balance
        self.flux = flux
        self.peak = peak
        self.onsets = list(onsets)
        self.count = len(self.onsets) if count is None else count


def valid_onsets(s):
    """The onsets a reader may look at: the first min(OnsetCount, 8), none for a negative count.
    Entries past the written ones are zero onsets, as in the snapshot's fixed array of 8."""
    padded = s.onsets + [Onset(0, 0, 0.0, GENERAL, 0.0)] * (8 - len(s.onsets))
    return padded[: max(0, min(s.count, 8))]


def newest(s, region):
    found = None
    for onset in valid_onsets(s):
        if onset.region == region and (found is None or onset.id > found.id):
            found = onset
    return found


def newest_two(s):
    valid = valid_onsets(s)
    return valid[max(len(valid) - 2, 0):]


def half_away(v):
    """rnd: the nearest integer, halves away from zero (exact, unlike floor(v + 0.5))."""
    a = abs(v)
    f = math.floor(a)
    r = f + (1 if a - f >= 0.5 else 0)
    return r if v >= 0 else -r


def golden_snapshot(s):
    """A snapshot as the C++ test hands it to the renderer: every onset of sequence 1."""
    return golden_table.Snapshot(
        label=s.label, active=s.active, capture=s.capture, bands=s.bands, level=s.level, bass=s.bass,
        low_mid=s.low_mid, high_mid=s.high_mid, treble=s.treble, centroid=s.centroid, balance=s.balance,
        flux=s.flux, peak=s.peak,
        onsets=[golden_table.Onset(o.id, o.age, o.strength, o.region, o.position) for o in s.onsets],
        onset_count=s.count)


# Widths and phases of the plain cases: every narrow width, the first full ones, odd and even
# strips, the cap at max_art_columns (220) and beyond it; phases from the start to long runs.
PLAIN_WIDTHS = [0, 1, 2, 3, 5, 7, 8, 9, 10, 13, 23, 40, 64, 117, 220, 300]
PLAIN_PHASES = [0, 1, 2, 17, 41, 97, 300, 1234, 77777, 1000003, 1000000007]
SEEDS = [0, 0x5EED, 0xFFFFFFFFFFFFFFF1]
SOUND_WIDTHS = [1, 5, 7, 8, 13, 40, 220]
SOUND_PHASES = [0, 37, 1000003, 1000000007]


def plain_rows(render):
    """(seed, cap, width, phase, strip) over the widths, phases and seeds above; the other seeds on
    every second width."""
    rows = []
    for seed in SEEDS:
        engine.SEED = seed
        widths = PLAIN_WIDTHS if seed == 0 else PLAIN_WIDTHS[::2]
        for width in widths:
            for phase in PLAIN_PHASES:
                rows.append((seed, MAX_ART_COLUMNS, width, phase, render(min(width, MAX_ART_COLUMNS), phase)))
    engine.SEED = 0
    return rows


def sound_rows(render, snapshots):
    """(seed, snapshot, cap, width, phase, strip): every snapshot at the widths and phases above, a
    second seed at the first and last phase, and one width past max_art_columns."""
    rows = []
    for seed in SEEDS[:2]:
        engine.SEED = seed
        phases = SOUND_PHASES if seed == 0 else SOUND_PHASES[::3]
        for number, s in enumerate(snapshots):
            for width in SOUND_WIDTHS + ([300] if seed == 0 and number == len(snapshots) - 1 else []):
                for phase in phases:
                    rows.append((seed, number, MAX_ART_COLUMNS, width, phase,
                                 render(min(width, MAX_ART_COLUMNS), phase, s)))
    engine.SEED = 0
    return rows


def print_family_golden(family, plain, sound, extra_snapshots=(), extra_plain_rows=()):
    """Prints tests/presets/golden/<family>.inc: the plain and the sound rows over the standard
    snapshots and the family's own, and the family's own plain rows (seed, cap, width, phase,
    strip) after the grid."""
    snapshots = standard_snapshots() + list(extra_snapshots)
    golden_table.print_golden("tests/presets/models/%s.py" % family, family, plain_rows(plain) + list(extra_plain_rows),
                              [golden_snapshot(s) for s in snapshots], sound_rows(sound, snapshots))


def standard_snapshots():
    """A spread of snapshots every sound model is checked at: silent, quiet, loud bass, loud treble,
    fresh onsets of each region on both sides, onsets at their age limits, and untrusted fields."""
    loud_bass_bands = [1.0 if b < 8 else 0.1 for b in range(32)]
    loud_treble_bands = [0.05 if b < 20 else 0.95 for b in range(32)]
    return [
        Snapshot("no capture", active=False),
        Snapshot("capture running, nothing audible", active=False, capture=True, bands=0.9, level=0.02, bass=0.9,
                 treble=0.9, flux=0.9, onsets=[Onset(3, 10 * MS, 0.9, GENERAL)]),
        Snapshot("audible, every value 0", bands=0.0),
        Snapshot("loud bass", bands=loud_bass_bands, level=0.8, bass=1.0, low_mid=0.45, high_mid=0.2,
                 treble=0.1, flux=0.3, peak=0.8, centroid=0.2),
        Snapshot("loud treble", bands=loud_treble_bands, level=0.7, bass=0.1, low_mid=0.3, high_mid=0.7,
                 treble=0.95, flux=0.85, peak=0.9, centroid=0.9),
        Snapshot("fresh onsets of every region", bands=0.5, level=0.6, bass=0.5, low_mid=0.6, high_mid=0.6,
                 treble=0.5, flux=0.5,
                 onsets=[Onset(40, 0, 0.95, HIGH, 0.6), Onset(41, 0, 0.9, BASS, -0.7),
                         Onset(42, 0, 0.95, GENERAL, 0.0)]),
        Snapshot("onsets half way", bands=0.4, level=0.5, bass=0.45, low_mid=0.5, high_mid=0.55, treble=0.4,
                 flux=0.2,
                 onsets=[Onset(7, 500 * MS, 0.8, GENERAL, -1.0), Onset(8, 550 * MS, 0.7, BASS, 1.0)]),
        Snapshot("onsets just inside their lives", bands=0.3, level=0.4, bass=0.3, low_mid=0.4, high_mid=0.4,
                 treble=0.37, flux=0.18,
                 onsets=[Onset(11, 1099 * MS, 0.95, BASS, 0.2), Onset(12, 919 * MS, 0.95, GENERAL, -0.3),
                         Onset(13, 1199 * MS, 0.95, HIGH, 0.9)]),
        Snapshot("onsets at their age limits", bands=0.3, level=0.4, treble=0.36, flux=0.5,
                 onsets=[Onset(21, 2100 * MS, 0.95, BASS), Onset(22, 1550 * MS, 0.95, GENERAL),
                         Onset(23, 1650 * MS, 0.95, HIGH)]),
        Snapshot("three onsets, the oldest ignored by the two-newest readers", bands=0.2, level=0.3,
                 low_mid=0.7, high_mid=0.7, bass=0.2, treble=0.2, flux=0.4,
                 onsets=[Onset(30, 100 * MS, 0.95, BASS, -0.5), Onset(31, 300 * MS, 0.6, HIGH, 0.5),
                         Onset(32, 200 * MS, 0.47, GENERAL, 0.5)]),
        Snapshot("onsets from the future and a count past the list", bands=0.6, level=0.6, bass=0.6,
                 treble=0.6, flux=0.6, count=12,
                 onsets=[Onset(50, -40 * MS, 0.95, GENERAL, 0.1), Onset(51, -1, 0.95, BASS, 0.1)]),
        Snapshot("a negative onset count", bands=0.5, level=0.5, flux=0.5, count=-1,
                 onsets=[Onset(60, 0, 0.95, GENERAL), Onset(61, 0, 0.95, BASS)]),
        Snapshot("NaN and infinite positions, centroid and balance", bands=0.5, level=0.6, bass=0.5,
                 low_mid=0.5, high_mid=0.5, treble=0.5, flux=0.6, centroid=NAN, balance=NAN,
                 onsets=[Onset(70, 120 * MS, 0.9, BASS, NAN), Onset(71, 80 * MS, 0.9, GENERAL, INF)]),
        Snapshot("huge ids", bands=0.5, level=0.5, bass=0.5, low_mid=0.5, high_mid=0.5, treble=0.5, flux=0.5,
                 onsets=[Onset(0xFFFFFFFFFFFFFFFE, 60 * MS, 0.9, BASS, 0.4),
                         Onset(0xFFFFFFFFFFFFFFFF, 30 * MS, 0.9, GENERAL, -0.4)]),
    ]
