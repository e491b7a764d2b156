#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the glitch preset and its sound form, written from their description.

    python3 tests/presets/models/glitch.py > tests/presets/golden/glitch.inc
"""
import math

from reference_engine import events, noise, rnd, short, smooth
import sound_model as sm

PHI = 0x9E3779B9
M = (1 << 64) - 1
NARROW = ["───", "╍╪─", "░╳▓", "─┄╴"]
CORRUPTION = "╴╶╪╳░▒▓"
LINE_ENDS = "╴╶╪"
WINDOW = "╴╶╪╳░▒"
BLOCKS = "░▒▓╳"


def c_div(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def glitch(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    cell = []
    for c in range(n):
        if (c + c_div(phase, 7)) % 29 == 0:
            cell.append("╍")
        elif (c - c_div(phase, 11)) % 17 == 0:  # only a zero remainder counts, whatever its sign
            cell.append("┄")
        else:
            cell.append("─")
    evs = events("glitch", 1, phase, 33, 5, 13) + events("glitch", 2, phase + 17.0, 57, 4, 9)
    for index, _, envelope in evs:
        centre = math.floor((n - 1) * rnd("glitch", PHI + 4, index))
        half = math.floor(rnd("glitch", (2 * PHI + 4) & M, index) * max(n // 8, 3))
        shift = math.floor(7 * rnd("glitch", (3 * PHI + 4) & M, index))
        for j in range(max(centre - half - 2, 0), min(centre + half + 2, n - 1) + 1):
            threshold = (1 - 0.62 * abs(j - centre) / (half + 2)) * envelope  # a real ratio
            if not rnd("glitch", (index + 100) & M, j) > threshold:
                cell[j] = CORRUPTION[abs(index + shift + j - 3) % 7]
    return "".join(cell)


def glitch_sound(n, frame, s):
    if n == 0:
        return ""
    cells = list(sm.fitted(glitch(n, frame), n))
    if not s.active:
        return "".join(cells)
    g = sm.clamp(0.82 * s.flux + 0.18 * s.level, 0.0, 1.0)
    q = sm.half_away(12 * g)
    # Dashes and line ends.
    for i in range(n):
        if (frame // 5 + i) % max(19 - q, 5) == 0 and cells[i] == "─":
            cells[i] = "┄"
        if s.treble > 0.32 and (frame // 5 + 3 * i) % max(19 - sm.half_away(s.treble * 9), 7) == 0:
            cells[i] = LINE_ENDS[(frame // 5 + i) % 3]
    # Corrupted window; the noise time is a real ratio so the window drifts.
    if g >= 0.16:
        c = math.trunc((n - 1) * noise("glitch_sound", 8, frame / 58))
        b = sm.half_away(min(10, 0.1 * n) * g)
        for i in range(max(c - b - 2, 0), min(c + b + 2, n - 1) + 1):
            r = rnd("glitch_sound", 80, i + frame // 9)
            if r <= g:
                cells[i] = WINDOW[abs(i + frame // 7) % 6]
    # Bass displacement.
    onset = sm.newest(s, sm.BASS)
    if onset is not None and n >= 1 and 0 <= onset.age < 1100 * sm.MS:
        p = sm.stereo(onset.position)
        base = sm.half_away((0.5 + 0.4 * p) * (n - 1))
        slide = 0.1 * n * (onset.age / (1100 * sm.MS))
        drift = math.trunc(slide if p >= 0 else -slide)
        centre = max(min(base + drift, n - 1), 0)
        half = sm.half_away(min(5, 0.06 * n) * onset.strength) + 1
        for k in range(-half, half + 1):
            if 0 <= centre + k <= n - 1:
                cells[centre + k] = BLOCKS[abs(k + onset.id) % 4]  # signed: the id is not wrapped
    # Beat burst.
    onset = sm.newest(s, sm.GENERAL)
    if onset is not None and n >= 1 and 0 <= onset.age < 920 * sm.MS:
        l = onset.age / (920 * sm.MS)
        centre = sm.half_away((0.34 * sm.stereo(onset.position) + 0.5) * (n - 1))
        spread = max(min(sm.half_away(0.11 * n), 12), 2) - 1
        half = sm.half_away(smooth(l) * spread) + 1
        flicker = math.sin(3 * math.pi * l)
        intensity = (1 - smooth(l)) * onset.strength * (0.42 * (flicker * flicker) + 0.58)
        for j in range(-half, half + 1):
            if not 0 <= centre + j <= n - 1:
                continue
            d = (1 - abs(j) / max(half, 1) * 0.55) * intensity  # a real ratio
            r = rnd("glitch_sound_beat", ((half + j + 1) * 2654435769 + 1) & M, onset.id)
            if r <= d:
                cells[centre + j] = BLOCKS[min(math.trunc(4 * d), 3)]
        cells[centre] = "╳"
    return "".join(cells)


def main():
    sm.print_family_golden("glitch", glitch, glitch_sound, [
        sm.Snapshot("flux 0, level 0.8: amount 0.144, no window", bands=0.5, level=0.8, flux=0.0),
        sm.Snapshot("amount 1: every window cell corrupted", bands=0.5, level=1.0, flux=1.0, treble=0.33),
        sm.Snapshot("bass onset id 1 at the left, drifting", bands=0.5, level=0.5, flux=0.3,
                    onsets=[sm.Onset(1, 700 * sm.MS, 0.9, sm.BASS, -0.8)]),
        sm.Snapshot("bass onset in the middle at 0.55 s", bands=0.5, level=0.5, flux=0.3,
                    onsets=[sm.Onset(2, 550 * sm.MS, 0.6, sm.BASS, 0.0)]),
        sm.Snapshot("burst at its flicker", bands=0.5, level=0.5, flux=0.3,
                    onsets=[sm.Onset(9, 300 * sm.MS, 0.95, sm.GENERAL, 0.7)]),
    ])


if __name__ == "__main__":
    main()
