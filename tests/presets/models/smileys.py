#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the smileys preset and its sound form, written from their description
rather than from the C++ code. It prints the golden strips that tests/presets/smileys_test.cpp
checks glyph for glyph. Strips are lists of code points, whatever their width on screen.

    python3 tests/presets/models/smileys.py > tests/presets/golden/smileys.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_engine as engine  # noqa: E402
from reference_engine import (BASS, GENERAL, HIGH, MS, event_rnd, events, finite_or_zero,  # noqa: E402
                              fitted_cells, noise, short, smooth, snoise)
from reference_snapshots import (SEEDS, SOUND_FRAMES, beat_pulse, newest_onset, onset,  # noqa: E402
                                 print_golden, round_half_away, snapshot, tilt)

NARROW = ["ಠ_ಠ", ">_<", "^_^", "ʕ•ᴥ", "☞ﾟヮ"]
FACES = [
    "¯\\_(ツ)_/¯", "¯\\_◉‿◉_/¯", "ʅ(°_°)ʃ", "┐(￣ヘ￣)┌", "┐(´д`)┌", "乁(ツ)ㄏ", "ヽ(~ ～~ )ノ", "ヾ(・ω・*)ノ",
    "(ノ°∀°)ノ", "(づ｡◕‿‿◕｡)づ", "(づ ◕‿◕ )づ", "(つ≧▽≦)つ", "(っ╹◡╹)っ", "⊂(･ω･*⊂)", "⊂(◉‿◉)つ",
    "(⊃｡•\u0301‿•\u0300｡)⊃", "(ง'\u0300-'\u0301)ง", "(ง •\u0300_•\u0301)ง", "ᕙ(‾\u0300◡‾\u0301)ᕗ",
    "(¬‿¬)ง", "ʕ•ᴥ•ʔ", "ʕ ≧ᴥ≦ ʔ", "ʕ •\u0300ω•\u0301ʔ", "ʕ·ᴥ·ʔ", "ʕっ•ᴥ•ʔっ", "(ᵔᴥᵔ)/", "(=^･ω･^=)",
    "U・ᴥ・U", "▼・ᴥ・▼", "( •_•)>⌐■-■", "(⌐■_■)", "༼ つ ◕_◕ ༽つ", "༼ つ ಥ_ಥ ༽つ", "ಠ_ಠ", "(¬_¬)", "(◣_◢)",
    "ヽ(ಠ_ಠ)ノ", "(╬ಠ益ಠ)", "(╬ Ò﹏Ó)", "(ﾉ°益°)ﾉ", "(╯°□°)╯︵ ┻━┻", "(ノಠ益ಠ)ノ彡┻━┻", "┬─┬ ノ( ゜-゜ノ)",
    "ᕕ( ᐛ )ᕗ", "ᕙ(⇀‸↼‶)ᕗ", "┗(＾0＾)┓", "(☞ﾟヮﾟ)☞", "☜(ﾟヮﾟ☜)", "(☞ﾟ∀ﾟ)☞", "(ﾉ◕ヮ◕)ﾉ*:･ﾟ✧",
    "(ﾉ´ヮ`)ﾉ*: ･ﾟ", "♡\u0489٩(*´︶`*)۶\u0489", "°˖✧◝(⁰▿⁰)◜✧˖°", "٩(◕‿◕｡)۶", "ヽ(•‿•)ノ", "(｡♥‿♥｡)",
    "(♡˙︶˙♡)", "( ˘ ³˘)♥", "(◕‿◕✿)", "(✿◠‿◠)", "(≧◡≦)", "(＾▽＾)", "(⁄ ⁄•⁄ω⁄•⁄ ⁄)", "(ಥ﹏ಥ)", "(╥﹏╥)",
    "(;﹏;)", "(｡•\u0301︿•\u0300｡)", "(⋟﹏⋞)", "(>_<)", "(⊙_⊙)", "( ⚆ _ ⚆ )", "(○口○)", "(＠_＠)",
    "(ʘ‿ʘ)", "(ó_ò)", "(・・?)ゞ", "(´･ω･`)?", "(^_^)", "(^_−)☆", "ｍ(＿ ＿)ｍ", "<(_ _)>", "(っ˘ω˘ς)",
    "(－ω－) zzZ", "( \u0361° \u035cʖ \u0361°)", "(¬‿¬)ψ",
]
CHEER = "(ﾉ◕ヮ◕)ﾉ✦"
assert len(FACES) == 85 and len(FACES[0]) == 9 and len(CHEER) == 8


def smileys(n, phase, placed=None):
    """The strip; `placed` collects the numbers of the faces drawn wholly inside it."""
    if n == 0:
        return ""
    if n < 8:
        return short(n, phase, NARROW)
    cell = []
    for c in range(n):
        v = noise("smileys", 10 + c, phase * 0.125)
        cell.append("✧" if v > 0.985 else "·" if v > 0.955 else "｡" if v < 0.025 else " ")
    lanes = min(max(n // 30, 1), 4)
    for i in range(lanes):
        s = i + 1
        for index, progress, _ in events("smileys", s, phase + 23 * i, 61 + 13 * i, 42, 76):
            number = math.floor(85 * event_rnd("smileys", s, 2, index)) % 85
            face = FACES[number]
            f = len(face)
            e = smooth(progress)
            span = n + 2 * f
            if event_rnd("smileys", s, 3, index) < 0.46:
                start = n + f - math.floor(e * span)
            else:
                start = math.floor(e * span) - f
            start += round_half_away(snoise("smileys", 21 + i, phase / 9) * 2)
            for q, glyph in enumerate(face):
                if 0 <= start + q < n:
                    cell[start + q] = glyph
            if placed is not None and 0 <= start and start + f <= n:
                placed.add(number)
            if 1 < start < n and event_rnd("smileys", s, 4, index) > 0.42:
                cell[start - 2] = "｡"
                cell[start - 1] = "･"
            end = start + f
            if end >= 0 and end + 1 < n and event_rnd("smileys", s, 5, index) > 0.58:
                cell[end] = "･"
                cell[end + 1] = "ﾟ"
    return "".join(cell)


def smileys_sound(n, frame, s):
    if n == 0:
        return ""
    cell = fitted_cells(smileys(n, frame), n)
    if not s["active"]:
        return "".join(cell)
    pulse = beat_pulse(s)
    mid = 0.5 * (s["low_mid"] + s["high_mid"])
    for i in range(n):
        if cell[i] != " ":
            continue
        v = noise("smileys_sound", i + 100, frame / 24)
        if v > 0.92 - 0.24 * s["level"] - 0.34 * pulse:
            if pulse > 0.68:
                cell[i] = "●"
            elif pulse > 0.3:
                cell[i] = "•"
            elif s["treble"] > TREBLE_DOTS:
                cell[i] = "✦"
            elif s["bass"] > mid:
                cell[i] = "●"
            else:
                cell[i] = "·"
    o = newest_onset(s, GENERAL)
    if o is not None and o["strength"] >= 0.72 and 0 <= o["age"] < 700 * MS:
        room = max(n - 8, 0)
        start = min(max(round_half_away(room * (0.5 + 0.35 * finite_or_zero(o["position"]))), 0), room)
        end = min(start + 8, n)
        cell[start:end] = list(CHEER[: end - start])
    return "".join(cell)


TREBLE_DOTS = 0.48  # treble above this dots the sky when no beat pulses

SNAPSHOTS = [
    snapshot("silent", active=False),
    snapshot("quiet capture", active=False, bands=[0.9] * 32, level=0.02,
             onsets=[onset(3, 100 * MS, 0.95, GENERAL, 0.0)]),
    snapshot("active and quiet", level=0.05),
    snapshot("loud, bass over the mids", bands=tilt(0.9, 0.1), level=0.9, bass=0.8, low_mid=0.3, high_mid=0.2),
    snapshot("treble", bands=tilt(0.2, 0.9), level=0.6, treble=0.7, bass=0.1, low_mid=0.4, high_mid=0.6),
    snapshot("mids over the bass", level=0.7, bass=0.2, low_mid=0.6, high_mid=0.5),
    snapshot("fresh strong beat, centred", level=0.4, onsets=[onset(10, 0, 0.95, GENERAL, 0.0),
                                                              onset(11, 0, 0.9, BASS, -0.5)]),
    snapshot("beat on the left", level=0.3, treble=0.6, onsets=[onset(20, 200 * MS, 0.8, GENERAL, -1.0)]),
    snapshot("beat on the right, fading pulse", level=0.3, onsets=[onset(21, 400 * MS, 0.72, GENERAL, 1.0)]),
    snapshot("too weak to cheer", level=0.3, onsets=[onset(30, 50 * MS, 0.71, GENERAL, 0.3)]),
    snapshot("cheer at its age limit", level=0.2, onsets=[onset(31, 700 * MS - 1, 0.9, GENERAL, 0.5)]),
    snapshot("cheer just gone", level=0.2, onsets=[onset(32, 700 * MS, 0.9, GENERAL, 0.5)]),
    snapshot("NaN and infinite fields", level=float("nan"), treble=float("nan"), bass=float("nan"),
             onsets=[onset(40, 100 * MS, 0.9, GENERAL, float("nan"))]),
    snapshot("infinite position, wild level", level=1e12, bass=float("inf"),
             onsets=[onset(41, 10 * MS, 1e12, GENERAL, float("-inf"))]),
    snapshot("position beyond the stereo field", level=0.5,
             onsets=[onset(42, 10 * MS, 0.9, GENERAL, 5.0), onset(43, 10 * MS, 0.9, HIGH, -5.0)]),
    snapshot("negative age", level=0.5, onsets=[onset(50, -1, 0.95, GENERAL, 0.0)]),
    snapshot("newest general onset decides, count beyond the list", level=0.5,
             onsets=[onset(61, 100 * MS, 0.9, GENERAL, -0.8), onset(60, 50 * MS, 0.5, GENERAL, 0.8)],
             onset_count=9),
]

PLAIN_WIDTHS = [0, 1, 2, 3, 7, 8, 9, 12, 29, 30, 59, 60, 90, 119, 120, 220, 300]
PHASES = [0, 1, 2, 7, 55, 1234, 1_000_000, 1_000_000_007]


def main():
    rows = [(seed, 220, width, phase) for seed in SEEDS for width in PLAIN_WIDTHS for phase in PHASES]
    # A run of consecutive phases follows faces in and out of a narrow strip.
    rows += [(SEEDS[1], 220, 16, phase) for phase in range(300, 380)]
    rows += [(0, 300, 300, phase) for phase in PHASES]  # beyond the renderers' inline scratch
    # Phases that between them show every face whole at least once, so that each text is checked.
    engine.SEED = 0
    seen = set()
    for phase in range(0, 200_000, 11):
        placed = set()
        smileys(220, phase, placed)
        if placed - seen:
            seen |= placed
            rows.append((0, 220, 220, phase))
        if len(seen) == len(FACES):
            break
    assert len(seen) == len(FACES)
    # Treble just above the threshold of the sky's dots, at every width and frame of the grid.
    treble = snapshot("treble 0.485, no beat", level=0.3, treble=0.485, bands=[0.4] * 32)
    engine.rows_a_nudge_changes(sys.modules[__name__], "TREBLE_DOTS", 0.49, smileys_sound,
                                [(0, 220, frame, treble) for frame in SOUND_FRAMES], count=1)
    print_golden("smileys", smileys, rows, smileys_sound, SNAPSHOTS + [treble])


if __name__ == "__main__":
    main()
