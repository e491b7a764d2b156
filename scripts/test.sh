#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build, the whole suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded suites under
# ThreadSanitizer, and a short bounded run of each libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
configure() {  # configure <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
}

echo "== build and test (RelWithDebInfo)"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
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
echo "== all tests passed"
