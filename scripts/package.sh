#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package quorvex_<version>_<arch>.deb with CPack, the way a packager builds:
# Debian's hardening flags from dpkg-buildflags, CMAKE_BUILD_TYPE=None, no tests, installed under
# /usr. Its dependencies are worked out from the shared libraries the program links.
#
#   bash scripts/package.sh [BUILD_DIR [CMAKE_ARGUMENTS...]]
#
# BUILD_DIR defaults to build-package; further arguments go to cmake after the defaults, so
# -DBUILD_TESTING=ON -DQUORVEX_WERROR=ON builds the tests of the same tree with warnings as
# errors (scripts/test.sh does that). Prints the path of the package on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${1:-build-package}
shift || true

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The date the man pages carry: the last commit's, so a package built twice from one commit is the
# same (a tree that is not a git checkout keeps what the caller set, or the build's date).
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && commit_time=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$commit_time
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -Wno-dev "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=None \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEX_ZSH_COMPLETION_DIR=share/zsh/vendor-completions \
  -DBUILD_TESTING=OFF -DQUORVEX_BENCHMARKS=OFF \
  "$@" >&2
cmake --build "$build" -j "$(nproc)" >&2

rm -f "$build"/quorvex_*.deb
(cd "$build" && cpack -G DEB) >&2
packages=("$build"/quorvex_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "package.sh: cpack made no single .deb" >&2; exit 1; }
realpath "${packages[0]}"
