#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of `ribbon` and `ribbon_sound`, written from their description. Prints the
golden strips that tests/presets/ribbon_test.cpp checks glyph for glyph:

    python3 tests/presets/models/ribbon.py > tests/presets/golden/ribbon.inc
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the models in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import (art_width, clamp, column_band, events, fitted, noise, ramp, rnd,  # noqa: E402
                              round_half_away, short, snoise)
from golden import golden_rows, onset_fade, print_golden  # noqa: E402

NARROW = ["░▒▓", "▒▓█", "▓█▓", "█▓▒", "▓▒░"]
RAMP = "·░▒▓█"
PHI = 0x9E3779B9


def ribbon(width, phase):
    n = art_width(width)
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    h = 0.068 * phase + 1.35 * snoise("ribbon", 1, phase / 67)
    k = 0.105 + 0.055 * noise("ribbon", 2, phase / 91)
    w = snoise("ribbon", 4, phase / 79)
    evs = events("ribbon", 3, phase, 43, 16, 28)
    out = []
    for c in range(n):
        l = k * c
        g = h + l + 0.55 * snoise("ribbon", 10 + c % 9, 0.012 * c + phase / 83)
        level = (0.08 + (0.42 * math.sin(0.47 * l - 0.61 * h) + math.sin(g) + 1.42) * 0.66 / 2.84
                 + (1 + math.sin(1.83 * l - 0.41 * h + 0.8 * w)) * 0.2 * 0.5)
        if abs(math.sin(g)) < 0.105:
            glyph = "◐" if math.cos(g) >= 0 else "◑"
        elif abs(math.sin(g)) < 0.2:
            glyph = "◒"
        else:
            glyph = ramp(RAMP, level)
        for index, _, envelope in evs:
            r = abs(c - (n - 1) * rnd("ribbon", 4 * PHI + 3, index))
            if r < 0.7 and envelope > 0.48:
                glyph = "✦"
            elif r < 2.4 and envelope > 0.34:
                glyph = "█"
        out.append(glyph)
    return "".join(out)


def ribbon_sound(width, frame, s):
    n = art_width(width)
    if n == 0:
        return ""
    cells = list(fitted(ribbon(n, frame), n))
    if not s["active"]:
        return "".join(cells)
    pulse = onset_fade(s, 680)
    mid = 0.5 * (s["low_mid"] + s["high_mid"])
    for i in range(n):
        if cells[i] in RAMP:
            k = RAMP.index(cells[i])
            w = 0.5 + 0.5 * math.sin(0.21 * i - 0.052 * frame)
            b = column_band(s["bands"], i, n)
            step = round_half_away(2.6 * (0.55 * b + 0.25 * s["bass"] + 0.2 * mid + (0.18 + 0.68 * w) * pulse - 0.38))
            shade = clamp(k + step, 0, 4)
            cells[i] = RAMP[4 - shade] if w * pulse > 0.62 else RAMP[shade]
        treble_spark = s["treble"] > 0.46 and (i + frame // 7) % max(19 - round_half_away(7 * s["treble"]), 9) == 0
        beat_spark = pulse > 0.66 and (i + frame // 11) % 23 == 0
        if treble_spark or beat_spark:
            cells[i] = "✦"
    return "".join(cells)


def main():
    plain_widths = [0, 1, 2, 3, 7, 8, 9, 13, 31, 57, 100, 219, 220, 300]
    phases = [0, 1, 2, 3, 43, 1234, 10**6, 10**9 + 7, 10**12 + 3]
    print_golden("ribbon", *golden_rows(ribbon, ribbon_sound, plain_widths, phases, sound_widths=[1, 8, 23, 220]))


if __name__ == "__main__":
    main()
