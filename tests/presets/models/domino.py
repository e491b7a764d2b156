#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the domino preset and its sound form, written from their description.
It prints tests/presets/golden/domino.inc:

    python3 tests/presets/models/domino.py > tests/presets/golden/domino.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_rows as G  # noqa: E402
import reference_engine as E  # noqa: E402

PHI = 0x9E3779B9
MAX_COLUMNS = 300
NARROW = ["▮·▮", "━·╲", "━·━", "╱·━", "▮·▮"]
RISES_FROM_FIRST = 0.65  # the stones rise from the side they fell from below this draw
SPARK = 0.48  # treble × energy above this sparks beside a falling stone

STANDING, FALLING, FLAT, RISING = 0, 1, 2, 3


def art_width(width):
    return max(0, min(width, MAX_COLUMNS))


def positions(n):
    if n < 1:
        return []
    gap = math.floor(2 * E.rnd("domino-layout", PHI + 1, 0)) + 2
    offset = math.floor(E.rnd("domino-layout", 2 * PHI + 1, 0) * gap)
    found = list(range(offset, n, gap))
    return found if found else [min(offset, n - 1)]


def nearest(stones, x):
    best = -1
    for i, column in enumerate(stones):
        if best < 0 or abs(column - x) < abs(stones[best] - x):
            best = i
    return best


class Cycle:
    def __init__(self, phase):
        self.number = phase // 192
        self.t = phase - 192 * self.number
        r = [E.event_rnd("domino", 1, salt, self.number) for salt in range(1, 6)]
        self.fall_start = math.floor(17 * r[0]) + 14
        self.fall_duration = math.floor(31 * r[1]) + 68
        self.pause = math.floor(19 * r[2]) + 12
        self.fall_direction = r[3] < 0.5
        self.rise_direction = (r[4] < RISES_FROM_FIRST) != self.fall_direction


def stagger(number, i, kind):
    # The index wraps modulo 2^64 (rnd masks it).
    return (2 * E.rnd("domino-stagger", kind + PHI, i + 512 * number) - 1) * 0.28


def motion(cycle, i, count):
    t = cycle.t
    if count <= 0 or t < cycle.fall_start:
        return STANDING, cycle.fall_direction
    if t < cycle.fall_start + cycle.fall_duration:
        rank = i if cycle.fall_direction else count - i - 1
        p = E.smooth((t - cycle.fall_start) / cycle.fall_duration) * (count + 1) - (stagger(cycle.number, i, 1) + rank)
        if p > 1.25:
            return FLAT, cycle.fall_direction
        if p > 0:
            return FALLING, cycle.fall_direction
        return STANDING, cycle.fall_direction
    rise_start = cycle.fall_start + cycle.fall_duration + cycle.pause
    if t < rise_start:
        return FLAT, cycle.rise_direction
    rank = i if cycle.rise_direction else count - i - 1
    p = E.smooth((t - rise_start) / max(192 - rise_start, 1)) * (count + 1) - (stagger(cycle.number, i, 2) + rank)
    if p > 1.25:
        return STANDING, cycle.rise_direction
    if p > 0:
        return RISING, cycle.rise_direction
    return FLAT, cycle.rise_direction


def frame(n, phase):
    cycle = Cycle(phase)
    stones = positions(n)
    cells = [" "] * n
    for a, b in zip(stones, stones[1:]):
        mid = (a + b) // 2
        if mid != a and mid != b:
            cells[mid] = "·"
    for i, x in enumerate(stones):
        state, direction = motion(cycle, i, len(stones))
        if state == STANDING:
            glyph = "▮"
        elif state == FALLING:
            glyph = "╲" if direction else "╱"
        elif state == FLAT:
            glyph = "━"
        else:
            glyph = "╱" if direction else "╲"
        cells[x] = glyph
        if state == FALLING:
            beside = x + 1 if direction else x - 1
            if 0 <= beside < n and cells[beside] == " ":
                cells[beside] = "•"
    return "".join(cells)


def domino(width, phase):
    n = art_width(width)
    if n == 0:
        return ""
    if n >= 8:
        return frame(n, phase)
    narrow = E.short(n, phase, NARROW)
    return narrow + " " * (n - len(narrow))


def finite_or_zero(v):
    return v if math.isfinite(v) else 0.0


def cascade(cells, stones, onset, s):
    count = len(stones)
    if not cells or count == 0 or onset.age_ns < 0 or onset.age_ns >= 1050 * G.MS or not onset.strength > 0:
        return
    p = onset.age_ns / (1050 * G.MS)
    energy = (1 - E.smooth(p)) * onset.strength
    if energy < 0.035:
        return
    position = finite_or_zero(onset.position)
    if abs(position) < 0.04:
        k = onset.id if onset.id != 0 else max(onset.sequence, 1)
        anchor = 0.52 * E.rnd("domino_sound", 2654435770, k) + 0.24
    else:
        anchor = 0.5 + 0.34 * min(max(position, -1.0), 1.0)
    if onset.region == 1:
        anchor = anchor * 0.7 + 0.15
    elif onset.region == 2:
        anchor = anchor * 0.82 + 0.09
    anchor = min(max(anchor, 0.08), 0.92)
    origin = nearest(stones, (len(cells) - 1) * anchor)
    if origin == -1:
        return
    reach = 2.5 + 3.5 * onset.strength + 0.42 * s.bass * count + 0.14 * s.low_mid * count
    if onset.region == 2:
        reach *= 0.62
    reach *= E.smooth(min(1, (0.72 + 0.48 * s.low_mid) * p))
    for i, c in enumerate(stones):
        d = abs(i - origin)
        if d < reach - 0.85:
            cells[c] = "━"
        elif abs(d - reach) <= 0.85:
            cells[c] = "╱" if i < origin else "╲"
            if s.treble >= 0.3 and energy >= 0.18:
                beside = c - 1 if i < origin else c + 1
                if 0 <= beside < len(cells):
                    cells[beside] = "✦" if s.treble * energy > SPARK else "•"
    if p < 0.17:
        cells[stones[origin]] = "▣" if energy > 0.62 else "▯"


def domino_sound(width, frame_number, s):
    n = art_width(width)
    if n == 0:
        return ""
    text = domino(n, frame_number)
    if not s.active or n < 8:
        return text
    cells = list(text)
    stones = positions(n)
    onsets = s.valid_onsets()
    m = len(onsets)
    for k in range(max(m - 3, 0), m):
        cascade(cells, stones, onsets[k], s)
    return "".join(cells)


WIDTHS = [0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 13, 23, 40, 117, 220, 256, 257, 300]
PHASES = [0, 1, 2, 17, 29, 31, 45, 60, 88, 100, 120, 140, 160, 175, 191, 192, 193, 1234, 77777,
          1_000_000, 1_000_003, 999_999_937, 1_000_000_000, 987_654_321_987, 2**62 + 77]
SOUND_WIDTHS = [0, 5, 7, 8, 9, 33, 220, 300]
SOUND_FRAMES = [0, 5, 41, 150, 195, 999_943, 999_999_943, 1_000_000_000]


def main():
    # Past the grid, rows that the thresholds on a cycle's draw and on a spark decide.
    this = sys.modules[__name__]
    extra_plain = E.rows_a_nudge_changes(this, "RISES_FROM_FIRST", 0.66, domino,
                                         [(0, 40, phase) for phase in range(0, 192 * 2000, 23)])
    sparks = [G.Snapshot(level=0.6, bass=0.3, low_mid=0.4, treble=treble,
                         onsets=[G.Onset(4, 1, age * E.MS, 1.0, 0, 0.3)])
              for treble in (0.7, 0.85, 1.0) for age in range(0, 2000, 7)]
    found = E.rows_a_nudge_changes(this, "SPARK", 0.49, lambda width, frame, s: domino_sound(width, frame, s),
                                   [(0, width, frame, s) for s in sparks for width in (40, 117) for frame in (0, 150)],
                                   count=1)
    extra_snapshots = [s for _, _, _, s in found]
    extra_sound = [(seed, len(G.SNAPSHOTS), width, frame) for seed, width, frame, _ in found]
    G.print_golden("domino", domino, WIDTHS, PHASES, domino_sound, SOUND_WIDTHS, SOUND_FRAMES, extra_plain,
                   extra_snapshots, extra_sound)


if __name__ == "__main__":
    main()
