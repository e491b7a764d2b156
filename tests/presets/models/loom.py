#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the loom preset and its sound form, written from their description.
It prints the golden tables of tests/presets/golden/loom.inc:

    python3 tests/presets/models/loom.py > tests/presets/golden/loom.inc
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_engine import GENERAL, SHADE, noise, ramp, short, smooth, snoise, stereo  # noqa: E402
from golden_snapshots import newest, print_family, rnd  # noqa: E402

NARROW = ["≈⌁░", "░≋▒", "▒⌁▓", "▓✦▒", "▒≋░", "░⌁≈"]
FLIGHT_NS = 1_600_000_000


def loom(n, phase):
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    p = float(phase)
    a = snoise("loom", 1, p / 83)
    centre_a = (0.12 + 0.28 * noise("loom", 2, p / 69)) * n
    centre_b = (0.39 + 0.28 * noise("loom", 3, p / 91)) * n
    centre_c = (0.68 + 0.25 * noise("loom", 4, p / 77)) * n
    f = a * 1.3 + 0.041 * p
    out = []
    for c in range(n):
        s = math.sin(0.17 * c + f)
        s2 = math.sin(0.043 * c - 0.82 * f + 2.2 * math.sin(0.31 * f))
        s3 = math.sin(0.31 * c - 1.17 * f)
        k = math.cos(0.47 * f + 0.071 * c)
        weave = math.sin(1.1 * k * s3 + 1.7 * (s2 + s))
        grain = noise("loom", 100 + c, p / 8.5)
        shuttle = max(math.exp(-(((c - centre_a) / 4.8) ** 2)),
                      0.94 * math.exp(-(((c - centre_b) / 5.8) ** 2)),
                      0.86 * math.exp(-(((c - centre_c) / 4.2) ** 2)))
        level = max(0.11 * grain + 0.5 * (1 + weave) * 0.54 + 0.12, shuttle)
        thread = math.sin(0.4 * f + s2 + s)
        spark = shuttle > 0.91 and noise("loom", 300 + c, p / 11) > 0.58
        if spark:
            out.append("✦")
        elif shuttle > 0.78:
            out.append("⌁")
        elif abs(thread) < 0.075 and abs(k * s3) > 0.38:
            out.append("≋")
        elif level > 0.74:
            out.append("≈")
        else:
            out.append(ramp(SHADE, level))
    return "".join(out)


def loom_sound(n, frame, s):
    if n < 1:
        return ""
    if s["active"]:
        t, b, m = s["treble"], s["bass"], 0.5 * (s["low_mid"] + s["high_mid"])
    else:
        t, b, m = 0.0, 0.16, 0.18
    warp_every = max(13 - rnd(5 * b), 5)
    phase = 0.65 * snoise("loom_sound", 1, frame / 206) + 0.014 * frame
    cells = []
    for i in range(n):
        if i % warp_every == 0:
            cells.append("▓" if b > 0.55 else "▒")
            continue
        v = 0.5 + 0.5 * math.sin(phase + i * (0.13 + 0.24 * m))
        cells.append("≈" if v > 0.78 else "≋" if v > 0.52 else "⌁" if v > 0.28 else "░")

    beat = newest(s, GENERAL)
    if beat is not None and 0 <= beat["age"] < FLIGHT_NS:
        travel = rnd(smooth(beat["age"] / FLIGHT_NS) * (n - 1))
        centre = travel if stereo(beat["position"]) >= 0 else n - travel - 1
        half = 2 + rnd(0.5 * (s["low_mid"] + s["high_mid"]) * min(7, 0.08 * n))
        for column in range(n):
            i = column - centre
            if abs(i) <= half:
                cells[column] = "✦" if i == 0 else ("⌁" if i % 2 != 0 else "≋")

    # Glints: a treble that cannot be read (NaN) is not loud enough for them.
    if t >= 0.52:
        every = max(22 - rnd(7 * t), 11)
        for i in range(n):
            if (i + frame // 6) % every == 0 and cells[i] != "✦":
                cells[i] = "·"
    return "".join(cells)


def main():
    print_family("loom", loom, loom_sound, extra_phases=[30_000_000],
                 # a run of frames through the whole cloth
                 extra_plain_cases=[(0, 220, p) for p in range(5000, 5400, 2)])


if __name__ == "__main__":
    main()
