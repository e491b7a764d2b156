#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of aurora_sound, written from its description, on the plain aurora of
reference_model.py.

    python3 tests/presets/models/aurora.py > tests/presets/golden/aurora.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from reference_engine import BARS, band_at, events, ramp, smooth, snoise  # noqa: E402
from reference_model import aurora  # noqa: E402
import sound_model as sm  # noqa: E402

GLOW_LIFE = 420 * sm.MS


def aurora_sound(n, frame, s):
    if n < 1:
        return ""
    if not s.active:
        return sm.fitted(aurora(n, frame), n)
    glow = 0.0
    centre = 0.0
    beat = sm.newest(s, sm.GENERAL)
    if beat is not None and beat.age < GLOW_LIFE:
        glow = (1 - smooth(beat.age / GLOW_LIFE)) * beat.strength
        # A position that is no number puts the glow nowhere: every distance to it is NaN.
        centre = 0.5 * (1 + sm.clamp(beat.position, -1.0, 1.0)) * (n - 1)
    out = []
    for i in range(n):
        g = i / (n - 1) if n >= 2 else 0.0
        band = band_at(s.bands, 31 * g**0.72)
        shimmer = snoise("aurora_sound", i // 3 + 100, 0.7 * g + frame / 22)
        h = 0.92 * band + 0.08 * s.level + (0.09 * band + 0.045) * shimmer
        if glow > 0 and not math.isnan(centre):
            h += math.exp(-((abs(i - centre) / max(2, 0.045 * n)) ** 2)) * glow * 0.2
        out.append(ramp(BARS, sm.clamp(h, 0.0, 1.0)))
    return "".join(out)


def threshold_phases(low, high, count=3):
    """The first phases (seed 0) at which some event's envelope lies in (low, high): strips whose
    sparkles and dots a nudged envelope threshold would change."""
    found = []
    phase = 0
    while len(found) < count:
        if any(low < envelope < high for _, _, envelope in events("aurora", 2, phase, 41, 10, 22)):
            found.append(phase)
        phase += 1
    return found


def main():
    # Past the standard grid, strips whose events sit just above the envelope thresholds of a
    # sparkle (0.62) and of dots (0.34), at an even and an odd width.
    extra_rows = [(0, sm.MAX_ART_COLUMNS, width, phase, aurora(width, phase))
                  for low in (0.62, 0.34) for phase in threshold_phases(low, low + 0.01) for width in (40, 117)]
    sm.print_family_golden("aurora", aurora, aurora_sound, [
        sm.Snapshot("a glow at the right end", bands=[b / 31 for b in range(32)], level=0.5,
                    onsets=[sm.Onset(5, 60 * sm.MS, 0.9, sm.GENERAL, 1.0)]),
        sm.Snapshot("a glow at the left end, bands rising and falling",
                    bands=[0.5 + 0.45 * math.sin(b * 0.7) for b in range(32)], level=0.3,
                    onsets=[sm.Onset(6, 200 * sm.MS, 0.95, sm.GENERAL, -1.0)]),
        sm.Snapshot("a glow just inside its life", bands=0.45, level=0.6,
                    onsets=[sm.Onset(7, 419 * sm.MS, 0.95, sm.GENERAL, 0.25)]),
    ], extra_plain_rows=extra_rows)


if __name__ == "__main__":
    main()
