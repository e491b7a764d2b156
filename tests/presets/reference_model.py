#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A second, independent model of the four first presets, written from their description rather
than from the C++ code. It prints the golden strips of golden_strips.inc (animation seed 0, default
glyph sets, max_art_columns 220). Python floats are IEEE doubles and math.sin/exp come from the same
libm as the C++ build, so both must agree to the last glyph.

    python3 tests/presets/reference_model.py > tests/presets/golden_strips.inc
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "models"))
from reference_engine import *  # noqa: E402,F401,F403
import golden_table  # noqa: E402

def aurora_level(column, phase, drift):
    m = math.fmod(rnd("aurora", 3, column) + drift, 1)
    if m < 0.74:
        s = smooth(m / 0.74)
    else:
        s = 1 - 0.82 * smooth((m - 0.74) / 0.26)
    wave = math.sin(snoise("aurora", 20 + column % 7, phase / 63) * 0.9 + 0.018 * phase + 0.19 * column)
    level = 0.12 + s * 0.64 + 0.5 * (1 + wave) * 0.16 + 0.08 * noise("aurora", 40 + column % 13, 0.03 * column + phase / 92)
    return min(max(level, 0.0), 1.0)


def aurora(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, ["▁▂▃", "▂▃▄", "▃▄▅", "▄▅▆", "▅▆▇", "▆▇█", "▇█▇", "█▇▆"])
    drift = snoise("aurora", 1, phase / 86) * 0.72 + 0.022 * phase
    evs = events("aurora", 2, phase, 41, 10, 22)
    out = []
    for c in range(n):
        g = ramp(BARS, aurora_level(c, phase, drift))
        for index, _, envelope in evs:
            centre = (n - 1) * event_rnd("aurora", 2, 4, index)
            d = abs(c - centre)
            if d < 0.65 and envelope > 0.62:
                g = SPARKLES[math.floor(len(SPARKLES) * event_rnd("aurora", 2, 5, index)) % len(SPARKLES)]
            elif d < 2.2 and envelope > 0.34:
                g = DOTS[abs(index + c) % len(DOTS)]
        out.append(g)
    return "".join(out)


def spectrum(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, ["⟨█⟩", "(▓)", "[▒]", "{░}", "<·>"])
    cell = [ramp(SHADE, math.sin(c * 0.55 + phase * 0.03) * 0.08 + 0.15) for c in range(n)]
    mid = n // 2
    half = mid - 1
    cell[mid] = "┃"
    if n % 2 == 0:
        cell[mid - 1] = "┃"
    t = snoise("spectrum", 1, phase / 72) * 17 + phase
    a = 0.52 + 0.48 * math.sin(0.051 * t)
    b = 0.5 + 0.5 * math.sin(1.7 + 0.079 * t)
    for index, _, envelope in events("spectrum", 2, phase, 31, 14, 26):
        if event_rnd("spectrum", 2, 2, index) > 0.5:
            a = max(a, envelope)
        else:
            b = max(b, envelope)
    h = math.floor((0.36 + 0.56 * a) * half)
    l = math.floor((0.1 + 0.42 * b) * half)
    for i in range(1, half + 1):
        left = mid - i - 1 if n % 2 == 0 else mid - i
        right = mid + i
        if left < 0 or right >= n:
            continue
        m = max((1 + math.sin(i * 0.48 + 0.11 * t)) * 0.5 * 0.58,
                math.exp(-(((i - h) / max(2, 0.045 * n)) ** 2)),
                0.92 * math.exp(-(((i - l) / max(2, 0.032 * n)) ** 2)))
        if i == h or i == l:
            k = min(len(SPEC_LEFT), len(SPEC_RIGHT))
            j = (i + math.floor(k * noise("spectrum", 3, phase / 13))) % k
            cell[left], cell[right] = SPEC_LEFT[j], SPEC_RIGHT[j]
        elif m > 0.76:
            cell[left] = cell[right] = ramp(BARS, m)
        elif m > 0.58:
            cell[left] = cell[right] = "━"
        elif m > 0.42:
            cell[left] = cell[right] = "─"
        else:
            cell[left] = cell[right] = ramp(SHADE, m * 0.42)
    return "".join(cell)


def radar(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, ["╶◜╴", "─◠─", "╶◝╴", "╶◞╴", "─◡─", "╶◟╴"])
    echo_a = math.fmod(0.57 * n + 11 * snoise("radar", 2, phase / 71) + 0.48 * phase + 100 * n, n)
    echo_b = (n - 1 - (9 * snoise("radar", 3, phase / 93) + 0.36 * phase) + 100 * n) % n  # Euclidean
    head = math.fmod(snoise("radar", 1, phase / 54) * 7 + 1.05 * phase + 100 * n, n)
    evs = events("radar", 4, phase, 29, 18, 34)
    out = []
    for c in range(n):
        a = max(0, 1 - wrapped(c, head, n) / 6)
        b = max(0, 1 - wrapped(c, echo_a, n) / 9)
        e = max(0, 1 - wrapped(c, echo_b, n) / 13)
        g = max(a, 0.64 * b, 0.42 * e)
        ripple = math.sin(0.29 * c - 0.1 * phase)
        blip = any(wrapped(c, event_rnd("radar", 4, 2, index) * n, n) < 0.65 and envelope > 0.42
                   for index, _, envelope in evs)
        if blip:
            out.append("◆")
        elif wrapped(c, head, n) < 0.55:
            out.append(RADAR_SWEEP[(phase // 3) % len(RADAR_SWEEP)])
        elif c % 11 == 0:
            out.append("╋")
        elif g > 0.72:
            out.append(ramp(RADAR_LEVELS, g))
        elif g > 0.38:
            out.append("═")
        elif ripple > 0.72:
            out.append("─")
        elif ripple > 0.35:
            out.append("┄")
        else:
            out.append(" ")
    return "".join(out)


def constellation(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, [" ✦ ", "  ✧", "·  ", " ✶ ", "  ·"])
    drift = n * snoise("constellation", 1, phase / 68) * 0.1
    evs = events("constellation", 2, phase, 47, 16, 31)
    sky = snoise("constellation", 3, phase / 81)
    out = []
    for c in range(n):
        star = rnd("constellation", 10, c)
        twinkle = noise("constellation", 100 + c, phase / 6.5)
        visible = math.sin(0.11 * (drift + c)) + math.sin(sky + 0.037 * c - 0.041 * phase)
        flare = 0.0
        for index, _, envelope in evs:
            flare = max(flare, envelope * math.exp(-(((c - event_rnd("constellation", 2, 3, index) * (n - 1)) / 6.5) ** 2)))
        if (star > 0.82 and twinkle > 0.89 and visible > 0.08) or flare > 0.72:
            out.append(STARS[math.floor(rnd("constellation", 11, c) * len(STARS)) % len(STARS)])
        elif (star > 0.9 or flare > 0.46) and visible > -0.28:
            out.append("•")
        elif star > 0.82 and twinkle > 0.46 and visible > 0.22:
            out.append("·")
        elif 0 < c < n - 1 and flare > 0.22:
            out.append("╴")
        else:
            out.append(" ")
    return "".join(out)


PRESETS = [("aurora", aurora), ("spectrum", spectrum), ("radar", radar), ("constellation", constellation)]
WIDTHS = [0, 1, 2, 3, 7, 8, 9, 10, 23, 40, 117, 220]
PHASES = [0, 1, 2, 41, 300, 1234, 77777, 1000003]


def main():
    golden_table.print_header("tests/presets/reference_model.py")
    for name, render in PRESETS:
        rows = [(0, MAX_ART_COLUMNS, width, phase, render(min(width, MAX_ART_COLUMNS), phase))
                for width in WIDTHS for phase in PHASES]
        golden_table.print_table(name, rows)


if __name__ == "__main__":
    main()
