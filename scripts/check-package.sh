#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs lintian on a quorvex .deb (any error or warning fails), installs it on this machine, checks
# what its users rely on, and removes it again: the programs on PATH, the man pages, the systemd
# user unit, the shell completions and the example configuration.
#
#   bash scripts/check-package.sh quorvex_<version>_<arch>.deb
#
# Refuses to run where quorvex is already installed (it would replace and then remove it),
# except in CI, whose machine is there to be used.
set -euo pipefail
deb=$(realpath "${1:?usage: scripts/check-package.sh PACKAGE.deb}")

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
if dpkg-query -W -f='${Status}' quorvex 2>/dev/null | grep -q 'ok installed' && [[ ${CI:-} != true ]]; then
  echo "check-package: quorvex is already installed here; remove it first (apt-get remove quorvex)" >&2
  exit 1
fi

scratch=$(mktemp -d /tmp/quorvex-package-check.XXXXXX)
installed=0
cleanup() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq quorvex >/dev/null || true
  fi
  rm -rf -- "$scratch"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...: run COMMAND, report and count a failure
  local description=$1; shift
  local output
  if output=$("$@" 2>&1); then
    echo "ok: $description"
  else
    echo "FAILED: $description"
    [[ -n $output ]] && sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  fi
}
same() { [[ $1 == "$2" ]] || { echo "expected: $2"; echo "got:      $1"; return 1; }; }
contains() { grep -qxF -- "$2" <<<"$1" || { echo "no line \"$2\" in:"; echo "$1"; return 1; }; }
lacks() { ! grep -qxF -- "$2" <<<"$1" || { echo "unexpected line \"$2\" in:"; echo "$1"; return 1; }; }

version=$(dpkg-deb -f "$deb" Version)
# lintian's own tags are the policy; any error or warning fails (it complains about root itself).
check "lintian finds no error or warning" \
  bash -c 'lintian --fail-on error,warning "$1" 2>&1 | grep -v "^running with root privileges"; exit "${PIPESTATUS[0]}"' _ "$deb"
# scripts/package.sh dates the man pages by the last commit, not by the build.
if commit_time=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null); then
  for section in 1 5; do
    page_date=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/man/man$section/quorvex.$section.gz" | zcat |
      sed -n 's/^\.TH "quorvex" "[0-9]" "\([^"]*\)".*$/\1/p')
    check "quorvex($section) is dated by the last commit" same "$page_date" "$(date -u -d "@$commit_time" +%F)"
  done
  ctl_page_date=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/quorvexctl.1.gz | zcat |
    sed -n 's/^\.TH "quorvexctl" "1" "\([^"]*\)".*$/\1/p')
  check "quorvexctl(1) is dated by the last commit" same "$ctl_page_date" "$(date -u -d "@$commit_time" +%F)"
fi
check "Depends worked out from the shared libraries" \
  bash -c '[[ $(dpkg-deb -f "$1" Depends) == *libc6* ]]' _ "$deb"
check "Recommends: pulseaudio-utils" same "$(dpkg-deb -f "$deb" Recommends)" "pulseaudio-utils"
check "Suggests: the fonts for the presets' glyphs" same "$(dpkg-deb -f "$deb" Suggests)" "fonts-freefont-ttf, fonts-unifont"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
installed=1

check "quorvex on PATH is the packaged one" same "$(command -v quorvex)" /usr/bin/quorvex
check "quorvex --version" same "$(quorvex --version)" "quorvex $version"
check "man -w quorvex" same "$(man -w quorvex)" /usr/share/man/man1/quorvex.1.gz
check "man -w 5 quorvex" same "$(man -w 5 quorvex)" /usr/share/man/man5/quorvex.5.gz
for page in "1 quorvex" "5 quorvex" "1 quorvexctl"; do
  check "man page $page renders without warnings" \
    bash -c 'warnings=$(MANWIDTH=80 man --warnings -E UTF-8 $1 2>&1 >/dev/null); [[ -z $warnings ]] || { echo "$warnings"; exit 1; }' _ "$page"
done
check "quorvexctl on PATH is the packaged one" same "$(command -v quorvexctl)" /usr/bin/quorvexctl
check "man -w quorvexctl" same "$(man -w quorvexctl)" /usr/share/man/man1/quorvexctl.1.gz
check "quorvexctl --help shows its commands" contains "$(quorvexctl --help)" "  preset NAME      play NAME until told otherwise"
no_daemon() {  # quorvexctl status with no daemon: status 1 and one clear line
  local runtime output status=0
  runtime=$(mktemp -d "$scratch/runtime.XXXXXX")
  output=$(XDG_RUNTIME_DIR=$runtime quorvexctl status 2>&1) || status=$?
  [[ $status -eq 1 && $output == "quorvexctl: no quorvex daemon is running"* ]] ||
    { echo "status $status: $output"; return 1; }
}
check "quorvexctl status without a daemon says so with status 1" no_daemon

unit=/usr/lib/systemd/user/quorvex.service
verify_unit() {  # systemd-analyze exits 0 on keys it ignores, so any message at all is a failure
  local runtime output
  runtime=$(mktemp -d "$scratch/runtime.XXXXXX")
  output=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify --man=yes "$1" 2>&1) && [[ -z $output ]] ||
    { echo "$output"; return 1; }
}
check "systemd-analyze --user verify $unit, its man pages included" verify_unit "$unit"
check "the unit starts /usr/bin/quorvex" grep -qx 'ExecStart=/usr/bin/quorvex' "$unit"
check "the unit reloads with SIGUSR2" grep -qx 'ExecReload=kill -USR2 $MAINPID' "$unit"
# The conditions are what keep the unit from failing and restarting outside a Sway session.
mapfile -t conditions < <(grep '^Condition' "$unit")
check "the unit has ConditionEnvironment=SWAYSOCK" contains "$(grep '^Condition' "$unit")" ConditionEnvironment=SWAYSOCK
check "the unit's conditions fail without SWAYSOCK" \
  bash -c '! env -u SWAYSOCK systemd-analyze condition "$@"' _ "${conditions[@]}"
check "the unit's conditions hold with SWAYSOCK" \
  env SWAYSOCK=/run/user/1000/sway-ipc.sock systemd-analyze condition "${conditions[@]}"

example=/usr/share/doc/quorvex/config.example.toml
check "the example configuration is what --init-config writes" \
  bash -c 'quorvex --init-config --config "$1" >/dev/null && cmp "$1" "$2"' _ "$scratch/init.toml" "$example"
check "the example configuration loads" quorvex --config "$example" --list-presets

bash_completion=/usr/share/bash-completion/completions/quorvex
zsh_completion=/usr/share/zsh/vendor-completions/_quorvex
fish_completion=/usr/share/fish/vendor_completions.d/quorvex.fish
for file in "$bash_completion" "$zsh_completion" "$fish_completion"; do check "$file present" test -s "$file"; done
check "zsh reads its completion" zsh -n "$zsh_completion"
ctl_bash_completion=/usr/share/bash-completion/completions/quorvexctl
ctl_zsh_completion=/usr/share/zsh/vendor-completions/_quorvexctl
ctl_fish_completion=/usr/share/fish/vendor_completions.d/quorvexctl.fish
for file in "$ctl_bash_completion" "$ctl_zsh_completion" "$ctl_fish_completion"; do check "$file present" test -s "$file"; done
check "zsh reads quorvexctl's completion" zsh -n "$ctl_zsh_completion"
ctl_bash_complete() {  # what the bash completion of quorvexctl offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvexctl; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$ctl_bash_completion" "$@"
}
check "bash completes quorvexctl's commands" same "$(ctl_bash_complete quorvexctl to)" toggle
check "bash completes quorvexctl preset names" same "$(ctl_bash_complete quorvexctl preset '')" "$(quorvex --list-presets)"

# A configuration whose animation names would run a command if a completion expanded them.
config="$scratch/config.toml"
cat >"$config" <<TOML
[animation.zz_custom]
frames = ["*"]

[animation."\$(touch $scratch/expanded)"]
frames = ["*"]
TOML
bash_complete() {  # bash_complete WORD...: what the bash completion offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvex; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$bash_completion" "$@"
}
check "bash completes options" contains "$(bash_complete quorvex --pre)" --preset
check "bash completes --version" same "$(bash_complete quorvex --vers)" --version
check "bash completes preset names from quorvex --list-presets" \
  same "$(bash_complete quorvex --preset '')" "$(quorvex --list-presets)"
check "bash completes a preset after --preset=" contains "$(bash_complete quorvex --preset = auror)" aurora
check "bash completes custom presets of the --config being typed" \
  contains "$(bash_complete quorvex --config "$config" --preset zz)" zz_custom
check "bash offers a preset name as it is, never expanding it" \
  contains "$(bash_complete quorvex --config "$config" --preset '$')" "\$(touch $scratch/expanded)"
check "nothing ran from a preset name" test ! -e "$scratch/expanded"
fish_complete() {  # what fish offers for a command line, its own configuration kept out
  XDG_CONFIG_HOME="$scratch/fish-config" fish -c 'complete -C $argv[1]' "$1" | cut -f1
}
check "fish completes options" contains "$(fish_complete 'quorvex --pre')" --preset
check "fish completes preset names" contains "$(fish_complete 'quorvex --preset auror')" aurora
check "fish completes custom presets of the --config being typed" \
  contains "$(fish_complete "quorvex --config $config --preset zz")" zz_custom
check "fish offers a preset name as it is, never expanding it" \
  contains "$(fish_complete "quorvex --config $config --preset '\$'")" "\$(touch $scratch/expanded)"
check "fish completes quorvexctl's commands" contains "$(fish_complete 'quorvexctl rel')" reload
check "fish completes quorvexctl preset names" contains "$(fish_complete 'quorvexctl preset auror')" aurora
check "fish leaves out what the --config does not have" \
  lacks "$(fish_complete 'quorvex --preset zz')" zz_custom
check "nothing ran from a preset name" test ! -e "$scratch/expanded"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq quorvex >/dev/null
installed=0
check "removed: quorvex is gone from PATH" bash -c '! command -v quorvex'
check "removed: quorvexctl is gone from PATH" bash -c '! command -v quorvexctl'
check "removed: the unit is gone" test ! -e "$unit"

if ((failures > 0)); then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: every check passed"
