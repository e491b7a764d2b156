#!/usr/bin/env python3
"""A second, independent model of the four first presets, written from their description rather
than from the C++ code. It prints the golden strips of golden_strips.inc (animation seed 0, default
glyph sets, max_art_columns 220). Python floats are IEEE doubles and math.sin/exp come from the same
libm as the C++ build, so both must agree to the last glyph.

    python3 tests/presets/reference_model.py > tests/presets/golden_strips.inc
"""
import math

M = (1 << 64) - 1
SEED = 0


def mix64(x):
    z = (x + 0x9E3779B97F4A7C15) & M
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)


def name_hash(name):
    h = 0xCBF29CE484222325
    for b in name.encode():
        h = ((h ^ b) * 0x100000001B3) & M
    return h


def rnd(name, stream, index):
    h = name_hash(name) ^ SEED
    h ^= mix64((stream * 0xD6E8FEB86659FD93) & M)
    h ^= mix64(index & M)
    return (mix64(h) >> 11) * 2.0**-53


def event_rnd(name, stream, salt, index):
    return rnd(name, (stream + salt * 0x9E3779B9) & M, index)


def noise(name, stream, x):
    i = math.floor(x)
    t = x - i
    a = rnd(name, stream, i)
    b = rnd(name, stream, i + 1)
    t3 = t * t * t
    return a + (b - a) * t3 * (t * (6 * t - 15) + 10)


def snoise(name, stream, x):
    return 2 * noise(name, stream, x) - 1


def events(name, stream, time, spacing, lo, hi):
    out = []
    base = math.floor(time / spacing)
    for j in range(base - 2, base + 2):
        start = j * spacing + rnd(name, stream, j) * spacing * 0.58
        duration = rnd(name, (stream + 0x9E3779B9) & M, j) * (hi - lo) + lo
        progress = (time - start) / duration
        if 0 <= progress < 1:
            out.append((j, progress, math.sin(math.pi * progress)))
    return out


def wrapped(a, b, period):
    d = abs(a - b)
    return d if period <= 0 else min(d, period - d)


def ramp(glyphs, level):
    i = math.floor(len(glyphs) * min(max(level, 0.0), 1.0))
    return glyphs[min(i, len(glyphs) - 1)]


def smooth(x):
    c = min(max(x, 0.0), 1.0)
    return c * c * (3 - 2 * c)


def fmod_dividend_sign(x, y):
    return math.fmod(x, y)


def round_half_away(v):
    return math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)


def short(width, phase, frames):
    key = "short:" + frames[0]
    count = len(frames)
    drift = noise(key, 1, phase / 17.0)
    offset = int(round_half_away((2 * drift - 1) * count * 1.6))
    start = math.floor(count * rnd(key, 2, 0))
    i = (phase + offset + start) % count  # Python's % is already in 0..count-1
    return frames[i][: min(width, 3)]


BARS = "▁▂▃▄▅▆▇█"
DOTS = "·∙•"
SPARKLES = "✦✧"
SHADE = " ·░▒▓█"
SPEC_LEFT = "⟨([{<"
SPEC_RIGHT = ">}])⟩"
RADAR_LEVELS = " ·┄─═●"
RADAR_SWEEP = "◜◠◝◞◡◟"
STARS = "✦✧✶✷"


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
    print("// Generated by reference_model.py: {preset, width, phase, strip} at seed 0.")
    for name, render in PRESETS:
        for width in WIDTHS:
            for phase in PHASES:
                strip = render(min(width, 220), phase)
                print('{"%s", %d, %d, "%s"},' % (name, width, phase, strip.replace("\\", "\\\\").replace('"', '\\"')))


if __name__ == "__main__":
    main()
