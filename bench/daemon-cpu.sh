#!/usr/bin/env bash
# Measures the real daemon against real headless Sway with ten foot windows: the daemon's CPU
# time per second of wall time, its peak RSS, and Sway's own CPU per second, all from /proc.
#
# Usage: bench/daemon-cpu.sh QUORVEX_BINARY [SECONDS]
# Runs `--preset aurora --fps 25` and then `--preset spectrum --fps 60`, SECONDS each (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "$1")
seconds=${2:-60}
ticks=$(getconf CLK_TCK)

rig_dir=""
work=$(mktemp -d)
daemon_pid=""
cleanup() {
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null || true
  [[ -n "$rig_dir" ]] && bash scripts/sway-rig.sh stop "$rig_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The rig user may not be able to enter this checkout: run a copy it can read.
cp "$binary" "$work/quorvex"
chmod 755 "$work" "$work/quorvex"

rig_output=$(bash scripts/sway-rig.sh start --windows 10)
rig_dir=$(sed -n 's/^RIG_DIR=//p' <<<"$rig_output")
sway_pid=$(sed -n 's/^SWAY_PID=//p' <<<"$rig_output")

cpu_ticks() {  # utime + stime of a process, in clock ticks
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() {  # measure PRESET FPS
  bash scripts/sway-rig.sh run "$rig_dir" "$work/quorvex" --preset "$1" --fps "$2" &
  daemon_pid=$!
  sleep 3  # start-up and the first full refresh are not steady state
  local d0 s0 d1 s1
  d0=$(cpu_ticks "$daemon_pid"); s0=$(cpu_ticks "$sway_pid")
  sleep "$seconds"
  d1=$(cpu_ticks "$daemon_pid"); s1=$(cpu_ticks "$sway_pid")
  local hwm
  hwm=$(awk '/^VmHWM/ { print $2, $3 }' "/proc/$daemon_pid/status")
  kill "$daemon_pid"; wait "$daemon_pid" 2>/dev/null || true; daemon_pid=""
  awk -v p="$1" -v f="$2" -v s="$seconds" -v t="$ticks" -v d=$((d1 - d0)) -v w=$((s1 - s0)) -v h="$hwm" \
    'BEGIN { printf "%-9s %2d fps: daemon %.2f ms CPU/s, peak RSS %s, sway %.2f ms CPU/s (%d s)\n",
             p, f, d * 1000 / t / s, h, w * 1000 / t / s, s }'
}

measure aurora 25
measure spectrum 60
