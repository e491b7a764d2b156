#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of constellation_sound, written from its description, on the plain
constellation of reference_model.py.

    python3 tests/presets/models/constellation.py > tests/presets/golden/constellation.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from reference_engine import column_band, noise, rnd, smooth  # noqa: E402
from reference_model import constellation  # noqa: E402
import sound_model as sm  # noqa: E402


def rounded(v):
    """rnd(x) as the engine converts it: NaN gives 0."""
    return 0 if math.isnan(v) else sm.half_away(v)

PULSE_LIFE = 520 * sm.MS
SUPERNOVA_LIFE = 1200 * sm.MS


def beat_pulse(s):
    beat = sm.newest(s, sm.GENERAL)
    if beat is None or beat.age < 0 or beat.age >= PULSE_LIFE:
        return 0.0
    return (1 - smooth(beat.age / PULSE_LIFE)) * beat.strength


def constellation_sound(n, frame, s):
    if n < 1:
        return ""
    cells = list(sm.fitted(constellation(n, frame), n))
    if not s.active:
        return "".join(cells)
    for i in range(n):
        b = column_band(s.bands, i, n)
        v = noise("constellation_sound", i + 100, frame / 7.5)
        glow = min(1, (0.76 + 0.28 * v) * b + 0.1 * s.level)
        r = rnd("constellation_sound", 10, i)
        if cells[i] != " ":
            if glow > 0.68:
                cells[i] = "✦"
            elif glow > 0.42:
                cells[i] = "•"
        elif r > 0.94 and glow > 0.48:
            cells[i] = "✧"
        elif r > 0.86 and glow > 0.3:
            cells[i] = "·"

    pulse = beat_pulse(s)
    if pulse > 0:
        for i in range(n):
            v = noise("constellation_sound_beat", i + 100, frame / 24)
            if cells[i] in "·•✧✦✶" and pulse > 0.68 and v > 0.28:
                cells[i] = "●"
            elif cells[i] in "·✧" and pulse > 0.3 and v > 0.42:
                cells[i] = "•"
            elif cells[i] == " " and v > 0.94 - 0.18 * pulse:
                cells[i] = "●" if pulse > 0.68 else "•"

    beat = sm.newest(s, sm.GENERAL)
    if beat is not None and beat.strength >= 0.7 and 0 <= beat.age < SUPERNOVA_LIFE:
        c = rounded((0.38 * sm.clamp(beat.position, -1.0, 1.0) + 0.5) * (n - 1))
        radius = rounded((1 - beat.age / SUPERNOVA_LIFE) * beat.strength * 2)
        for k in range(-(radius + 1), radius + 2):
            if 0 <= c + k <= n - 1:
                cells[c + k] = "✦" if k == 0 else ("✧" if abs(k) == 1 else "·")

    if s.flux >= 0.24 and n >= 5:
        head = int(math.fmod(0.18 * frame + 100 * n, n))
        direction = -1 if s.balance < 0 else 1
        for j, glyph in enumerate("✧─╴"):
            column = head - direction * j
            if 0 <= column <= n - 1:
                cells[column] = glyph
    return "".join(cells)


def main():
    sm.print_family_golden("constellation", constellation, constellation_sound, [
        sm.Snapshot("a supernova of strength 0.7 at the centre", bands=0.2, level=0.2,
                    onsets=[sm.Onset(5, 0, 0.7, sm.GENERAL, 0.0)]),
        sm.Snapshot("strength 0.69: no supernova, a swelling beat", bands=0.6, level=0.5,
                    onsets=[sm.Onset(6, 100 * sm.MS, 0.69, sm.GENERAL, 0.5)]),
        sm.Snapshot("loud everywhere, a shooting star to the left", bands=0.95, level=0.9, flux=0.24, balance=-0.3,
                    onsets=[sm.Onset(7, 30 * sm.MS, 0.95, sm.GENERAL, -1.0)]),
        sm.Snapshot("rising bands, flux just below the star", bands=[b / 31 for b in range(32)], level=0.45,
                    flux=0.2399, onsets=[sm.Onset(8, 1199 * sm.MS, 0.95, sm.GENERAL, 1.0)]),
    ])


if __name__ == "__main__":
    main()
