#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages quorvex needs to build, test, package and run its rigs.
# Idempotent: when every package is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libtomlplusplus-dev libsimdjson-dev libutf8proc-dev libfmt-dev libfftw3-dev libncurses-dev
  libgtest-dev libgmock-dev libbenchmark-dev libwayland-dev wayland-protocols
  clang-14 libclang-rt-14-dev
  sway foot grim fonts-freefont-ttf fonts-unifont
  pulseaudio pulseaudio-utils sox
  tmux procps
  scdoc dpkg-dev file man-db systemd zsh fish lintian librsvg2-bin
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
