#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the ripples preset and its sound form, written from their description.

    python3 tests/presets/models/ripples.py > tests/presets/golden/ripples.inc
"""
import math

from reference_engine import event_rnd, events, noise, rnd, short, smooth
import sound_model as sm

PHI = 0x9E3779B9
M = (1 << 64) - 1
NARROW = [" · ", "╴●╶", "─ ·", "   "]


def base_levels(n, phase):
    level = [0.0] * n
    evs = events("ripples", 1, phase, 24, 26, 42) + events("ripples", 2, phase, 39, 30, 52)
    for index, progress, envelope in evs:
        a = rnd("ripples", PHI + 5, index)
        b = rnd("ripples", (2 * PHI + 5) & M, index)
        w = rnd("ripples", (3 * PHI + 5) & M, index)
        centre = (n - 1) * a
        radius = n * (0.42 + 0.52 * b) * progress * 0.72
        thickness = 1.1 + 1.9 * w
        for j in range(n):
            d = abs(j - centre)
            x = (d - radius) / thickness
            ring = envelope * math.exp(-(x * x))
            if progress < 0.12:
                y = d / 2.2
                ring = max(ring, (1 - progress / 0.12) * math.exp(-(y * y)))
            level[j] = max(level[j], ring)
    return level


def levels_art(levels, phase):
    out = []
    for i, x in enumerate(levels):
        if x > 0.88:
            out.append("●")
        elif x > 0.68:
            out.append("═")
        elif x > 0.43:
            out.append("─")
        elif x > 0.2:
            out.append("╴" if i % 2 == 0 else "╶")
        elif noise("ripples", 100 + i, phase / 19) > 0.975:
            out.append("·")
        else:
            out.append(" ")
    return "".join(out)


def ripples(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    return levels_art(base_levels(n, phase), phase)


# region: (life in ns, width factor, speed)
RIPPLE = {sm.BASS: (2100 * sm.MS, 3.2, 0.34), sm.HIGH: (1200 * sm.MS, 1.05, 0.58), sm.GENERAL: (1550 * sm.MS, 1.8, 0.58)}


def sound_ripple(n, onset):
    if onset.region not in RIPPLE:
        return None
    life, factor, speed = RIPPLE[onset.region]
    if n <= 0 or onset.age < 0 or onset.age >= life:
        return None
    p = onset.age / life
    c = 0.12 + 0.76 * event_rnd("ripples_sound_center", 1, 1, onset.id)
    q = sm.stereo(onset.position)
    if onset.region == sm.BASS:
        c = 0.075 + 0.85 * c + 0.05 * q
    elif onset.region == sm.HIGH:
        c = c + 0.14 * q
    else:
        c = c + 0.1 * q
    c = sm.clamp(c, 0.06, 0.94)
    centre = max(n - 1, 0) * c
    radius = speed * p * n
    width = (0.55 * onset.strength + 0.65) * factor
    amplitude = (1 - smooth(p)) * onset.strength
    return centre, radius, width, amplitude


def ripples_sound(n, frame, s):
    if n < 1:
        return ""
    if n < 8 or not s.active:
        return sm.fitted(ripples(n, frame), n)
    levels = base_levels(n, frame)
    accents = [0.0] * n
    for onset in sm.newest_two(s):
        ripple = sound_ripple(n, onset)
        if ripple is None:
            continue
        centre, radius, width, amplitude = ripple
        for j in range(n):
            g = abs(j - centre)
            x = (g - radius) / width
            h = math.exp(-(x * x)) * amplitude
            if radius < 0.8 * width:
                y = g / max(1, width)
                h = max(h, (1 - radius / (0.8 * width)) * math.exp(-(y * y)) * amplitude)
            levels[j] = max(levels[j], h)
            accents[j] = max(accents[j], h)
    cells = list(levels_art(levels, frame))
    for j in range(n):
        if accents[j] > 0.68:
            cells[j] = "◉"
        elif accents[j] > 0.35:
            cells[j] = "◎"
    return "".join(cells)


def main():
    sm.print_family_golden("ripples", ripples, ripples_sound)


if __name__ == "__main__":
    main()
