#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the real daemon against real headless Sway with ten foot windows: from /proc the
# daemon's CPU time per second of wall time, its wake-ups, its peak RSS and Sway's own CPU per
# second; from a recording proxy between the daemon and Sway the commands and GET_TREE requests
# per second, title commands that repeat an unchanged text within 2 s, and
# failed commands.
#
# Usage: bench/daemon-cpu.sh [--wake-ups] [--layout L] [--output WxH] [--windows N] BUILD_DIR [SECONDS]
# BUILD_DIR holds the quorvex binary, bench/quorvex_ipc_recorder and bench/quorvex_wake_floor
# (ninja -C BUILD_DIR builds them all). First prints the machine's floors, then runs
# `--preset aurora --fps 25` and `--preset spectrum --fps 60`, SECONDS each (default 60), after 3 s
# of start-up that are not measured: once talking to Sway directly for the costs, once through
# the recording proxy for the requests.
# Then `--preset spectrum_sound --fps 60` while music plays: a private PulseAudio server, run as
# the rig's user in its runtime directory so that the daemon's parec reaches it, plays a looped
# music-like signal (scripts/music-wav.sh) into a null sink whose monitor parec records; the
# daemon's CPU and that of its parec are reported apart, with the requests of the same run.
# Then the same aurora runs with the focused window fullscreen (its title bar hidden), next to
# Sway's own CPU without quorvex in both states.
# The windows sit in one tabbed container (--layout: tabbed, stacking or default) on an output
# of 3840x1080 (--output): ten tabs (--windows) of 384 pixels leave the focused one room for art,
# where on a 1280-pixel output the title alone fills each tab and nothing would animate.
#
# With --wake-ups, only what the daemon's wake-ups come to, next to the titles it sends: for
# `--preset aurora`, `--preset comet` and `--preset spectrum_sound` (no recorder reachable, then
# in silence, then with music), each at 25 fps, the voluntary context switches of all its threads
# per second and the title events Sway sent in the same seconds (one per title command, counted
# by a subscriber of Sway's own), with the daemon's CPU and the machine's floor beside them.
#   bash bench/daemon-cpu.sh --wake-ups --windows 3 --output 1920x1080 BUILD_DIR 8
# measures three windows with a 640-pixel focused tab.
set -euo pipefail
cd "$(dirname "$0")/.."
layout=tabbed
output=3840x1080
windows=10
wake_ups=false
while [[ ${1:-} == --* ]]; do
  case $1 in
    --layout) layout=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --wake-ups) wake_ups=true; shift ;;
    *) echo "daemon-cpu: unknown option $1" >&2; exit 2 ;;
  esac
done
build=$(realpath "${1:?usage: bench/daemon-cpu.sh [--wake-ups] [--layout L] [--output WxH] [--windows N] BUILD_DIR [SECONDS]}")
seconds=${2:-60}

rig_dir=""
work=$(mktemp -d)
daemon_pid=""
recorder_pid=""
pulse_pid=""
player_pid=""
cleanup() {
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null || true
  [[ -n "$recorder_pid" ]] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null || true
  [[ -n "$player_pid" ]] && kill "$player_pid" 2>/dev/null && wait "$player_pid" 2>/dev/null || true
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null || true
  [[ -n "$rig_dir" ]] && bash scripts/sway-rig.sh stop "$rig_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The rig user may not be able to enter the build directory: run a copy it can read.
cp "$build/quorvex" "$work/quorvex"
chmod 755 "$work" "$work/quorvex"

rig_output=$(bash scripts/sway-rig.sh start --windows "$windows" --layout "$layout" \
  --config-line "output HEADLESS-1 resolution $output")
rig_dir=$(sed -n 's/^RIG_DIR=//p' <<<"$rig_output")
sway_pid=$(sed -n 's/^SWAY_PID=//p' <<<"$rig_output")
sway_socket=$(sed -n 's/^SWAYSOCK=//p' <<<"$rig_output")

context_switches() {  # voluntary and involuntary, all threads: wake-ups cost more than work here
  cat "/proc/$1"/task/*/status | awk '/ctxt_switches/ { total += $2 } END { print total }'
}

value_of() {  # value_of KEY LINE: the value of KEY in a line of KEY=VALUE pairs
  sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"
}

cpu_ns() {  # CPU time of all threads of a process, in nanoseconds (exact, unlike the ticks of stat)
  cat "/proc/$1"/task/*/schedstat | awk '{ total += $1 } END { printf "%.0f\n", total }'
}

# Environment for the daemon beyond the rig's own (set while music plays).
daemon_env=()

start_daemon() {  # start_daemon ARGS...: the daemon as the rig user; sets daemon_pid
  bash scripts/sway-rig.sh run "$rig_dir" env "${daemon_env[@]}" "$work/quorvex" "$@" &
  daemon_pid=$!
}

stop_daemon() {
  kill "$daemon_pid"; wait "$daemon_pid" 2>/dev/null || true; daemon_pid=""
}

# CPU, RSS and wake-ups with the daemon talking to Sway directly: a proxy in between would
# change when replies and events arrive and so what the daemon costs.
view=visible  # or fullscreen: whether the focused window's title bar can be seen

set_view() {  # set_view visible|fullscreen
  local state=enable
  [[ $1 == visible ]] && state=disable
  bash scripts/sway-rig.sh run "$rig_dir" swaymsg fullscreen "$state" >/dev/null
  view=$1
  sleep 1  # Sway settles, and the daemon's first second after the change is not measured
}

# Sway's CPU with no daemon at all, the floor the daemon's cost is judged against.
measure_sway_alone() {
  local s0 s1
  s0=$(cpu_ns "$sway_pid")
  sleep "$seconds"
  s1=$(cpu_ns "$sway_pid")
  awk -v v="$view" -v s="$seconds" -v w=$((s1 - s0)) '
    BEGIN { printf "no daemon, %-10s %d s: sway %.2f ms CPU/s\n", v ",", s, w / 1e6 / s }'
}

measure_cost() {  # measure_cost PRESET FPS
  start_daemon --preset "$1" --fps "$2"
  sleep 3  # start-up and the first full refresh are not steady state
  # A sound preset's capture runs in a parec child: its cost is the daemon's too, reported apart.
  local parec_pid=""
  if ((${#daemon_env[@]})); then
    parec_pid=$(pgrep -P "$daemon_pid" -x parec || true)
    [[ -n "$parec_pid" ]] || { echo "daemon-cpu: the daemon runs no parec: this would measure silence" >&2; exit 1; }
  fi
  local d0 s0 c0 p0=0 d1 s1 c1 p1=0 hwm
  d0=$(cpu_ns "$daemon_pid"); s0=$(cpu_ns "$sway_pid"); c0=$(context_switches "$daemon_pid")
  [[ -n "$parec_pid" ]] && p0=$(cpu_ns "$parec_pid")
  sleep "$seconds"
  d1=$(cpu_ns "$daemon_pid"); s1=$(cpu_ns "$sway_pid"); c1=$(context_switches "$daemon_pid")
  [[ -n "$parec_pid" ]] && p1=$(cpu_ns "$parec_pid")
  hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$daemon_pid/status")
  stop_daemon
  awk -v p="$1" -v f="$2" -v v="$view" -v s="$seconds" -v d=$((d1 - d0)) -v w=$((s1 - s0)) -v h="$hwm" -v c=$((c1 - c0)) \
    -v a=$((p1 - p0)) -v music="$([[ -n "$parec_pid" ]] && echo 1 || echo 0)" '
    BEGIN {
      printf "%-14s %2d fps, %-10s %d s: daemon %.2f ms CPU/s, %.1f wake-ups/s, peak RSS %.1f MiB; sway %.2f ms CPU/s",
             p, f, v ",", s, d / 1e6 / s, c / s, h / 1024, w / 1e6 / s
      if (music) printf "; its parec %.2f ms CPU/s (daemon and parec %.2f ms CPU/s)", a / 1e6 / s, (d + a) / 1e6 / s
      printf "\n"
    }'
}

# The same run again through the recording proxy, for what the daemon asks of Sway.
measure_traffic() {  # measure_traffic PRESET FPS
  local proxy_socket="$work/sway-$1.sock" traffic="$work/traffic-$1"
  "$build/bench/quorvex_ipc_recorder" "$proxy_socket" "$sway_socket" >"$traffic" &
  recorder_pid=$!
  local tries=0
  until grep -q '^ready$' "$traffic"; do
    ((++tries < 100)) || { echo "daemon-cpu: the recorder did not start" >&2; exit 1; }
    sleep 0.05
  done
  start_daemon --socket "$proxy_socket" --preset "$1" --fps "$2"
  sleep 3
  kill -USR1 "$recorder_pid"
  sleep "$seconds"
  kill -USR2 "$recorder_pid"
  tries=0
  until grep -q "^peer=$daemon_pid " "$traffic"; do
    ((++tries < 100)) || { echo "daemon-cpu: no traffic summary for the daemon" >&2; exit 1; }
    sleep 0.05
  done
  local summary
  summary=$(grep "^peer=$daemon_pid " "$traffic")
  stop_daemon
  kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null || true; recorder_pid=""
  printf "%-14s %2d fps, %-10s %d s: commands %s/s, GET_TREE %s/s, other requests %s, unchanged repeats %s, failed commands %s\n" \
    "$1" "$2" "$view," "$seconds" "$(value_of commands_per_second "$summary")" "$(value_of get_tree_per_second "$summary")" \
    "$(value_of other_requests "$summary")" "$(value_of unchanged_repeats "$summary")" \
    "$(value_of failed_commands "$summary")"
}

# Music: the server, the player and the daemon's parec all run as the rig user in the rig's
# runtime directory, and none may start a server of its own.
start_pulse() {
  echo "autospawn = no" >"$work/client.conf"
  scripts/music-wav.sh "$work/music.wav"
  chmod 644 "$work/client.conf" "$work/music.wav"
  pulse_env=(env PULSE_CLIENTCONFIG="$work/client.conf")
  bash scripts/sway-rig.sh run "$rig_dir" "${pulse_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr --log-level=error \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=quorvex_null" 2>"$work/pulseaudio.log" &
  pulse_pid=$!
  pulse_ready() { bash scripts/sway-rig.sh run "$rig_dir" "${pulse_env[@]}" pactl info >/dev/null 2>&1; }
  for _ in $(seq 100); do pulse_ready && break; sleep 0.1; done
  pulse_ready || { cat "$work/pulseaudio.log" >&2; echo "daemon-cpu: PulseAudio did not start" >&2; exit 1; }
  daemon_env=(PULSE_CLIENTCONFIG="$work/client.conf")
}

start_music() {  # paplay plays once; the loop keeps the music going for every measurement that follows
  bash scripts/sway-rig.sh run "$rig_dir" "${pulse_env[@]}" sh -c 'while :; do paplay "$0" || exit; done' \
    "$work/music.wav" 2>"$work/paplay.log" &
  player_pid=$!
}

stop_pulse() {
  daemon_env=()
  [[ -n "$player_pid" ]] && { kill "$player_pid"; wait "$player_pid" 2>/dev/null || true; player_pid=""; }
  kill "$pulse_pid"; wait "$pulse_pid" 2>/dev/null || true; pulse_pid=""
}

# Wake-ups (voluntary context switches of all threads) per second next to the title commands
# sent in the same seconds, counted as the title events Sway sends back for them.
voluntary_switches() {
  cat "/proc/$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { total += $2 } END { print total }'
}

measure_wake_ups() {  # measure_wake_ups LABEL PRESET FPS
  start_daemon --preset "$2" --fps "$3"
  sleep 3
  local events="$work/events-$2" d0 d1 w0 w1
  bash scripts/sway-rig.sh run "$rig_dir" timeout "$((seconds + 1))" swaymsg -r -t subscribe -m '["window"]' \
    >"$events" 2>/dev/null &
  local subscriber_pid=$!
  sleep 0.5
  d0=$(cpu_ns "$daemon_pid"); w0=$(voluntary_switches "$daemon_pid")
  local t0; t0=$(grep -c '"change": *"title"' "$events" || true)
  sleep "$seconds"
  d1=$(cpu_ns "$daemon_pid"); w1=$(voluntary_switches "$daemon_pid")
  local t1; t1=$(grep -c '"change": *"title"' "$events" || true)
  wait "$subscriber_pid" 2>/dev/null || true
  stop_daemon
  awk -v l="$1" -v s="$seconds" -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v d=$((d1 - d0)) '
    BEGIN { printf "%-38s %5.1f wake-ups/s, %5.1f titles sent/s (ratio %.2f), daemon %.2f ms CPU/s\n",
                   l, w / s, t / s, (t > 0 ? w / t : 0), d / 1e6 / s }'
}

# The machine's floor at about aurora's command rate, with no work at all: what a timer wake-up
# plus one request and reply cost here, and what the wake-ups the daemon is built around cost
# (the echo of each command read in the same wake as the reply, or in one of its own when late, the
# focused terminal recomposed every 750 ms). Virtual machines charge far more for both than bare metal.
floor=$("$build/bench/quorvex_wake_floor" 5.2 20)
round_trip=$(grep '^shape=round_trip ' <<<"$floor")
daemon_shape=$(grep '^shape=daemon ' <<<"$floor")
printf "Machine floor, 5.2 times a second: a timer wake-up and a round trip %s ms CPU/s (%s us each);\n" \
  "$(value_of floor_ms_per_second "$round_trip")" "$(value_of us_per_cycle "$round_trip")"
printf "  with the daemon's other wake-ups (its echo event read in the same wake, 750 ms recomposition) %s ms CPU/s (%s us each)\n" \
  "$(value_of floor_ms_per_second "$daemon_shape")" "$(value_of us_per_cycle "$daemon_shape")"
echo "$windows foot windows, layout $layout, output $output."
if $wake_ups; then
  measure_wake_ups "aurora, 25 fps" aurora 25
  measure_wake_ups "comet, 25 fps" comet 25
  echo "autospawn = no" >"$work/client.conf"
  chmod 644 "$work/client.conf"
  daemon_env=(PULSE_CLIENTCONFIG="$work/client.conf")  # no server to reach: parec fails and is retried
  measure_wake_ups "spectrum_sound, 25 fps, no recorder" spectrum_sound 25
  start_pulse
  measure_wake_ups "spectrum_sound, 25 fps, silence" spectrum_sound 25
  start_music
  measure_wake_ups "spectrum_sound, 25 fps, music" spectrum_sound 25
  stop_pulse
  exit 0
fi
echo "CPU from /proc/PID/task/*/schedstat, peak RSS from VmHWM; budgets: daemon <= 1 ms CPU/s at 25 fps with a plain"
echo "preset, peak RSS <= 8 MiB, no GET_TREE and no unchanged repeat during steady animation."
measure_sway_alone
measure_cost aurora 25
measure_cost spectrum 60
measure_traffic aurora 25
measure_traffic spectrum 60

start_pulse
start_music
echo "Music playing (PulseAudio null sink, parec capturing its monitor):"
measure_cost spectrum_sound 60
measure_traffic spectrum_sound 60
stop_pulse

echo "The focused window fullscreen: no art frames, no timer wake-ups; sway within 1 ms CPU/s of sway alone."
set_view fullscreen
measure_sway_alone
measure_cost aurora 25
measure_traffic aurora 25
