"""Audio snapshots for the sound models beside this file, written from their description rather
than from the C++ code: the snapshot record, the helpers sound presets read it with, and the
printing of snapshots and strips as C++ initialisers for the golden files (see
tests/support/golden_strips.hpp for the types they fill).
"""

import math

GENERAL, BASS, HIGH = 0, 1, 2
MS = 1_000_000  # nanoseconds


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


def finite_or_zero(v):
    return v if math.isfinite(v) else 0.0


def newest_onset(s, region):
    # Entries past the given onsets are all zero: a general onset of ID 0 and strength 0.
    entries = s["onsets"] + [onset(0, 0, 0.0, GENERAL, 0.0, sequence=0)] * (8 - len(s["onsets"]))
    best = None
    for o in entries[: min(s["onset_count"], 8)]:
        if o["region"] == region and (best is None or o["id"] > best["id"]):
            best = o
    return best


def smooth(x):
    c = min(max(x, 0.0), 1.0)
    return c * c * (3 - 2 * c)


def beat_pulse(s):
    o = newest_onset(s, GENERAL)
    if o is None or o["age"] < 0 or o["age"] >= 520 * MS:
        return 0.0
    return (1 - smooth(o["age"] / (520 * MS))) * o["strength"]


def band_at(bands, p):
    p = min(max(p, 0.0), 31.0)
    i = math.floor(p)
    j = min(i + 1, 31)
    return bands[i] + (p - i) * (bands[j] - bands[i])


def fit(text, n):
    cells = list(text[:n])
    return cells + [" "] * (n - len(cells))


def cpp_double(v):
    if math.isnan(v):
        return "kNaN"
    if math.isinf(v):
        return "kInf" if v > 0 else "-kInf"
    return repr(float(v))


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpp_snapshot(s):
    onsets = ", ".join("{%d, %d, %d, %s, %d, %s}" % (o["id"], o["sequence"], o["age"], cpp_double(o["strength"]),
                                                      o["region"], cpp_double(o["position"]))
                       for o in s["onsets"])
    fields = [
        ".label = %s" % cpp_string(s["label"]),
        ".active = %s" % ("true" if s["active"] else "false"),
        ".bands = {%s}" % ", ".join(cpp_double(b) for b in s["bands"]),
    ]
    for name, key in [("level", "level"), ("bass", "bass"), ("lowMid", "low_mid"), ("highMid", "high_mid"),
                      ("treble", "treble"), ("centroid", "centroid"), ("balance", "balance")]:
        fields.append(".%s = %s" % (name, cpp_double(s[key])))
    fields.append(".onsetCount = %d" % s["onset_count"])
    fields.append(".onsets = {{%s}}" % onsets)
    return "{" + ", ".join(fields) + "}"
