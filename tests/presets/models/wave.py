#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of `wave` and `wave_sound`, written from their description. Prints the golden
strips that tests/presets/wave_test.cpp checks glyph for glyph:

    python3 tests/presets/models/wave.py > tests/presets/golden/wave.inc
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the models in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import event_rnd, events, noise, ramp, round_half_away, short, smooth, snoise  # noqa: E402
from reference_engine import (GENERAL, MAX_ART_COLUMNS, MS, art_width, band_at, clamp, finite_or_zero, fitted,  # noqa: E402
                              rows_a_nudge_changes)
from golden import SNAPSHOTS, general, golden_rows, newest_onset, print_golden, snapshot  # noqa: E402

NARROW = ["▁▃▅", "▂▅▇", "▃▆◟", "▅█╲", "▇▅▂"]
CURL = "◜◝◞◟"
CREST = "▇█▇"


def wave(width, phase):
    n = art_width(width)
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    t = 22 * snoise("wave", 1, phase / 82) + phase
    # Both crests run leftwards for ever: the remainder is taken into [0, n) whatever the sign.
    crest_a = (0.82 * n - 0.34 * t + 100 * n) % n
    crest_b = (0.33 * n - 0.18 * t + snoise("wave", 2, phase / 59) * n * 0.23 + 100 * n) % n
    swell = noise("wave", 3, phase / 73)
    evs = events("wave", 4, phase, 46, 16, 29)
    out = []
    for c in range(n):
        s1 = math.sin(0.115 * c - 0.073 * t)
        s2 = math.sin(0.041 * c + 0.029 * t + 1.4)
        a = math.exp(-(((c - crest_a) / 6.5) ** 2))
        for index, _, envelope in evs:
            a = max(a, envelope * math.exp(-(((c - (n - 1) * event_rnd("wave", 4, 2, index)) / 5.2) ** 2)))
        b = 0.58 * math.exp(-(((c - crest_b) / 10) ** 2))
        top = max(a, b)
        odd = (phase + c) % 2 == 1
        if a > 0.91:
            out.append(CURL[(c + phase // 3) % 4])
        elif a > 0.7:
            out.append(CREST[(c + phase // 3) % 3])
        elif a > 0.46:
            out.append("╲" if odd else "╱")
        else:
            level = (0.1 + 0.46 * (s1 + 1) / 2 + 0.18 * (s2 + 1) / 2 + 0.3 * top) * (0.72 + 0.38 * swell)
            if b > 0.36 and (c + phase // 2) % 3 == 0:
                out.append("▃" if odd else "▂")
            elif level > 0.76:
                out.append("█")
            elif level > 0.64:
                out.append("▇")
            elif level > 0.52:
                out.append("▅")
            elif level > 0.4:
                out.append("▃")
            elif level > 0.28:
                out.append("▁")
            else:
                out.append(" ")
    return "".join(out)


SOUND_BARS = "▁▂▃▅▇█"
SURGE_FILL = 0.28  # a surge fills an empty cell above this swell


def surge(n, onset):
    if n <= 0 or onset is None:
        return None
    _, age, strength, region, position = onset
    if region != GENERAL or age < 0 or age >= 720 * MS:
        return None
    p = age / (720 * MS)
    centre = max(n - 1, 0) * (0.5 + 0.34 * clamp(finite_or_zero(position), -1.0, 1.0))
    width = (1 + 0.55 * p) * max(3, 0.045 * n)
    amplitude = (1 - smooth(p)) * strength
    return centre, width, amplitude


def wave_sound(width, frame, s):
    n = art_width(width)
    if n < 1:
        return ""
    cells = list(fitted(wave(n, frame), n))
    if not s["active"]:
        return "".join(cells)
    sg = surge(n, newest_onset(s, GENERAL))
    for j in range(n):
        band = band_at(s["bands"], 31 * j / max(n - 1, 1))
        swell = 0.0
        if sg is not None:
            swell = math.exp(-(((j - sg[0]) / sg[1]) ** 2)) * sg[2]
        if cells[j] in SOUND_BARS:
            r = 0.34 * s["bass"] + 0.18 * s["low_mid"] + 0.48 * band
            if sg is not None:
                r += swell
            cells[j] = SOUND_BARS[min(SOUND_BARS.index(cells[j]) + round_half_away(2 * r), 5)]
        if s["high_mid"] > 0.34 and cells[j] in "▇█◜◝◞◟":
            k = max(11 - round_half_away(6 * s["high_mid"]), 5)
            if (j + frame // 7) % k == 0:
                cells[j] = "≈"
        if s["treble"] > 0.3 and cells[j] != " ":
            k = max(23 - round_half_away(10 * s["treble"]), 11)
            if (j + frame // 9) % k == 0:
                cells[j] = "·"
        if sg is not None:
            if cells[j] == " " and swell > SURGE_FILL:
                cells[j] = ramp(SOUND_BARS, (swell - 0.28) * 0.82)
            elif swell > 0.68 and cells[j] in "▇█" and (j + frame // 11) % 5 == 0:
                cells[j] = "≈"
    if sg is not None and sg[2] > 0.5:
        cells[clamp(round_half_away(sg[0]), 0, n - 1)] = "≋"
    return "".join(cells)


def main():
    plain_widths = [0, 1, 2, 3, 7, 8, 9, 13, 31, 57, 100, 219, 220, 300]
    phases = [0, 1, 2, 3, 41, 1234, 10**6, 10**9 + 7, 10**12 + 3]
    plain_rows, sound_rows = golden_rows(wave, wave_sound, plain_widths, phases, sound_widths=[1, 8, 23, 220])
    # A surge whose swell lies just above the fill threshold at an empty cell.
    surges = [("surge %d ms, strength %g" % (age, strength), snapshot(level=0.3, onsets=[general(age, strength, 0.2)]))
              for strength in (0.45, 0.7, 0.95) for age in range(0, 720, 20)]
    found = rows_a_nudge_changes(sys.modules[__name__], "SURGE_FILL", 0.29, wave_sound,
                                 [(0, width, frame, s) for _, s in surges for width in (100, 220) for frame in (0, 1001)],
                                 count=1)
    extra = [next(pair for pair in surges if pair[1] is s) for _, _, _, s in found]
    sound_rows += [(seed, len(SNAPSHOTS), MAX_ART_COLUMNS, width, frame, wave_sound(width, frame, s))
                   for seed, width, frame, s in found]
    print_golden("wave", plain_rows, sound_rows, extra)


if __name__ == "__main__":
    main()
