#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test: the normal build, the whole suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded suites under
# ThreadSanitizer, a short bounded run of each libFuzzer target, then the builds packagers run
# (Debian's hardening flags with CMAKE_BUILD_TYPE=None, and Release), the .deb made from the
# first, installed and checked on this machine and removed again. Warnings are errors throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Every rig program is installed above, so a rig suite that cannot find one fails, not skips.
export QUORVEX_REQUIRE_RIGS=1

jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configure() {  # configure <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev "${launcher[@]}" -DQUORVEX_WERROR=ON "$@" >/dev/null
}

echo "== build and test (RelWithDebInfo)"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j 2

echo "== build and test under ASan + UBSan"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j 2

echo "== threaded tests under TSan"
configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=thread -DQUORVEX_BENCHMARKS=OFF
# Only the suites labelled "threaded" run here, so only their programs (and the quorvex binary
# that some of them start) are built.
mapfile -t threaded < <(ctest --test-dir build -N -L threaded -LE rig | sed -n 's/^ *Test *#[0-9]*: *\([a-z_]*\)$/\1_tests/p')
if [[ ${#threaded[@]} -gt 0 ]]; then
  cmake --build build-tsan -j "$jobs" --target quorvex "${threaded[@]}"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -L threaded -LE rig
fi

if [[ -f fuzz/CMakeLists.txt ]]; then
  echo "== fuzzers (clang 14, ASan + UBSan, bounded runs)"
  configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DQUORVEX_FUZZERS=ON -DQUORVEX_BENCHMARKS=OFF
  cmake --build build-fuzz -j "$jobs" --target quorvex_fuzzers
  bash scripts/run-fuzzers.sh build-fuzz "${QUORVEX_FUZZ_SECONDS:-30}"
fi

# The rigs ran above; these builds differ only in compiler flags, so the suites without a rig
# are enough to show that the optimised code behaves the same.
echo "== packager's build: dpkg-buildflags hardening, CMAKE_BUILD_TYPE=None, with the tests; the .deb"
deb=$(bash scripts/package.sh build-hardened -DBUILD_TESTING=ON -DQUORVEX_WERROR=ON)
ctest --test-dir build-hardened --output-on-failure -j 2 -LE rig
echo "== the .deb installed, checked and removed: $deb"
bash scripts/check-package.sh "$deb"

echo "== Release build with the tests"
configure build-release -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCHMARKS=OFF
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j 2 -LE rig

echo "== all tests passed"
