#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What quorvex costs with many windows on real headless Sway, where its cost must follow what
# changes, not what exists. The windows are those of one small Wayland client
# (bench/quorvex_window_swarm; foot windows would cost more than Sway and quorvex together), 100
# to a workspace, the workspaces stacked and tabbed in turn; the last one, tabbed, is focused, so
# its tabs are too narrow for art. The daemon runs `--preset aurora --fps 25` and talks to Sway
# through the recording proxy (bench/quorvex_ipc_recorder) that counts its requests; CPU times
# come from /proc/PID/task/*/schedstat, RSS from /proc/PID/status.
#
#   (a) one background title changing once a second for SECONDS: Sway's CPU without and with
#       the daemon, the daemon's CPU, its commands and GET_TREE requests per second;
#   (c) an empty workspace focused and nothing happening for SECONDS/2: the same figures;
#   (b) churn: 50 renames, 20 windows opened and 20 closed, 50 focus changes (by Sway command,
#       to random windows) a second, for 3 x SECONDS: Sway's CPU without the daemon (SECONDS),
#       then with it its commands, GET_TREE requests and the daemon's and Sway's CPU over the
#       first SECONDS, and the daemon's RSS at SECONDS and 3 x SECONDS;
#   (d) BIG windows and SIGTERM: how long the daemon takes to exit, and how many windows it had
#       titled are reset to Sway's plain %title, with how many failed commands.
#
# With --focus-cycle only this is measured instead:
#   (e) a held key cycling the tabs of the focused workspace ("focus next", 25 a second) for
#       SECONDS: Sway's CPU without and with the daemon, the daemon's CPU, its commands and
#       GET_TREE requests per second.
#
# Usage: bench/many-windows.sh [--focus-cycle] BUILD_DIR [WINDOWS [BIG [SECONDS]]]   (defaults 1000, 2500, 60)
# BUILD_DIR holds quorvex, bench/quorvex_ipc_recorder and bench/quorvex_window_swarm (a build
# configured with -DQUORVEX_BENCHMARKS=ON; the swarm needs libwayland-dev and wayland-protocols).
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bench/many-windows.sh [--focus-cycle] BUILD_DIR [WINDOWS [BIG [SECONDS]]]"
focus_cycle=false
if [[ ${1:-} == --focus-cycle ]]; then
  focus_cycle=true
  shift
fi
build=$(realpath "${1:?$usage}")
windows=${2:-1000}
big=${3:-2500}
seconds=${4:-60}
per_workspace=100

rig_dir=""
work=$(mktemp -d)
swarm_pid=""
daemon_pid=""
recorder_pid=""
cleanup() {
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null || true
  [[ -n "$recorder_pid" ]] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null || true
  [[ -n "$swarm_pid" ]] && kill "$swarm_pid" 2>/dev/null && wait "$swarm_pid" 2>/dev/null || true
  [[ -n "$rig_dir" ]] && bash scripts/sway-rig.sh stop "$rig_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The rig user may not be able to enter the build directory: run copies it can read.
cp "$build/quorvex" "$build/bench/quorvex_window_swarm" "$work/"
chmod 755 "$work" "$work/quorvex" "$work/quorvex_window_swarm"

rig_output=$(bash scripts/sway-rig.sh start --windows 0 --layout tabbed)
rig_dir=$(sed -n 's/^RIG_DIR=//p' <<<"$rig_output")
sway_pid=$(sed -n 's/^SWAY_PID=//p' <<<"$rig_output")
sway_socket=$(sed -n 's/^SWAYSOCK=//p' <<<"$rig_output")

cpu_ns() {  # CPU time of all threads of a process, in nanoseconds
  cat "/proc/$1"/task/*/schedstat | awk '{ total += $1 } END { printf "%.0f\n", total }'
}
rss_mib() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
per_second() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.2f", n / 1e6 / s }'; }  # ns over s seconds -> ms/s
value_of() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

# The swarm, as the rig user, spoken to through two named pipes.
mkfifo -m 0666 "$work/swarm.in" "$work/swarm.out"
bash scripts/sway-rig.sh run "$rig_dir" "$work/quorvex_window_swarm" <"$work/swarm.in" >"$work/swarm.out" &
swarm_pid=$!
exec 3>"$work/swarm.in" 4<"$work/swarm.out"
# Sway cuts off a client that falls some 200 KB behind in reading its events (a stacked workspace
# sends a hundred configures per window opened or closed): on a busy machine the load generator
# must not be the process that starves. Its CPU is not counted anywhere.
[[ $(id -u) -eq 0 ]] && renice -n -10 -p "$swarm_pid" >/dev/null
trap '' PIPE  # a swarm that died must fail the write below, not silently end the script
ask() {  # ask COMMAND...: sets answer
  echo "$*" >&3 || { echo "many-windows: the swarm is gone" >&2; exit 1; }
  IFS= read -r -t 900 answer <&4 || { echo "many-windows: the swarm did not answer $*" >&2; exit 1; }
  [[ $answer != error* ]] || { echo "many-windows: swarm: $answer" >&2; exit 1; }
}

swarm_windows_in_sway() {
  bash scripts/sway-rig.sh run "$rig_dir" swaymsg -t get_tree -r | grep -o '"app_id": *"swarm-[0-9]*"' | wc -l
}

next_workspace=1
open_windows() {  # open_windows COUNT: whole workspaces of 100, stacked and tabbed in turn, tabbed last
  local left=$1 layout
  while ((left > 0)); do
    local count=$((left < per_workspace ? left : per_workspace))
    left=$((left - count))
    layout=stacking
    ((next_workspace % 2 == 0 || left == 0)) && layout=tabbed
    ask open "$next_workspace" "$layout" "$count"
    next_workspace=$((next_workspace + 1))
  done
}

start_recorder() {
  traffic="$work/traffic-$RANDOM"
  proxy_socket="$work/proxy-$RANDOM.sock"
  "$build/bench/quorvex_ipc_recorder" "$proxy_socket" "$sway_socket" >"$traffic" &
  recorder_pid=$!
  local tries=0
  until grep -q '^ready$' "$traffic"; do
    ((++tries < 100)) || { echo "many-windows: the recorder did not start" >&2; exit 1; }
    sleep 0.05
  done
}
stop_recorder() { kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null || true; recorder_pid=""; }
summary_now() {  # the recorder's summary for the daemon since the last mark; sets summary
  local before
  before=$(grep -c "^peer=$daemon_pid " "$traffic" || true)
  kill -USR2 "$recorder_pid"
  local tries=0
  until (($(grep -c "^peer=$daemon_pid " "$traffic" || true) > before)); do
    ((++tries < 600)) || { echo "many-windows: no traffic summary for the daemon" >&2; exit 1; }
    sleep 0.05
  done
  summary=$(grep "^peer=$daemon_pid " "$traffic" | tail -n 1)
}
mark() { kill -USR1 "$recorder_pid"; }

start_daemon() {  # through the recorder; returns once every window has its first title
  bash scripts/sway-rig.sh run "$rig_dir" "$work/quorvex" --socket "$proxy_socket" --preset aurora --fps 25 &
  daemon_pid=$!
  local expected started=$SECONDS
  expected=$(swarm_windows_in_sway)
  while :; do
    sleep 0.5
    summary_now
    (($(value_of titled_windows "$summary") >= expected)) && break
    ((SECONDS - started < 120)) || { echo "many-windows: the daemon did not title $expected windows" >&2; exit 1; }
  done
}
stop_daemon() { kill "$daemon_pid"; wait "$daemon_pid" 2>/dev/null || true; daemon_pid=""; }

traffic_figures() {
  printf "events %s/s; commands %s/s in %s requests/s, GET_TREE %s/s (%s KiB/s), unchanged repeats %s, failed commands %s" \
    "$(value_of events_per_second "$summary")" \
    "$(value_of commands_per_second "$summary")" "$(value_of run_requests_per_second "$summary")" \
    "$(value_of get_tree_per_second "$summary")" "$(value_of tree_kib_per_second "$summary")" \
    "$(value_of unchanged_repeats "$summary")" "$(value_of failed_commands "$summary")"
}

open_windows "$windows"
echo "$(swarm_windows_in_sway) windows on $((next_workspace - 1)) workspaces (100 each, stacked and tabbed in turn), output 1280x720."
echo "Daemon: --preset aurora --fps 25 through the recording proxy. CPU in ms per second of wall time."

if $focus_cycle; then
  s0=$(cpu_ns "$sway_pid")
  ask cycle "$seconds" 25
  s1=$(cpu_ns "$sway_pid")
  echo "(e) focus cycling ($answer), ${seconds} s, no daemon: sway $(per_second $((s1 - s0)) "$seconds")"
  start_recorder
  start_daemon
  sleep 3
  mark
  d0=$(cpu_ns "$daemon_pid"); s0=$(cpu_ns "$sway_pid")
  ask cycle "$seconds" 25
  d1=$(cpu_ns "$daemon_pid"); s1=$(cpu_ns "$sway_pid")
  summary_now
  echo "(e) focus cycling ($answer), ${seconds} s, daemon: sway $(per_second $((s1 - s0)) "$seconds"), daemon $(per_second $((d1 - d0)) "$seconds"); $(traffic_figures)"
  exit 0
fi

# (a) One background title (window 0, on workspace 1) changing once a second.
s0=$(cpu_ns "$sway_pid")
ask churn "$seconds" 1 0 0 0
s1=$(cpu_ns "$sway_pid")
echo "(a) one background title a second, ${seconds} s, no daemon: sway $(per_second $((s1 - s0)) "$seconds")"
start_recorder
start_daemon
sleep 3
mark
d0=$(cpu_ns "$daemon_pid"); s0=$(cpu_ns "$sway_pid")
ask churn "$seconds" 1 0 0 0
d1=$(cpu_ns "$daemon_pid"); s1=$(cpu_ns "$sway_pid")
summary_now
echo "(a) one background title a second, ${seconds} s, daemon: sway $(per_second $((s1 - s0)) "$seconds"), daemon $(per_second $((d1 - d0)) "$seconds"); $(traffic_figures)"

# (c) An empty workspace focused, nothing happening.
quiet=$((seconds / 2))
bash scripts/sway-rig.sh run "$rig_dir" swaymsg workspace 99 >/dev/null
sleep 2
mark
d0=$(cpu_ns "$daemon_pid"); s0=$(cpu_ns "$sway_pid")
sleep "$quiet"
d1=$(cpu_ns "$daemon_pid"); s1=$(cpu_ns "$sway_pid")
summary_now
echo "(c) empty workspace focused, ${quiet} s, daemon: sway $(per_second $((s1 - s0)) "$quiet"), daemon $(per_second $((d1 - d0)) "$quiet"); $(traffic_figures)"
stop_daemon
stop_recorder
bash scripts/sway-rig.sh run "$rig_dir" swaymsg workspace "$((next_workspace - 1))" >/dev/null

# (b) Churn.
s0=$(cpu_ns "$sway_pid")
ask churn "$seconds" 50 20 50
s1=$(cpu_ns "$sway_pid")
echo "(b) churn ($answer), ${seconds} s, no daemon: sway $(per_second $((s1 - s0)) "$seconds")"
start_recorder
start_daemon
sleep 3
mark
d0=$(cpu_ns "$daemon_pid"); s0=$(cpu_ns "$sway_pid")
ask churn "$seconds" 50 20 50
d1=$(cpu_ns "$daemon_pid"); s1=$(cpu_ns "$sway_pid")
rss_first=$(rss_mib "$daemon_pid")
summary_now
echo "(b) churn ($answer), first ${seconds} s, daemon: sway $(per_second $((s1 - s0)) "$seconds"), daemon $(per_second $((d1 - d0)) "$seconds"); $(traffic_figures)"
ask churn "$seconds" 50 20 50
rss_middle=$(rss_mib "$daemon_pid")
ask churn "$seconds" 50 20 50
d2=$(cpu_ns "$daemon_pid"); s2=$(cpu_ns "$sway_pid")
rss_last=$(rss_mib "$daemon_pid")
hwm=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$daemon_pid/status")
summary_now
echo "(b) churn (last ${seconds} s: $answer), $((3 * seconds)) s in all, daemon: sway $(per_second $((s2 - s0)) $((3 * seconds))), daemon $(per_second $((d2 - d0)) $((3 * seconds))); daemon RSS ${rss_first} MiB at ${seconds} s, ${rss_middle} MiB at $((2 * seconds)) s, ${rss_last} MiB at $((3 * seconds)) s (peak ${hwm} MiB)"
stop_daemon
stop_recorder

# (d) Many windows and SIGTERM.
have=$(swarm_windows_in_sway)
((have < big)) && open_windows $((big - have))
count=$(swarm_windows_in_sway)
start_recorder
start_daemon
sleep 2
mark
signalled=$(date +%s%N)
kill -TERM "$daemon_pid"
wait "$daemon_pid" 2>/dev/null || true
exited=$(date +%s%N)
summary_now
daemon_pid=""
stop_recorder
awk -v n="$count" -v t=$((exited - signalled)) -v r="$(value_of reset_windows "$summary")" \
  -v w="$(value_of titled_windows "$summary")" -v f="$(value_of failed_commands "$summary")" \
  -v c="$(value_of commands "$summary")" -v q="$(value_of run_requests "$summary")" '
  BEGIN {
    printf "(d) SIGTERM with %d windows: the daemon exited after %.0f ms; %d of the %d windows it titled reset to %%title, %d failed commands, %d commands in %d requests\n",
           n, t / 1e6, r, w, f, c, q
  }'
