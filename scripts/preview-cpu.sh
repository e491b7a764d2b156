#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the terminal preview's own CPU time: `quorvex --preview --fps 25` runs in a detached
# 120x40 tmux session with no audio (parec out of reach, so no capture runs), and the process's
# CPU time is read from /proc before and after the measuring window.
# Usage: scripts/preview-cpu.sh [path/to/quorvex] [seconds]   (defaults: build/quorvex, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/quorvex}")
seconds=${2:-20}

dir=$(mktemp -d)
socket="quorvex-preview-cpu-$$"
tmux_cmd() { env -u TMUX HOME="$dir/home" TMUX_TMPDIR="$dir" tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_cmd kill-server 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
mkdir -p "$dir/home" "$dir/config" "$dir/no-parec"

tmux_cmd new-session -d -x 120 -y 40 -- env -u SWAYSOCK XDG_CONFIG_HOME="$dir/config" PATH="$dir/no-parec" \
  "$binary" --preview --fps 25
pid=$(tmux_cmd display-message -p '#{pane_pid}')
sleep 2  # start-up and the first screens are not the steady state

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }  # utime + stime of every thread
run_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }

ticks_before=$(cpu_ticks); ns_before=$(run_ns)
sleep "$seconds"
[[ -d /proc/$pid ]] || { echo "the preview exited during the measurement" >&2; exit 1; }
ticks_after=$(cpu_ticks); ns_after=$(run_ns)
tmux_cmd send-keys q

awk -v t="$((ticks_after - ticks_before))" -v hz="$ticks_per_second" -v ns="$((ns_after - ns_before))" -v s="$seconds" \
  'BEGIN { printf "preview CPU over %d s at 25 fps, no audio: %.2f ms/s (utime+stime), %.2f ms/s (scheduler run time)\n", s, t * 1000 / hz / s, ns / 1e6 / s }'
