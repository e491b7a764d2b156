#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of `spline` and `spline_sound`, written from their description. Prints the
golden strips that tests/presets/spline_test.cpp checks glyph for glyph:

    python3 tests/presets/models/spline.py > tests/presets/golden/spline.inc
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the models in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import noise, round_half_away, short, snoise  # noqa: E402
from reference_engine import (GENERAL, MS, art_width, clamp, column_band, finite_or_zero,  # noqa: E402
                              fitted)
from golden import golden_rows, newest_onset, onset_fade, print_golden  # noqa: E402

NARROW = ["⢀⣠⠤", "⠉⠢⣀", "⣀⠔⠉", "⠤⣄⡀"]
TRACERS = "◆✦◇✧"
LEFT_BITS = [0x01, 0x02, 0x04, 0x40]
RIGHT_BITS = [0x08, 0x10, 0x20, 0x80]


def set_dot(masks, x, r):
    if 0 <= x < 2 * len(masks) and 0 <= r <= 3:
        masks[x // 2] |= (LEFT_BITS if x % 2 == 0 else RIGHT_BITS)[r]


def cell(mask, c, phase):
    if mask != 0:
        return chr(0x2800 + mask)
    if (c + phase // 4) % 37 == 0:
        return "·"
    # Only a zero remainder counts, so its sign does not matter.
    if (c - phase // 5) % 53 != 0:
        return " "
    return "⋅"


def spline(width, phase):
    n = art_width(width)
    if n == 0:
        return ""
    if n < 12:
        return short(n, phase, NARROW)
    k = min(max(n // 18, 2), 5)
    dots = 2 * n
    length = max(dots // k, 10)
    masks = [0] * n
    for i in range(k):
        x0 = length * i
        x1 = length * (i + 1) if length * (i + 1) < dots - 1 and i != k - 1 else dots - 1
        if x0 >= x1:
            continue
        span = x1 - x0
        u = phase / (7 * i + 49)
        p0 = noise("spline", 10 + i, u) * 2.76 + 0.12
        p3 = noise("spline", 11 + i, u) * 2.76 + 0.12
        p1 = snoise("spline", 40 + 2 * i, phase / 37) * 2.05 + 1.5
        p2 = snoise("spline", 41 + 2 * i, phase / 43) * 2.05 + 1.5
        for j in range(span + 1):
            m = j / max(span, 1)
            q = 1 - m
            y = q * q * q * p0 + 3 * q * q * m * p1 + 3 * q * m * m * p2 + m * m * m * p3
            yc = clamp(y, 0.0, 3.0)
            r = round_half_away(yc)
            x = x0 + j
            set_dot(masks, x, r)
            if yc - r > 0.28:
                set_dot(masks, x, r + 1)
            if r - yc > 0.28:
                set_dot(masks, x, r - 1)
        for x, height in ((x0, p0), (x0 + span // 3, p1), (x0 + (2 * span) // 3, p2), (x1, p3)):
            r = round_half_away(clamp(height, 0.0, 3.0))
            for dx, dr in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1)):
                set_dot(masks, x + dx, r + dr)
    cells = [cell(masks[c], c, phase) for c in range(n)]
    position = (snoise("spline", 90, phase / 61) * n * 0.18 + 0.42 * phase + 100 * n) % n
    cells[math.floor(position)] = TRACERS[math.floor(4 * noise("spline", 91, 0.125 * phase)) % 4]
    return "".join(cells)


def shift_mask(mask, shift):
    out = 0
    for bits in (LEFT_BITS, RIGHT_BITS):
        for r in range(4):
            if mask & bits[r]:
                out |= bits[clamp(r + shift, 0, 3)]
    return out


def spline_sound(width, frame, s):
    n = art_width(width)
    if n == 0:
        return ""
    cells = list(fitted(spline(n, frame), n))
    if not s["active"]:
        return "".join(cells)
    f = onset_fade(s, 650)
    onset = newest_onset(s, GENERAL)
    centroid = finite_or_zero(s["centroid"])
    for i in range(n):
        if not 0x2800 <= ord(cells[i]) <= 0x28FF:
            continue
        m = ord(cells[i]) - 0x2800
        b = column_band(s["bands"], i, n)
        wave = math.sin(0.19 * i - 0.065 * frame + math.pi * centroid)
        a = min(2.4, 0.3 + 1.45 * b + 0.35 * s["level"] + 0.85 * f)
        new = shift_mask(m, round_half_away(a * wave))
        if 0.55 * f + b > 0.52:
            new = m | new | shift_mask(m, -1 if wave < 0 else 1)
        cells[i] = chr(0x2800 + new)
    c = clamp(centroid, 0.0, 1.0)
    p = clamp(finite_or_zero(s["balance"]), -1.0, 1.0)
    t = math.trunc(((c - 0.5) * (n - 1) * 0.22 + (n - 1) * 0.5 + p * (n - 1) * 0.08 + 0.05 * frame + 100 * n) % n)
    solid = onset is not None and onset[2] > 0.68 and 0 <= onset[1] < 900 * MS
    cells[t] = "◆" if solid else "◇"
    return "".join(cells)


def main():
    plain_widths = [0, 1, 2, 3, 7, 11, 12, 13, 17, 18, 35, 36, 37, 71, 72, 89, 90, 91, 150, 220, 300]
    phases = [0, 1, 2, 5, 43, 1234, 10**6, 10**9 + 7, 10**12 + 3]
    print_golden("spline", *golden_rows(spline, spline_sound, plain_widths, phases, sound_widths=[1, 11, 12, 40, 220]))


if __name__ == "__main__":
    main()
