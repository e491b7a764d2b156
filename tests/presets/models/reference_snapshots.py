# SPDX-License-Identifier: MIT
"""Audio snapshots for the sound models beside this file, written from their description rather
than from the C++ code: the snapshot record, the helpers sound presets read it with, and the
grid of golden rows that golden_table prints.
"""

import math

import golden_table
import reference_engine as engine
from reference_engine import GENERAL, MAX_ART_COLUMNS, MS, smooth


def onset(id, age_ns, strength, region, position, sequence=1):
    return {"id": id, "sequence": sequence, "age": age_ns, "strength": strength, "region": region,
            "position": position}


def snapshot(label, active=True, bands=None, level=0.0, bass=0.0, low_mid=0.0, high_mid=0.0, treble=0.0,
             centroid=0.5, balance=0.0, onsets=(), onset_count=None):
    bands = list(bands) if bands is not None else [0.0] * 32
    assert len(bands) == 32 and len(onsets) <= 8
    return {"label": label, "active": active, "bands": bands, "level": level, "bass": bass,
            "low_mid": low_mid, "high_mid": high_mid, "treble": treble, "centroid": centroid,
            "balance": balance, "onsets": list(onsets),
            "onset_count": len(onsets) if onset_count is None else onset_count}


def tilt(low, high):
    """32 bands running linearly from `low` (band 0) to `high` (band 31)."""
    return [low + (high - low) * i / 31 for i in range(32)]


def round_half_away(v):
    """rnd(x), exactly (no x + 0.5 rounding error), with the conversions' saturation: NaN is 0."""
    if math.isnan(v):
        return 0
    if math.isinf(v):
        return (1 << 63) - 1 if v > 0 else -(1 << 63)
    f = math.floor(abs(v))
    r = f + 1 if abs(v) - f >= 0.5 else f
    return r if v >= 0 else -r


def newest_onset(s, region):
    # Entries past the given onsets are all zero: a general onset of ID 0 and strength 0.
    entries = s["onsets"] + [onset(0, 0, 0.0, GENERAL, 0.0, sequence=0)] * (8 - len(s["onsets"]))
    best = None
    for o in entries[: min(s["onset_count"], 8)]:
        if o["region"] == region and (best is None or o["id"] > best["id"]):
            best = o
    return best


def beat_pulse(s):
    o = newest_onset(s, GENERAL)
    if o is None or o["age"] < 0 or o["age"] >= 520 * MS:
        return 0.0
    return (1 - smooth(o["age"] / (520 * MS))) * o["strength"]


def golden_snapshot(s):
    """A snapshot as the C++ test hands it to the renderer: capture available exactly when active."""
    return golden_table.Snapshot(
        label=s["label"], active=s["active"], bands=s["bands"], level=s["level"], bass=s["bass"],
        low_mid=s["low_mid"], high_mid=s["high_mid"], treble=s["treble"], centroid=s["centroid"],
        balance=s["balance"],
        onsets=[golden_table.Onset(o["id"], o["age"], o["strength"], o["region"], o["position"],
                                   sequence=o["sequence"]) for o in s["onsets"]],
        onset_count=s["onset_count"])


SEEDS = [0, 0x5EED_CAFE_F00D_1234]
SOUND_WIDTHS = [0, 1, 5, 8, 9, 40, 121, 220]
SOUND_FRAMES = [0, 13, 999_999_937]


def print_golden(family, plain, plain_rows, sound, snapshots):
    """Prints the golden table of a family: the plain strips of `plain_rows` (seed, cap on the art
    width, width, phase), the snapshots, and the sound strips of every snapshot at a spread of
    widths and frames, at max_art_columns 220."""
    plain_strips = []
    for seed, cap, width, phase in plain_rows:
        engine.SEED = seed
        plain_strips.append((seed, cap, width, phase, plain(min(width, cap), phase)))
    rows = [(i, 0, width, frame) for i in range(len(snapshots)) for width in SOUND_WIDTHS for frame in SOUND_FRAMES]
    rows += [(i, SEEDS[1], width, 13) for i in range(len(snapshots)) for width in (8, 121)]
    sound_strips = []
    for i, seed, width, frame in rows:
        engine.SEED = seed
        strip = sound(min(width, MAX_ART_COLUMNS), frame, snapshots[i])
        sound_strips.append((seed, i, MAX_ART_COLUMNS, width, frame, strip))
    golden_table.print_golden("tests/presets/models/%s.py" % family, family, plain_strips,
                              [golden_snapshot(s) for s in snapshots], sound_strips)
