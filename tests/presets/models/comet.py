#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the comet preset and its sound form, written from their description
rather than from the C++ code. It prints the golden strips that tests/presets/comet_test.cpp checks
glyph for glyph (default glyph sets):

    python3 tests/presets/models/comet.py > tests/presets/golden/comet.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import (BASS, GENERAL, HIGH, MS, SHADE, band_at, event_rnd, events,  # noqa: E402
                              finite_or_zero, fitted_cells, noise, ramp, rows_a_nudge_changes, short, smooth)
from reference_snapshots import (SEEDS, beat_pulse, newest_onset, onset, print_golden,  # noqa: E402
                                 round_half_away, snapshot, tilt)

TRAIL = "·░▒▓"
HEADS = "☄✦✧✶"
LAYERS = [(1, 34, 22, 34), (2, 53, 30, 46), (3, 79, 38, 58)]  # stream, spacing, shortest, longest
NARROW = ["░▒☄", "▒▓✦", "▓█✶", "▒▓✧", "░▒·"]
FLIES_LEFT = 0.38  # a comet flies left when its draw is below this


def comet(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    cell = [ramp(SHADE, noise("comet", 10 + c % 17, phase / 31 + 0.04 * c) * 0.2 + 0.08) for c in range(n)]
    comets = []
    for stream, spacing, lo, hi in LAYERS:
        for index, progress, envelope in events("comet", stream, phase, spacing, lo, hi):
            extra = math.floor(17 * event_rnd("comet", stream, 2, index))
            travel = math.floor((n + 2 * extra + 20) * progress)
            if event_rnd("comet", stream, 3, index) < FLIES_LEFT:
                direction, pos = -1, n + extra - travel + 10
            else:
                direction, pos = 1, travel - extra - 10
            head = HEADS[math.floor(4 * event_rnd("comet", stream, 4, index)) % 4]
            comets.append((pos, direction, extra + 10, head, index, envelope, stream))
    for k, (pos, direction, length, head, index, envelope, stream) in enumerate(comets):
        for j in range(length):
            col = pos - j * direction
            if not 0 <= col < n:
                continue
            if j == 0:
                cell[col] = head
            elif k == 1 and j % 5 == 0:
                cell[col] = "·"
            else:
                cell[col] = ramp(TRAIL, max(0, 1 - j / length) * min(1, 1.7 * envelope))
            if j == 2 and col + 1 < n and event_rnd("comet", stream, 22, index) > 0.46:
                cell[col + 1] = "✶"
    return "".join(cell)


def comet_sound(n, frame, s):
    if n == 0:
        return ""
    cell = fitted_cells(comet(n, frame), n)
    if not s["active"]:
        return "".join(cell)

    def band(i):
        return band_at(s["bands"], i / max(n - 1, 1) * 31)

    for i in range(n):
        b = band(i)
        if cell[i] == "·" and b > 0.34:
            cell[i] = "░"
        elif cell[i] == "░" and b > 0.5:
            cell[i] = "▒"
        elif cell[i] == "▒" and b > 0.66:
            cell[i] = "▓"

    count = min(max(round_half_away((0.14 * s["level"] + 0.025) * n), 3), max(n // 6, 3))
    for k in range(count):
        offset = noise("comet_sound", k + 10, 0.29) * n
        speed = noise("comet_sound", k + 30, 0.73) * 0.012 + 0.007
        p = min(max(int(math.fmod(speed * frame + offset, n)), 0), n - 1)
        if cell[p] not in (" ", "·", "∙"):
            continue
        if s["treble"] > 0.52 and k % 4 == 0:
            cell[p] = "✧"
        elif 0.55 * band(p) + 0.45 * s["level"] > 0.58:
            cell[p] = "░"
        elif k % 3 == 0:
            cell[p] = "∙"
        else:
            cell[p] = "·"

    pulse = beat_pulse(s)
    if pulse > 0:
        for i in range(n):
            v = noise("comet_sound_beat", i + 100, frame / 24)
            if cell[i] in ("·", "∙"):
                if pulse > 0.68 and v > 0.28:
                    cell[i] = "●"
                elif pulse > 0.3 and v > 0.42:
                    cell[i] = "•"
            elif cell[i] == " " and v > 0.965 - 0.14 * pulse:
                cell[i] = "●" if pulse > 0.68 else "•"

    o = newest_onset(s, BASS)
    if o is None:
        return "".join(cell)
    flight = 2400 * MS - int(800 * MS * min(max(finite_or_zero(s["centroid"]), 0.0), 1.0))
    visible = n > 0 and o["region"] == BASS and 0 <= o["age"] < flight
    position = finite_or_zero(o["position"])
    direction = -1 if position < -0.05 or (abs(position) <= 0.05 and o["id"] % 2 == 0) else 1
    t = smooth(o["age"] / flight)
    travelled = max(n - 1, 0) * t
    at = travelled if direction == 1 else (n - 1) - travelled
    intensity = (1 - 0.36 * t) * o["strength"]
    if not visible:
        return "".join(cell)
    head = min(max(round_half_away(at), 0), n - 1)
    length = max(min(round_half_away(n * s["level"] * 0.22) + 3, n - 1), 3)
    for k in range(length, 0, -1):
        c = head - direction * k
        if not 0 <= c <= n - 1:
            continue
        if s["treble"] > 0.35 and (c + frame // 5 + o["id"]) % max(11 - round_half_away(s["treble"] * 4), 5) == 0:
            cell[c] = "✦"
            continue
        w = (1 - k / (length + 1)) * intensity
        if w > 0.7:
            cell[c] = "▓"
        elif w > 0.42:
            cell[c] = "▒"
        elif w > 0.18:
            cell[c] = "░"
        elif cell[c] == " ":
            cell[c] = "·"
    cell[head] = "☄"
    return "".join(cell)


SNAPSHOTS = [
    snapshot("silent", active=False),
    snapshot("quiet capture", active=False, bands=[0.9] * 32, level=0.02),
    snapshot("active, nothing audible in the bands", level=0.05),
    snapshot("loud bass", bands=tilt(1.0, 0.05), level=0.8, bass=0.95, low_mid=0.5, treble=0.1, centroid=0.2,
             onsets=[onset(12, 300 * MS, 0.9, BASS, 0.0)]),
    snapshot("loud treble", bands=tilt(0.1, 0.95), level=0.7, treble=0.9, high_mid=0.7, centroid=0.9,
             onsets=[onset(13, 800 * MS, 0.8, BASS, 0.6), onset(14, 100 * MS, 0.7, HIGH, -0.2)]),
    snapshot("fresh onsets", bands=tilt(0.6, 0.4), level=0.5, treble=0.45, centroid=0.5,
             onsets=[onset(20, 0, 0.95, GENERAL, -0.3), onset(21, 0, 0.85, BASS, -0.7),
                     onset(22, 0, 0.6, HIGH, 0.4)]),
    snapshot("onsets at their limits", bands=tilt(0.45, 0.55), level=0.4, treble=0.3, centroid=0.5,
             onsets=[onset(30, 520 * MS - 1, 0.9, GENERAL, 0.0), onset(31, 2000 * MS - 1, 0.9, BASS, 0.02)]),
    snapshot("onsets just gone", bands=tilt(0.45, 0.55), level=0.4, centroid=0.5,
             onsets=[onset(40, 520 * MS, 0.9, GENERAL, 0.0), onset(41, 2000 * MS, 0.9, BASS, 0.02)]),
    snapshot("centroid 1 flies fast", bands=tilt(0.3, 0.7), level=0.3, treble=0.6, centroid=1.0,
             onsets=[onset(50, 1200 * MS, 0.75, BASS, 0.9), onset(51, 200 * MS, 0.5, GENERAL, 0.9)]),
    snapshot("NaN and infinite fields", bands=tilt(0.5, 0.5), level=0.5, treble=float("nan"),
             centroid=float("nan"), onsets=[onset(61, 900 * MS, float("nan"), BASS, float("nan")),
                                            onset(62, 100 * MS, 0.8, GENERAL, float("inf"))]),
    snapshot("NaN level, infinite centroid", bands=tilt(0.8, 0.2), level=float("nan"), treble=0.5,
             centroid=float("inf"), onsets=[onset(70, 600 * MS, 0.9, BASS, -0.5)]),
    snapshot("wild values", bands=[1e12] * 32, level=1e12, treble=1e12, bass=1e12, centroid=-3.0,
             onsets=[onset(80, 500 * MS, 1e12, BASS, 7.0), onset(81, 10 * MS, 1e12, GENERAL, -7.0)]),
    snapshot("negative ages", bands=tilt(0.5, 0.5), level=0.5, treble=0.6,
             onsets=[onset(90, -5 * MS, 0.9, GENERAL, 0.0), onset(91, -1, 0.9, BASS, 0.0)]),
    snapshot("newest of several bass onsets, count beyond the list", bands=tilt(0.7, 0.3), level=0.6,
             treble=0.4, centroid=0.4,
             onsets=[onset(100, 1500 * MS, 0.6, BASS, 0.3), onset(103, 400 * MS, 0.9, BASS, -0.9),
                     onset(101, 200 * MS, 0.8, BASS, 0.8)], onset_count=11),
]

PLAIN_WIDTHS = [0, 1, 2, 3, 7, 8, 9, 13, 29, 60, 97, 150, 220, 300]
PHASES = [0, 1, 2, 5, 41, 1234, 1_000_000, 1_000_000_007]


def main():
    rows = [(seed, 220, width, phase) for seed in SEEDS for width in PLAIN_WIDTHS for phase in PHASES]
    # A run of consecutive phases follows comets in and out of a narrow strip.
    rows += [(SEEDS[1], 220, 12, phase) for phase in range(200, 260)]
    rows += [(0, 300, 300, phase) for phase in PHASES]  # beyond the renderers' inline scratch
    # Comets whose direction the threshold on their draw decides.
    rows += [(seed, 220, width, phase) for seed, width, phase in rows_a_nudge_changes(
        sys.modules[__name__], "FLIES_LEFT", 0.39, comet, [(0, 97, phase) for phase in range(0, 40_000, 7)])]
    print_golden("comet", comet, rows, comet_sound, SNAPSHOTS)


if __name__ == "__main__":
    main()
