#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the gallery of every preset from the shipped renderers: doc/gallery.svg (a few seconds of
# real frames, SMIL, plays in a browser) and doc/gallery.png (its first frame, for places that do
# not play SVG animation). The test gallery.TheCommittedGalleryIsWhatTheRenderersDraw fails until
# a changed preset's gallery is written again and committed.
#
#   bash scripts/gallery.sh [BUILD_DIR]     (default build-gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${1:-build-gallery}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -Wno-dev "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DQUORVEX_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target quorvex_gallery
"$build/tests/quorvex_gallery" doc/gallery.svg
rsvg-convert --output doc/gallery.png doc/gallery.svg
ls -l doc/gallery.svg doc/gallery.png
