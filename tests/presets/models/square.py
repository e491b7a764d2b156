#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the square preset and its sound form, written from their description.
It prints tests/presets/golden/square.inc:

    python3 tests/presets/models/square.py > tests/presets/golden/square.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_rows as G  # noqa: E402
import reference_engine as E  # noqa: E402

PHI = 0x9E3779B9
MAX_COLUMNS = 300
HIGH_FIRST = 0.5  # a cycle starts high when its draw is below this
RUNS = 0.42  # a cycle has a runner when its draw is below this
DUTY_CEILING = 0.78  # the sound form's duty cycle at most
BLANK, HIGH, FALLING, LOW, RISING = 0, 1, 2, 3, 4
GLYPH = {BLANK: " ", HIGH: "⎺", FALLING: "⎤", LOW: "⎽", RISING: "⎡"}


def art_width(width):
    return max(0, min(width, MAX_COLUMNS))


def whole(v, rounding=E.round_half_away):
    """A float taken to an integer as the engine does: NaN gives 0, infinities saturate."""
    if math.isnan(v):
        return 0
    if math.isinf(v):
        return 2**63 - 1 if v > 0 else -(2**63)
    return rounding(v)


def build_state(n, phase):
    cycle = phase // 64
    t = phase - 64 * cycle
    reveal = min(n, math.ceil(E.smooth(min(1, t / 40)) * n))
    from_left = E.rnd("square", PHI + 8, cycle) < 0.5
    return cycle, t, reveal, from_left


def base_levels(n, cycle):
    level = E.rnd("square", PHI + 1, cycle) < HIGH_FIRST
    scale = 0.62 + 0.86 * E.rnd("square", 2 * PHI + 1, cycle)
    previous = -1
    run = 0
    levels = []
    while len(levels) < n:
        index = 512 * cycle + run  # wraps modulo 2^64 inside rnd
        v = E.rnd("square", PHI + 2, index)
        raw = math.floor(13 * v) + 3 if level else math.floor(17 * v) + 4
        w = E.round_half_away(raw * scale)
        if w < 3:
            w = 2
        if w == previous:
            w += math.floor(3 * E.rnd("square", 2 * PHI + 2, index)) + 1
        levels.extend([level] * min(w, n - len(levels)))
        run += 1
        level = not level
        previous = w
    return levels


def runner(n, cycle, t):
    if n < 12 or t < 44 or E.rnd("square-runner", PHI + 1, cycle) >= RUNS:
        return None
    r = E.rnd("square-runner", 2 * PHI + 1, cycle)
    length = math.floor(9 * r) + 4
    margin = n // 10
    last = n - (math.floor(9 * r) + max(n // 14, 1) + 8)
    p = E.smooth(min(max((t - 44) / 19, 0.0), 1.0))
    start = margin + E.round_half_away((max(last, margin) - margin) * p)
    return start, length


def render_levels(levels):
    out = []
    for i, high in enumerate(levels):
        if i == 0 or high == levels[i - 1]:
            out.append(HIGH if high else LOW)
        else:
            out.append(RISING if high else FALLING)
    return out


def segments(n, phase):
    cycle, t, reveal, from_left = build_state(n, phase)
    levels = base_levels(n, cycle)
    pulse = runner(n, cycle, t)
    if reveal == n and pulse is not None:
        start, length = pulse
        for i in range(length + 4):
            if 0 <= start + i < n:
                levels[start + i] = 2 <= i < length + 2
    codes = render_levels(levels)
    if reveal < n:
        hidden = range(reveal, n) if from_left else range(0, n - reveal)
        for i in hidden:
            codes[i] = BLANK
    return codes


def square(width, phase):
    n = art_width(width)
    if n == 0:
        return ""
    return "".join(GLYPH[c] for c in segments(n, phase))


def sound_levels(n, frame, s):
    b, v = (s.bass, s.level) if s.active else (0.82, 0.34)
    period = whole(2.4 * E.snoise("square_sound", 1, frame / 156) + 13 * b) + 4
    P = max(period, 3)
    duty = min(max(0.3 + 0.48 * v, 0.22), DUTY_CEILING)
    high_run = max(whole(2 * duty * P), 2)
    low_run = max(whole(2 * (1 - duty) * P), 2)
    levels = []
    r = 0
    while len(levels) < n:
        base = high_run if r % 2 == 0 else low_run
        jitter = whole(1.4 * E.snoise("square_sound", r % 7 + 10, 0.17 * r + frame / 181))
        length = max(base + jitter, 2)
        levels.extend([r % 2 == 0] * min(length, n - len(levels)))
        r += 1
    return levels


def reveal_beat(codes, levels, onset):
    n = len(codes)
    if n == 0 or onset.age_ns < 0:
        return
    changes = [j for j in range(1, n) if levels[j] != levels[j - 1]]
    runs = 1 + len(changes)
    seq = onset.sequence if onset.sequence != 0 else max(onset.id, 1)
    cycle = (seq - 1) // runs
    index = (seq - 1) % runs
    from_left = E.event_rnd("square_sound_direction", 1, 1, cycle) < 0.5
    if from_left:
        ends = changes
    else:
        ends = [k for k in range(1, n) if levels[n - k] != levels[n - k - 1]]
    ends = ends + [n]
    start = ends[index - 1] if index > 0 else 0
    end = ends[index]
    reveal_ns = whole(140000000 * (1 - onset.strength), math.trunc) + 160000000
    progress = E.smooth(onset.age_ns / reveal_ns) if onset.age_ns < reveal_ns else 1
    visible = start + max(math.ceil(progress * (end - start)), 1)
    if visible >= n:
        return
    hidden = range(visible, n) if from_left else range(0, n - visible)
    for i in hidden:
        codes[i] = BLANK


def square_sound(width, frame, s):
    n = art_width(width)
    if n < 1:
        return ""
    levels = sound_levels(n, frame, s)
    codes = render_levels(levels)
    onset = G.newest_onset(s, 0)
    if s.active and onset is not None:
        reveal_beat(codes, levels, onset)
    return "".join(GLYPH[c] for c in codes)


WIDTHS = [0, 1, 2, 3, 5, 7, 8, 11, 12, 13, 23, 40, 117, 220, 256, 257, 300]
PHASES = [0, 1, 7, 20, 39, 40, 43, 44, 47, 50, 55, 63, 64, 65, 104, 108, 127, 1234, 77777, 1_000_000,
          1_000_044, 999_999_999, 1_000_000_000, 987_654_321_987, 2**62 + 50]
SOUND_WIDTHS = [0, 1, 5, 8, 12, 33, 220, 300]
SOUND_FRAMES = [0, 13, 97, 400, 1_000_000, 1_000_000_000]


def main():
    # Past the grid, rows that the thresholds on a cycle's draws decide.
    this = sys.modules[__name__]
    candidates = [(0, 40, phase) for phase in range(0, 400_000, 13)]
    extra_plain = (E.rows_a_nudge_changes(this, "HIGH_FIRST", 0.51, square, candidates) +
                   E.rows_a_nudge_changes(this, "RUNS", 0.43, square, candidates))
    # The sound form at full loudness, where the duty cycle meets its ceiling.
    loud = [G.Snapshot(level=level, bass=bass) for level in (0.99, 1.0, 1.3) for bass in (0.3, 0.6, 0.9)]
    found = E.rows_a_nudge_changes(this, "DUTY_CEILING", 0.77, square_sound,
                                   [(0, width, frame, s) for s in loud for width in (40, 117) for frame in (0, 150, 999)],
                                   count=1)
    extra_snapshots = [s for _, _, _, s in found]
    extra_sound = [(seed, len(G.SNAPSHOTS), width, frame) for seed, width, frame, _ in found]
    G.print_golden("square", square, WIDTHS, PHASES, square_sound, SOUND_WIDTHS, SOUND_FRAMES, extra_plain,
                   extra_snapshots, extra_sound)


if __name__ == "__main__":
    main()
