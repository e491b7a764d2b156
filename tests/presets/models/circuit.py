#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the circuit preset and its sound form, written from their description.
It prints the golden tables of tests/presets/golden/circuit.inc:

    python3 tests/presets/models/circuit.py > tests/presets/golden/circuit.inc
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import (BASS, column_band, event_rnd, events, fitted_cells, noise, short,  # noqa: E402
                              smooth, snoise, stereo)
from golden_snapshots import newest, print_family, rnd  # noqa: E402

NARROW = ["╍╾╼", "─╪═", "═●═", "╼╾╍"]
TILES = "─╴╶═╡╞╪┄╍╾╼"
LIFE_NS = 1_800_000_000


def circuit(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    p = float(phase)
    p1 = math.floor(math.fmod(snoise("circuit", 1, p / 47) * 8 + 0.9 * p + 100 * n, n))
    p2 = math.floor(math.fmod(snoise("circuit", 2, p / 63) * 12 + 0.56 * p + 100 * n, n))
    p3 = math.floor(math.fmod(0.38 * n + 0.31 * p + snoise("circuit", 3, p / 79) * 15 + 100 * n, n))
    evs = events("circuit", 4, p, 36, 12, 24)
    out = []
    for c in range(n):
        m = min(abs(c - p3), abs(c - (n - 1 - p2)), abs(c - p1))
        surge = 0.0
        for index, _, envelope in evs:
            centre = (n - 1) * event_rnd("circuit", 4, 4, index)
            surge = max(surge, envelope * math.exp(-(((c - centre) / 5.5) ** 2)))
        if m == 0:
            out.append("●")
        elif m < 3:
            out.append(TILES[math.floor(len(TILES) * noise("circuit", 20 + c, p / 9)) % len(TILES)])
        elif surge > 0.76:
            out.append("╪")
        elif surge > 0.42:
            out.append("═")
        elif (c + phase // 4) % 19 == 0:
            out.append("╪")
        elif (c - phase // 3) % 13 == 0:  # Python's remainder is never negative; only zero matters
            out.append("═")
        elif (phase + c) % 7 == 0:
            out.append("╍")
        elif (phase + c) % 4 != 0:
            out.append("─")
        else:
            out.append("┄")
    return "".join(out)


def circuit_sound(n, frame, s):
    if n == 0:
        return ""
    cells = fitted_cells(circuit(n, frame), n)
    if not s["active"]:
        return "".join(cells)
    mid = 0.5 * (s["low_mid"] + s["high_mid"])

    for i in range(n):
        b = column_band(s["bands"], i, n)
        if b > 0.7 and cells[i] in "╪╾╼":
            cells[i] = "●"
        elif b > 0.52 and cells[i] in "─╍┄═":
            cells[i] = "═"
        elif b > 0.28 and cells[i] == "─":
            cells[i] = "╍"

    if s["level"] >= 0.12:
        c = math.floor(math.fmod(noise("circuit_sound", 3, 0.41) * n + 0.18 * frame, n))
        e = rnd(mid * min(8, 0.08 * n)) + 2
        for column in range(n):
            k = column - c
            if abs(k) > e:
                continue
            if k == 0 and s["bass"] > 0.42:
                cells[column] = "●"
            elif e * s["level"] >= abs(k):
                cells[column] = "═"

    beat = newest(s, BASS)
    if beat is not None and 0 <= beat["age"] < LIFE_NS:
        t = smooth(beat["age"] / LIFE_NS)
        d = rnd((n - 1) * t)
        head = n - d - 1 if stereo(beat["position"]) < 0 else d
        half = rnd(mid * min(9, 0.1 * n)) + 2
        brightness = (1 - 0.45 * t) * beat["strength"]
        for column in range(n):
            k = column - head
            if abs(k) > half:
                continue
            if k == 0 and brightness > 0.62:
                cells[column] = "●"
            else:
                cells[column] = "═" if half * 0.55 >= abs(k) else "╍"

    if s["treble"] >= 0.55:
        m = max(13 - rnd(s["treble"] * 4), 7)
        for i in range(8, n, 17):
            if (i + frame // 6) % m == 0:
                cells[i] = "✦"
    return "".join(cells)


def main():
    print_family("circuit", circuit, circuit_sound, extra_phases=[2**63 - 1])


if __name__ == "__main__":
    main()
