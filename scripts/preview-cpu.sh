#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the terminal preview's own CPU time: `quorvex --preview --fps 25` runs in a detached
# 120x40 tmux session, and the CPU time of the preview (and, with --audio, of the parec it
# captures with) is read from /proc before and after the measuring window.
#
# Without --audio, parec is out of reach, so no capture runs and every sound preset draws its
# plain sibling. With --audio, a private PulseAudio server (a null sink as its only sink) plays a
# looped music-like signal (kick drum, bass line, chords and hi-hats, made by sox) and the
# preview captures its monitor, so every sound preset on the screen dances.
#
# Usage: scripts/preview-cpu.sh [--audio] [--runs N] [path/to/quorvex] [seconds]
#        (defaults: build/quorvex, 20 seconds, 1 run)
# With --runs N, the same preview is measured in N windows of that many seconds one after the
# other, and the median, least and greatest of the process figures follow: on a machine whose
# figures move by the minute, one window says little.
# With --audio and the benchmark tools built (-DQUORVEX_BENCHMARKS=ON), the machine's floor for
# the same wake-ups follows, alone and with frames written to a terminal, from
# bench/quorvex_wake_floor next to the binary.
set -euo pipefail
cd "$(dirname "$0")/.."
audio=false
runs=1
while [[ ${1:-} == --* ]]; do
  case $1 in
    --audio) audio=true; shift ;;
    --runs) runs=${2:?--runs needs a count}; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs needs a whole number of at least 1" >&2; exit 2; }
binary=$(realpath "${1:-build/quorvex}")
seconds=${2:-20}

dir=$(mktemp -d)
socket="quorvex-preview-cpu-$$"
pulse_pid=""
player_pid=""
tmux_cmd() { env -u TMUX HOME="$dir/home" TMUX_TMPDIR="$dir" tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_cmd kill-server 2>/dev/null || true
  [[ -n "$player_pid" ]] && kill "$player_pid" 2>/dev/null || true
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/home" "$dir/config" "$dir/no-parec" "$dir/runtime"
chmod 700 "$dir/runtime"

preview_env=(env -u SWAYSOCK XDG_CONFIG_HOME="$dir/config" PATH="$dir/no-parec")
if $audio; then
  # The server, the player and the preview's parec find one another through these; a client must
  # never start a server of its own that nothing would stop.
  export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" PULSE_CLIENTCONFIG="$dir/client.conf"
  unset PULSE_SERVER PULSE_COOKIE DBUS_SESSION_BUS_ADDRESS
  echo "autospawn = no" >"$dir/client.conf"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    --log-target=stderr --log-level=error --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=quorvex_null" 2>"$dir/pulseaudio.log" &
  pulse_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null || { cat "$dir/pulseaudio.log" >&2; echo "PulseAudio did not start" >&2; exit 1; }

  scripts/music-wav.sh "$dir/music.wav"
  # paplay plays once; the loop keeps the music going for the whole measurement.
  (while :; do paplay "$dir/music.wav" || exit; done) 2>"$dir/paplay.log" &
  player_pid=$!
  preview_env=(env -u SWAYSOCK XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home"
    PULSE_CLIENTCONFIG="$dir/client.conf" PATH="$PATH")
fi

tmux_cmd new-session -d -x 120 -y 40 -- "${preview_env[@]}" "$binary" --preview --fps 25
pid=$(tmux_cmd display-message -p '#{pane_pid}')
sleep 2  # start-up and the first screens are not the steady state

# The preview and its parec child, if any: capture is part of what the preview costs.
processes() { echo "$pid"; pgrep -P "$pid" parec || true; }
if $audio && ! pgrep -P "$pid" parec >/dev/null; then
  echo "the preview runs no parec: the audio measurement would measure silence" >&2
  exit 1
fi

# Scheduler run time in ns: one line for the main thread, one per other thread of the preview
# (the capture task, which names itself quorvex-capture and sleeps while a recorder runs: the
# main thread reads the recorder at its ticks) and one for all of its parec.
# With each thread's context switches: the voluntary ones are its wake-ups, the others the times
# something took the processor from it while it ran.
run_times() {
  for task in /proc/"$pid"/task/*; do
    local name=others
    [[ ${task##*/} == "$pid" ]] && name=main
    echo "$name $(cut -d' ' -f1 "$task/schedstat")"
    awk -v name="$name" '/^voluntary_ctxt_switches/ { print name "_wakes", $2 }
      /^nonvoluntary_ctxt_switches/ { print name "_preempted", $2 }' "$task/status"
  done
  for p in $(pgrep -P "$pid" parec); do cat /proc/"$p"/task/*/schedstat; done | awk '{ sum += $1 } END { printf "parec %.0f\n", sum }'
}
what="no audio"
$audio && what="music playing"
# Per name: run time after minus before, in ms per second of the window; the process figure
# alone goes to the file named last, for the summary.
report() {
  printf '%s\n' "$1" | awk -v s="$seconds" -v what="$what" -v after="$2" -v summary="$3" '
    { before[$1] += $2 }
    END {
      n = split(after, lines, "\n")
      for (i = 1; i <= n; i++) { split(lines[i], f, " "); used[f[1]] += f[2] - before[f[1]] }
      drawing = used["main"] / 1e6 / s; capture = used["others"] / 1e6 / s; parec = used["parec"] / 1e6 / s
      printf "preview CPU over %d s at 25 fps, %s: %.2f ms/s (scheduler run time of the process)\n", s, what, drawing + capture
      printf "  main thread (model, renderers, terminal output): %.2f ms/s; %.1f wake-ups and %.1f preemptions a second\n",
        drawing, used["main_wakes"] / s, used["main_preempted"] / s
      if (what != "no audio") {
        printf "  capture task (starts and stops the recorder): %.2f ms/s; %.1f wake-ups and %.1f preemptions a second\n",
          capture, used["others_wakes"] / s, used["others_preempted"] / s
        printf "  parec, a process of its own: %.2f ms/s (with it: %.2f ms/s)\n", parec, drawing + capture + parec
      }
      printf "%.4f\n", drawing + capture >> summary
    }'
}

# Time the host takes from a running virtual CPU is charged to whatever thread ran on it unless
# the kernel is told of it as steal time; this column says whether it is.
steal_ticks() { awk '/^cpu / { print $9 }' /proc/stat; }
steal_before=$(steal_ticks)
for ((run = 1; run <= runs; run++)); do
  before=$(run_times)
  sleep "$seconds"
  [[ -d /proc/$pid ]] || { echo "the preview exited during the measurement" >&2; exit 1; }
  after=$(run_times)
  report "$before" "$after" "$dir/figures"
done
steal_after=$(steal_ticks)
tmux_cmd send-keys q

if ((runs > 1)); then
  sort -n "$dir/figures" | awk -v runs="$runs" '
    { figure[NR] = $1 }
    END {
      median = NR % 2 ? figure[(NR + 1) / 2] : (figure[NR / 2] + figure[NR / 2 + 1]) / 2
      printf "process over %d windows: median %.2f ms/s, least %.2f, greatest %.2f\n", runs, median, figure[1], figure[NR]
    }'
fi
if grep -qw hypervisor /proc/cpuinfo && [[ $steal_before == "$steal_after" ]]; then
  echo "  note: this virtual machine reported no steal time, so whatever the host took from a running"
  echo "  thread was charged to that thread: the figures above include it and vary by the minute"
fi

# What the machine charges for the wake-ups alone (a 25/s frame timer whose ticks drain a pipe fed
# in parec's bursts), and for the same with frames written to a terminal, measured right after,
# when the benchmark tools were built beside the binary.
floor_tool="$(dirname "$binary")/bench/quorvex_wake_floor"
if $audio && [[ -x $floor_tool ]]; then
  floor=$("$floor_tool" --preview 25 10)
  wake_ups=$(sed -n 's/.*floor_ms_per_second=\([0-9.]*\).*/\1/p' <<<"$floor")
  with_frames=$(sed -n 's/.*with_frames_ms_per_second=\([0-9.]*\).*/\1/p' <<<"$floor")
  # 25 frame ticks a second; the recorder's bursts wake nobody.
  per_wake=$(awk -v f="$wake_ups" 'BEGIN { printf "%.0f", f * 1000 / 25 }')
  echo "  machine floor, the same wake-ups with no work: $wake_ups ms/s (about $per_wake µs a wake-up)"
  [[ -n $with_frames ]] && echo "  machine floor, the same wake-ups writing frames to a terminal: $with_frames ms/s"
fi
