#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes two seconds of music-like test signal to OUT.wav, made by sox: at 120 bpm a kick on every
# beat, a bass line, a chord that changes each bar and hi-hats on the off-beats, loud enough to
# wake every band and every onset region. Played in a loop, it keeps every sound preset dancing.
#
# Usage: scripts/music-wav.sh OUT.wav
set -euo pipefail
out=${1:?usage: scripts/music-wav.sh OUT.wav}
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
sox -n -r 48000 -c 2 -b 16 "$parts/kick.wav" synth 0.12 sine 120-40 fade 0 0.12 0.1 vol 0.9
sox -n -r 48000 -c 2 -b 16 "$parts/hat.wav" synth 0.05 whitenoise vol 0.5 highpass 7000 fade 0 0.05 0.04
sox -n -r 48000 -c 2 -b 16 "$parts/silence.wav" trim 0 0.25
sox "$parts/kick.wav" "$parts/silence.wav" "$parts/hat.wav" "$parts/silence.wav" "$parts/beat.wav" trim 0 0.5
sox "$parts/beat.wav" "$parts/beat.wav" "$parts/beat.wav" "$parts/beat.wav" "$parts/drums.wav"
sox -n -r 48000 -c 2 -b 16 "$parts/tones.wav" synth 1 pluck 55 pluck 220 pluck 277 pluck 330 : \
  synth 1 pluck 49 pluck 196 pluck 247 pluck 294 vol 0.35
sox -m "$parts/drums.wav" "$parts/tones.wav" "$out" norm -3
