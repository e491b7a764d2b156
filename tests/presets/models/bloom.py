#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the bloom preset and its sound form, written from their description.

    python3 tests/presets/models/bloom.py > tests/presets/golden/bloom.inc
"""
import math

from reference_engine import events, noise, rnd, short, smooth
import sound_model as sm

PHI = 0x9E3779B9
M = (1 << 64) - 1
NARROW = [" · ", "╴⌁ ", "⌁•╶", "❧⌁✦", " ⌁ "]
FLOWERS = "✦✧•"


def c_mod(a, b):
    """The remainder with the sign of the dividend, as the description's mod."""
    return int(math.fmod(a, b))


def bloom(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    cells = [" "] * n
    evs = events("bloom", 1, phase, 58, 72, 108) + events("bloom", 2, 31.0 + phase, 83, 82, 126)
    for index, progress, envelope in evs:
        root = math.floor((n - 1) * rnd("bloom", PHI + 4, index))
        direction = -1 if rnd("bloom", (2 * PHI + 4) & M, index) < 0.5 else 1
        reach = math.floor((0.16 + 0.38 * rnd("bloom", (3 * PHI + 4) & M, index)) * n)
        grow = smooth(min(1, progress / 0.68))
        if progress > 0.78:
            grow = grow * (1 - smooth((progress - 0.78) / 0.22))
        L = max(1, math.floor(grow * reach))
        for j in range(L + 1):
            col = root + direction * j
            if col < 0 or col >= n:
                break
            g = j / L  # a real ratio (the stem tip is its last fifth)
            if j == L and progress > 0.38 and envelope > 0.48:
                cells[col] = FLOWERS[math.floor(3 * rnd("bloom", (4 * PHI + 5) & M, index)) % 3]
            elif j >= 3 and c_mod(index + j, 9) == 0 and envelope > 0.36:
                cells[col] = "❧"
            elif j >= 2 and c_mod(index + j, 5) == 0:
                cells[col] = "⌁"
            elif g > 0.82:
                cells[col] = "╴"
            else:
                cells[col] = "─"
    for i in range(n):
        if cells[i] == " " and noise("bloom", 200 + i, phase / 35) > 0.988:
            cells[i] = "·"
    return "".join(cells)


def bloom_sound(n, frame, s):
    if n == 0:
        return ""
    cells = list(sm.fitted(bloom(n, frame), n))
    if not s.active:
        return "".join(cells)
    mid = (s.low_mid + s.high_mid) * 0.5
    before = list(cells)
    for i in range(n):
        glyph = before[i]
        if glyph == "─" and s.bass > 0.4:
            cells[i] = "━"
        elif glyph == "╴" and mid > 0.38 and (i + frame // 9) % 3 == 0:
            cells[i] = "⌁"
        elif glyph == "⌁" and mid > 0.52 and (i + frame // 11) % 4 == 0:
            cells[i] = "❧"
        elif glyph == "·" and s.treble > 0.38:
            cells[i] = "•"
    # Openness.
    drift = math.sin((2 * noise("bloom_sound", 1, 0.47) - 1) * 0.8 + 0.018 * frame)
    base = 0.56 * s.level + 0.12 + 0.2 * (0.5 + 0.5 * drift)
    onset = sm.newest(s, sm.GENERAL)
    flower = None
    if onset is not None and onset.strength >= 0.48 and 0 <= onset.age < 1500 * sm.MS:
        openness = min(1, max(base, (1 - smooth(onset.age / (1500 * sm.MS))) * onset.strength))
        flower = (onset, openness)
    if flower is not None:
        onset, openness = flower
        h = sm.clamp(sm.half_away((0.5 + 0.4 * sm.stereo(onset.position)) * (n - 1)), 0, n - 1)
        r = sm.half_away((2 + min(8, 0.1 * n) * mid) * openness)
        left = max(h - r - 2, 0)
        right = min(h + r + 2, n - 1)
        for i in range(left, right + 1):
            if i == h:
                cells[i] = "✦"
            elif abs(i - h) / max(r + 2, 1) > 0.72:  # a real ratio
                cells[i] = "⌁"
            elif cells[i] == " ":
                cells[i] = "─"
    else:
        left = right = n // 2
    if s.treble >= 0.36:
        for k in range(sm.half_away(3 * s.treble) + 1):
            o = 3 * k + (frame // 12) % 4
            c = right + o + 2 if k % 2 == 1 else left - o - 2
            if flower is not None:
                c += flower[0].id % 3 - 1  # signed
            if 0 <= c < n:
                cells[c] = "·"
    return "".join(cells)


def main():
    sm.print_family_golden("bloom", bloom, bloom_sound, [
        sm.Snapshot("flower at the left, no mids", bands=0.3, level=0.2, treble=0.35,
                    onsets=[sm.Onset(5, 200 * sm.MS, 0.9, sm.GENERAL, -1.0)]),
        sm.Snapshot("flower at the right, loud mids and treble", bands=0.7, level=0.9, bass=0.9, low_mid=1.0,
                    high_mid=1.0, treble=1.0, onsets=[sm.Onset(6, 40 * sm.MS, 0.95, sm.GENERAL, 1.0)]),
        sm.Snapshot("a weak onset: no flower, pollen around the middle", bands=0.3, level=0.3, treble=0.8,
                    onsets=[sm.Onset(4, 100 * sm.MS, 0.47, sm.GENERAL, 0.9)]),
    ])


if __name__ == "__main__":
    main()
