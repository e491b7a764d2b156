#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of spectrum_sound, written from its description, on the plain spectrum of
reference_model.py.

    python3 tests/presets/models/spectrum.py > tests/presets/golden/spectrum.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from reference_engine import BARS, band_at, event_rnd, events, ramp, snoise  # noqa: E402
from reference_model import spectrum  # noqa: E402
import sound_model as sm  # noqa: E402


def rounded(v):
    """rnd(x) as the engine converts it: NaN gives 0."""
    return 0 if math.isnan(v) else sm.half_away(v)


def small(n, frame, s):
    if s.active:
        v = s.level
    else:
        v = (0.5 + 0.5 * math.sin(0.025 * frame)) * 0.08 + 0.18
    cells = [ramp(BARS, v)] * n
    cells[n // 2] = "┃"
    if n % 2 == 0:
        cells[n // 2 - 1] = "┃"
    if n > 2:
        cells[0] = "⟨"
        cells[n - 1] = "⟩"
    return "".join(cells)


def spectrum_sound(n, frame, s):
    if n < 1:
        return ""
    if n < 8:
        return small(n, frame, s)
    cells = ["·"] * n
    cells[0] = "⟨"
    cells[n - 1] = "⟩"
    half = n // 2
    d = 1 if n % 2 == 0 else 0
    for c in range(half - d, half + 1):
        cells[c] = "┃"
    m = max(min(half - d - 1, n - half - 2), 1)

    def pair(i, glyph):
        cells[half - i - d] = glyph
        cells[half + i] = glyph

    if s.active:
        g = max(m - 1, 1)
        # The centroid is 0..1 in every snapshot the meter makes; one from outside is held there.
        k = rounded((1 - sm.clamp(s.centroid, 0.0, 1.0)) * g)
        phase = 0.35 * snoise("spectrum_sound", 1, frame / 181) + 0.012 * frame
        for i in range(1, m + 1):
            band = band_at(s.bands, 31 * (1 - (i - 1) / g))
            wobble = math.sin(phase + 0.31 * i) * 0.5 + 0.5
            spread = max(1.5, 0.08 * m)
            v = sm.clamp(0.75 * band + 0.1 * s.level + 0.08 * wobble + 0.07 * s.peak * math.exp(-(((i - k - 1) / spread) ** 2)),
                         0.0, 1.0)
            if v < 0.16:
                glyph = "·"
            elif v < 0.3:
                glyph = "─"
            elif v < 0.48:
                glyph = "━"
            else:
                glyph = ramp(BARS, v)
            pair(i, glyph)
        if s.peak >= 0.7:
            pair(min(k + 1, m), "┃")
        return "".join(cells)
    e = min(m - 1, 3)
    sweep = math.sin(2.2 * snoise("spectrum_sound", 2, frame / 167) + 0.025 * frame +
                     math.pi * snoise("spectrum_sound", 3, 0.29)) * 0.5 + 0.5
    l = rounded(e * sweep)
    for i in range(1, m + 1):
        if i == l + 1:
            pair(i, "━")
        elif abs(i - l - 1) <= 1:
            pair(i, "─")
    return "".join(cells)


def bar_levels(n, phase):
    """The m of every side distance of the plain spectrum that is not a bracket, from the description."""
    mid = n // 2
    half = mid - 1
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
        if i in (h, l):
            continue
        yield max((1 + math.sin(i * 0.48 + 0.11 * t)) * 0.5 * 0.58,
                  math.exp(-(((i - h) / max(2, 0.045 * n)) ** 2)),
                  0.92 * math.exp(-(((i - l) / max(2, 0.032 * n)) ** 2)))


def threshold_rows(low, count=2):
    """The first (width, phase) pairs (seed 0) with a bar's level just above `low`. A peak's
    level takes one value per whole distance from it, and at most widths none lies just above
    0.58 or 0.76: the widths searched include some where one does (61 and 121 for 0.58)."""
    found = []
    for n in (40, 61, 97, 117, 121, 160, 220):
        for phase in range(2000):
            if len(found) < count and any(low < m < low + 0.01 for m in bar_levels(n, phase)):
                found.append((n, phase))
                break
    return found


def main():
    # Past the standard grid, strips with a bar just above each of the plain thresholds.
    extra_rows = [(0, sm.MAX_ART_COLUMNS, n, phase, spectrum(n, phase))
                  for low in (0.42, 0.58, 0.76) for n, phase in threshold_rows(low)]
    sm.print_family_golden("spectrum", spectrum, spectrum_sound, [
        sm.Snapshot("peak 0.7 at a low centroid", bands=[1 - b / 31 for b in range(32)], level=0.4, peak=0.7,
                    centroid=0.1),
        sm.Snapshot("peak 0.69", bands=[b / 31 for b in range(32)], level=0.4, peak=0.69, centroid=0.6),
        sm.Snapshot("bands across every threshold", bands=[0.5 + 0.5 * math.sin(b * 0.9) for b in range(32)],
                    level=0.25, peak=1.0, centroid=0.5),
    ], extra_plain_rows=extra_rows)


if __name__ == "__main__":
    main()
