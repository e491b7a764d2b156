# SPDX-License-Identifier: MIT
"""The engine's primitives written independently of the C++ code, for the per-family reference
models beside this file: seeded hashes, noise, events, ramps, the narrow frames, and the small
helpers every snapshot reader and strip writer needs (one copy each). Python floats are IEEE
doubles and math.sin/exp come from the same libm as the C++ build, so models built on this must
agree with the renderers to the last glyph.
"""

import math

M = (1 << 64) - 1
SEED = 0

# The default cap on the art width (max_art_columns).
MAX_ART_COLUMNS = 220

# What an audio snapshot is measured in: ages in nanoseconds, onsets in three regions.
MS = 1_000_000  # nanoseconds
GENERAL, BASS, HIGH = 0, 1, 2
NAN = float("nan")
INF = float("inf")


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


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


def finite_or_zero(x):
    """Positions, centroids and balances from the meter are untrusted: NaN or infinity counts as 0."""
    return x if math.isfinite(x) else 0.0


def stereo(position):
    """A stereo position or balance clamped to -1..1; NaN or infinity counts as the centre."""
    if math.isnan(position) or math.isinf(position):
        return 0.0
    return clamp(position, -1.0, 1.0)


def band_at(bands, p):
    """The 32 bands read at the real band number p (clamped to 0..31), between neighbours linearly."""
    p = clamp(p, 0.0, 31.0)
    i = math.floor(p)
    j = min(i + 1, 31)
    return bands[i] + (p - i) * (bands[j] - bands[i])


def column_band(bands, column, n):
    """The band under a column of n: bass at the left end, band 31 at the right (a real ratio)."""
    return band_at(bands, column / max(n - 1, 1) * 31)


def art_width(width):
    return max(0, min(width, MAX_ART_COLUMNS))


def fitted(text, n):
    """The text cut or padded with spaces to n characters."""
    return (text + " " * n)[:n]


def fitted_cells(text, n):
    """The same as a list of n cells."""
    cells = list(text[:n])
    return cells + [" "] * (n - len(cells))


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




def rows_a_nudge_changes(module, name, nudged, draw, candidates, count=2):
    """The first `count` candidates (seed, *arguments) whose strip draw(*arguments) changes when the
    module's threshold `name` is nudged to `nudged`: rows that catch a renderer whose threshold
    drifted, where a threshold on a random draw or an audio value is rarely met by a grid."""
    global SEED
    found = []
    original = getattr(module, name)
    for seed, *arguments in candidates:
        SEED = seed
        expected = draw(*arguments)
        setattr(module, name, nudged)
        nudged_strip = draw(*arguments)
        setattr(module, name, original)
        if nudged_strip != expected:
            found.append((seed, *arguments))
            if len(found) == count:
                break
    SEED = 0
    assert len(found) == count, "no row tells %s = %r from %r" % (name, original, nudged)
    return found
