#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the braid preset and its sound form, written from their description.
It prints the golden tables of tests/presets/golden/braid.inc:

    python3 tests/presets/models/braid.py > tests/presets/golden/braid.inc
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import GENERAL, event_rnd, events, fitted_cells, noise, short, snoise, stereo  # noqa: E402
from golden_snapshots import newest, print_family, rnd  # noqa: E402

NARROW = ["╱╲╱", "╲╱╲", "╱╳╲", "╲╳╱"]
KNOT_LIFE_NS = 1_200_000_000


def braid(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    p = float(phase)
    a = noise("braid", 1, p / 112)
    b = snoise("braid", 2, p / 97)
    d = snoise("braid", 3, p / 109)
    evs = events("braid", 4, p, 43, 16, 30)
    out = []
    for c in range(n):
        base = 0.052 * p + c * (0.34 + 0.1 * a)
        s1 = math.sin(b * 0.72 + base)
        s2 = math.sin(d * 0.72 + base + 0.72)
        g = abs(s1 + s2)
        for index, _, envelope in evs:
            if 4 * envelope + 2.5 > abs(c - (n - 1) * event_rnd("braid", 4, 2, index)):
                g = (1 - 0.46 * envelope) * g
        if g < 0.16:
            out.append("╳")
        elif s1 > -s2:
            out.append("╱")
        else:
            out.append("╲")
    return "".join(out)


def braid_sound(n, frame, s):
    if n < 1:
        return ""
    cells = fitted_cells(braid(n, frame), n)
    if not s["active"]:
        return "".join(cells)
    m = 0.5 * (s["low_mid"] + s["high_mid"])
    knot_every = max(23 - rnd(8 * s["bass"]), 11)
    cross_every = max(18 - rnd(12 * m), 7)
    plain = list(cells)
    for i in range(n):
        glyph = plain[i]
        if s["bass"] > 0.42 and (glyph == "╳" or (glyph in "╱╲" and (i + frame // 13) % knot_every == 0)):
            cells[i] = "╬"
        elif glyph in "╱╲" and (i + frame // 11) % cross_every == 0:
            cells[i] = "╳"

    beat = newest(s, GENERAL)
    if beat is not None and beat["strength"] >= 0.58 and 0 <= beat["age"] < KNOT_LIFE_NS:
        centre = rnd((n - 1) * (0.4 * stereo(beat["position"]) + 0.5))
        h = rnd(2 * beat["strength"])
        for column in range(n):
            i = column - centre
            if -h - 1 <= i <= h + 1:
                cells[column] = "╳" if i == 0 else ("╱" if i < 0 else "╲")

    # The highlight: a treble that cannot be read (NaN) is not loud enough for it.
    if s["treble"] >= 0.34:
        k = math.floor(math.fmod(0.16 * frame + 100 * n, n))
        cells[n - k - 1 if stereo(s["balance"]) < 0 else k] = "✦"
    return "".join(cells)


def main():
    print_family("braid", braid, braid_sound)


if __name__ == "__main__":
    main()
