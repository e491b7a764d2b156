#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of radar_sound, written from its description, on the plain radar of
reference_model.py.

    python3 tests/presets/models/radar.py > tests/presets/golden/radar.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from reference_engine import RADAR_SWEEP, smooth, snoise, wrapped  # noqa: E402
from reference_model import radar  # noqa: E402
import sound_model as sm  # noqa: E402

ECHO_LIFE = 1650 * sm.MS
SPREAD = {sm.BASS: 0.3, sm.HIGH: 0.86, sm.GENERAL: 0.58}


def head_position(n, frame):
    return math.fmod(snoise("radar", 1, frame / 54) * 7 + 1.05 * frame + 100 * n, n)


def sound_echo(n, onset, mid):
    # A negative age is an onset not yet visible; a region without a spread makes no echo.
    if n <= 0 or onset.age < 0 or onset.age >= ECHO_LIFE or onset.region not in SPREAD:
        return None
    p = onset.age / ECHO_LIFE
    q = sm.stereo(onset.position)
    half = 0.5 * (n - 1)
    f = SPREAD[onset.region]
    if q > 0:
        drift = p * half * 0.1
    elif q < 0:
        drift = -(p * half * 0.1)
    else:
        drift = p * half * 0.06
    centre = sm.clamp(half + f * q * half + drift, 0, n - 1)
    radius = 0.65 + 3.4 * mid + (0.8 if onset.region == sm.BASS else 0)
    amplitude = (1 - smooth(p)) * onset.strength
    return centre, radius, amplitude


def radar_sound(n, frame, s):
    if n < 1:
        return ""
    cells = list(sm.fitted(radar(n, frame), n))
    if not s.active:
        return "".join(cells)
    levels = [0.0] * n
    mid = (s.low_mid + s.high_mid) * 0.5
    middle = 0.5 * (n - 1)
    reach = 0.65 + 3.2 * mid
    strength = 0.22 + 0.72 * s.bass
    for i in range(n):
        t = abs(i - middle)
        if t <= reach:
            levels[i] = max(levels[i], (1 - t / (0.5 + reach)) * strength)
    for onset in sm.newest_two(s):
        echo = sound_echo(n, onset, mid)
        if echo is None:
            continue
        centre, radius, amplitude = echo
        for j in range(n):
            u = abs(j - centre)
            if u <= radius:
                levels[j] = max(levels[j], (1 - u / (0.4 + radius)) * amplitude)
    head = head_position(n, frame)
    for j in range(n):
        distance = wrapped(j, head, n)
        wake = max(0, 1 - distance / (6 + 8 * s.bass))
        cell = cells[j]
        if levels[j] > 0.78:
            cells[j] = "◆"
        elif levels[j] > 0.48:
            cells[j] = "●"
        elif distance < 0.55:
            cells[j] = RADAR_SWEEP[(frame // 3) % len(RADAR_SWEEP)]
        elif wake > 0.72 and cell in " ┄─═":
            cells[j] = "═"
        elif wake > 0.38 and cell in " ┄─":
            cells[j] = "─"
        elif wake > 0.14 and cell == " ":
            cells[j] = "┄"
        elif s.treble > 0.32 and cell == " " and (j + frame // 4) % max(25 - sm.half_away(8 * s.treble), 11) == 0:
            cells[j] = "·"
    return "".join(cells)


def main():
    sm.print_family_golden("radar", radar, radar_sound, [
        sm.Snapshot("bass 1: the middle cell a blip", bands=0.5, level=0.5, bass=1.0),
        sm.Snapshot("echo from the middle drifting right", bands=0.3, level=0.4, low_mid=0.2, high_mid=0.2,
                    onsets=[sm.Onset(15, 900 * sm.MS, 0.95, sm.HIGH, 0.0)]),
    ])


if __name__ == "__main__":
    main()
