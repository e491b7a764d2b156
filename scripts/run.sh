#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds quorvex and runs it with the given arguments.
#
#   With SWAYSOCK set (or --socket given), or with a one-shot mode (--list-presets,
#   --init-config, --preview, --help), quorvex runs as asked, against your Sway.
#   Otherwise it is a demonstration: a headless Sway with three foot windows in tabs, quorvex
#   animating them for about ten seconds, a screenshot of the title bars (its path is printed),
#   and everything it started stopped again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quorvex >/dev/null

direct=0
[[ -n "${SWAYSOCK:-}" ]] && direct=1
for argument in "$@"; do
  if [[ $argument =~ ^--?(list-presets|init-config|preview|h|help|socket)(=.*)?$ ]]; then direct=1; fi
done
((direct)) && exec build/quorvex "$@"

demo_seconds=${QUORVEX_DEMO_SECONDS:-10}
screenshot="$PWD/build/quorvex-demo-title-bars.png"
rig_dir=""
bin_dir=""
daemon_pid=""
cleanup() {
  if [[ -n "$daemon_pid" ]] && kill -0 "$daemon_pid" 2>/dev/null; then
    kill -TERM "$daemon_pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$daemon_pid" 2>/dev/null || true
  fi
  [[ -n "$rig_dir" ]] && bash scripts/sway-rig.sh stop "$rig_dir" >/dev/null 2>&1 || true
  [[ -n "$bin_dir" ]] && rm -rf -- "$bin_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "SWAYSOCK is not set: starting a headless Sway with three foot windows for a ${demo_seconds}-second demonstration." >&2
rig_output=$(bash scripts/sway-rig.sh start --windows 2 --window 'echo running a program under its shell; sleep 2147483647; :')
rig_dir=$(sed -n 's/^RIG_DIR=//p' <<<"$rig_output")

# The rig runs as an unprivileged user who may not be able to enter this checkout.
bin_dir=$(mktemp -d /tmp/quorvex-demo.XXXXXX)
chmod 0755 "$bin_dir"
install -m 0755 build/quorvex "$bin_dir/quorvex"

# The run command execs down to quorvex, so $! is the daemon's own pid.
bash scripts/sway-rig.sh run "$rig_dir" "$bin_dir/quorvex" "$@" &
daemon_pid=$!

sleep $((demo_seconds > 1 ? demo_seconds - 1 : 1))
kill -0 "$daemon_pid" 2>/dev/null || { wait "$daemon_pid" || true; echo "quorvex ended early" >&2; exit 1; }
bash scripts/sway-rig.sh run "$rig_dir" grim -g "0,0 1280x60" - >"$screenshot"
sleep 1

kill -TERM "$daemon_pid"
status=0
wait "$daemon_pid" || status=$?
daemon_pid=""
echo "Screenshot of the title bars: $screenshot"
exit "$status"
