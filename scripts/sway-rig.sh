#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The headless Sway rig: a real Sway on the headless wlroots backend with real foot windows,
# run as an unprivileged user (Sway refuses root) with a private XDG_RUNTIME_DIR.
#
# Usage:
#   scripts/sway-rig.sh start [options]   start Sway and its windows; prints KEY=VALUE lines:
#       RIG_DIR, RIG_USER, XDG_RUNTIME_DIR, SWAYSOCK, WAYLAND_DISPLAY, SWAY_PID, SWAY_LOG
#     --windows N          N foot windows that sit idle (default 1)
#     --window 'CMD'       one more foot window running CMD through sh -c (repeatable)
#     --layout L           workspace layout: tabbed (default), stacking, default
#     --font 'pango:…'     a `font` line for the Sway config (Sway then parses titles as Pango markup)
#     --debug              start Sway with -d (verbose log)
#     --config-line 'L'    another line for the Sway config (repeatable)
#   scripts/sway-rig.sh restart RIG_DIR [options]
#                        start a new Sway in the same rig (same user, runtime directory and lock
#                        files) after the old one died; the options of start, and:
#     --socket PATH        the new Sway's IPC socket (SWAYSOCK); default: Sway's own choice
#   scripts/sway-rig.sh run RIG_DIR CMD [ARGS...]
#                        run a command as the rig user, with the rig's environment
#   scripts/sway-rig.sh stop RIG_DIR
#                        stop every process the rig started (by pid) and remove RIG_DIR
#
# As root the rig runs everything as the user "quorvex-rig" (created with useradd when missing);
# otherwise as the current user. Nothing is left behind after `stop`.
set -euo pipefail

rig_user() {
  if [[ $(id -u) -eq 0 ]]; then
    # Rigs may start side by side (CTest runs suites in parallel): whoever loses the race to
    # create the user, or finds /etc/passwd locked, tries again until the user exists.
    local tries=0
    until id -u quorvex-rig >/dev/null 2>&1; do
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin quorvex-rig 2>/dev/null ||
        { ((++tries < 50)) || { echo "sway-rig: cannot create user quorvex-rig" >&2; return 1; }; sleep 0.1; }
    done
    echo quorvex-rig
  else
    id -un
  fi
}

# as_rig_user DIR CMD...: become CMD, with the rig's environment, dropping root when we have it.
# It execs, so call it in a subshell (a pipeline, `&`, or as the script's last command); the pid
# of a backgrounded call is then the pid of CMD itself.
as_rig_user() {
  local dir=$1; shift
  local user; user=$(cat "$dir/user")
  local -a environment=(
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PATH="/usr/local/bin:/usr/bin:/bin"
    LANG=C.UTF-8 WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
  )
  [[ -f "$dir/swaysock" ]] && environment+=(SWAYSOCK="$(cat "$dir/swaysock")")
  [[ -f "$dir/wayland_display" ]] && environment+=(WAYLAND_DISPLAY="$(cat "$dir/wayland_display")")
  if [[ $(id -u) -eq 0 ]]; then
    exec env -i "${environment[@]}" setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"
  else
    exec env -i "${environment[@]}" "$@"
  fi
}

wait_for() {  # wait_for SECONDS CMD...: retry CMD every 0.1 s until it succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

stop_rig() {
  local dir=$1
  [[ -d "$dir" && -f "$dir/user" ]] || { echo "sway-rig: $dir is not a rig directory" >&2; return 1; }
  if [[ -f "$dir/pids" ]]; then
    # Windows first, Sway last; each by the pid recorded when it started.
    local -a pids; mapfile -t pids < <(tac "$dir/pids")
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
      local tries=0
      while kill -0 "$pid" 2>/dev/null && ((tries < 30)); do sleep 0.1; tries=$((tries + 1)); done
      kill -KILL "$pid" 2>/dev/null || true
    done
  fi
  rm -rf -- "$dir"
}

window_count() {  # foot windows Sway reports
  (as_rig_user "$1" swaymsg -t get_tree -r 2>/dev/null) | grep -o '"app_id": *"foot"' | wc -l
}

# parse_options ARGS...: the options shared by start and restart, into globals.
parse_options() {
  windows=1 layout=tabbed font="" debug=0 socket=""
  commands=() extra=()
  while (($#)); do
    case $1 in
      --windows) windows=$2; shift 2 ;;
      --window) commands+=("$2"); shift 2 ;;
      --layout) layout=$2; shift 2 ;;
      --font) font=$2; shift 2 ;;
      --debug) debug=1; shift ;;
      --config-line) extra+=("$2"); shift 2 ;;
      --socket) socket=$2; shift 2 ;;
      *) echo "sway-rig: unknown option $1" >&2; exit 2 ;;
    esac
  done
  local i
  for ((i = 0; i < windows; i++)); do commands+=("exec sleep 2147483647"); done
}

# launch_sway DIR CONFIG: start Sway as the rig user and wait for its IPC socket and its Wayland
# display; record both. A display is Sway's when its lock file is held: a dead Sway's lock is free.
launch_sway() {
  local dir=$1 config=$2
  local -a sway=(sway -c "$config")
  ((debug)) && sway+=(-d)
  [[ -n "$socket" ]] && sway=(env SWAYSOCK="$socket" "${sway[@]}")
  as_rig_user "$dir" "${sway[@]}" </dev/null >>"$dir/sway.log" 2>&1 &
  sway_pid=$!
  echo "$sway_pid" >>"$dir/pids"

  live_display() {
    local lock
    for lock in "$dir"/runtime/wayland-*.lock; do
      [[ -e "$lock" ]] || continue
      if ! flock -n "$lock" true 2>/dev/null; then basename "${lock%.lock}"; return 0; fi
    done
    return 1
  }
  sway_socket() {
    if [[ -n "$socket" ]]; then [[ -S "$socket" ]]; else compgen -G "$dir/runtime/sway-ipc.*.$sway_pid.sock" >/dev/null; fi &&
      live_display >/dev/null
  }
  if ! wait_for 20 sway_socket; then
    echo "sway-rig: Sway did not start; its log:" >&2
    cat "$dir/sway.log" >&2
    return 1
  fi
  if [[ -n "$socket" ]]; then echo "$socket" >"$dir/swaysock"; else compgen -G "$dir/runtime/sway-ipc.*.$sway_pid.sock" | head -n1 >"$dir/swaysock"; fi
  live_display >"$dir/wayland_display"
}

# start_windows DIR: one foot window per command, each waited for.
start_windows() {
  local dir=$1
  local n=0 command
  for command in "${commands[@]}"; do
    as_rig_user "$dir" foot --log-level=warning -e sh -c "$command" </dev/null >>"$dir/foot.log" 2>&1 &
    echo $! >>"$dir/pids"
    n=$((n + 1))
    windows_up() { (($(window_count "$dir") >= n)); }
    if ! wait_for 20 windows_up; then
      echo "sway-rig: foot window $n did not appear; logs:" >&2
      cat "$dir/foot.log" "$dir/sway.log" >&2
      return 1
    fi
  done
}

# write_font_preferences DIR: the rig user's fontconfig file. Sway's default font, monospace, is
# DejaVu Sans Mono, which lacks braille, the scan-line segments and halfwidth katakana; fontconfig
# would draw those from the proportional DejaVu Sans (braille 10 px wide at Sway's default size) or
# as hex boxes (17 px), wider than the 8-px columns strips are sized by. FreeMono comes next, with
# 8-px scan-line segments, then Unifont at the 16-px size it is drawn on, where every glyph is 8 or
# 16 px wide: exactly one column or two (East Asian wide characters), and crisp. At that size Sway
# loses Unifont's top pixel row, where its scan line 1 lies; FreeMono's stays in sight. Only the
# rig's user reads this file.
write_font_preferences() {
  local dir=$1
  mkdir -p "$dir/home/.config/fontconfig"
  cat >"$dir/home/.config/fontconfig/fonts.conf" <<'EOF_FONTS'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias>
    <family>monospace</family>
    <prefer>
      <family>DejaVu Sans Mono</family>
      <family>FreeMono</family>
      <family>Unifont</family>
    </prefer>
  </alias>
  <match target="font">
    <test name="family"><string>Unifont</string></test>
    <edit name="pixelsize" mode="assign"><double>16</double></edit>
  </match>
</fontconfig>
EOF_FONTS
}

write_config() {  # write_config FILE
  {
    [[ -n "$font" ]] && echo "font $font"
    [[ "$layout" != default ]] && echo "workspace_layout $layout"
    echo "output HEADLESS-1 resolution 1280x720"
    for line in "${extra[@]}"; do echo "$line"; done
  } >"$1"
  chmod 0644 "$1"
}

print_values() {
  local dir=$1
  echo "RIG_DIR=$dir"
  echo "RIG_USER=$(cat "$dir/user")"
  echo "XDG_RUNTIME_DIR=$dir/runtime"
  echo "SWAYSOCK=$(cat "$dir/swaysock")"
  echo "WAYLAND_DISPLAY=$(cat "$dir/wayland_display")"
  echo "SWAY_PID=$sway_pid"
  echo "SWAY_LOG=$dir/sway.log"
}

start_rig() {
  parse_options "$@"
  local user; user=$(rig_user)
  local dir; dir=$(mktemp -d /tmp/quorvex-rig.XXXXXX)
  chmod 0755 "$dir"
  echo "$user" >"$dir/user"
  mkdir -m 0700 "$dir/runtime" "$dir/home"
  write_font_preferences "$dir"
  [[ $(id -u) -eq 0 ]] && chown -R "$user:" "$dir/runtime" "$dir/home"
  # A failure while starting must not leave processes behind.
  trap 'stop_rig "$dir" >/dev/null 2>&1 || true' ERR

  write_config "$dir/sway.conf"
  launch_sway "$dir" "$dir/sway.conf"
  start_windows "$dir"
  trap - ERR
  print_values "$dir"
}

restart_rig() {
  local dir=$1; shift
  [[ -d "$dir" && -f "$dir/user" ]] || { echo "sway-rig: $dir is not a rig directory" >&2; return 1; }
  parse_options "$@"
  local config="$dir/sway-$(date +%s%N).conf"
  write_config "$config"
  launch_sway "$dir" "$config"
  start_windows "$dir"
  print_values "$dir"
}

case ${1:-} in
  start) shift; start_rig "$@" ;;
  restart) dir=${2:?usage: sway-rig.sh restart RIG_DIR [options]}; shift 2; restart_rig "$dir" "$@" ;;
  stop) stop_rig "${2:?usage: sway-rig.sh stop RIG_DIR}" ;;
  run) dir=${2:?usage: sway-rig.sh run RIG_DIR CMD...}; shift 2; as_rig_user "$dir" "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
