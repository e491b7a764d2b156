#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test, warnings as errors throughout:
#   1. the packager's build (Debian's hardening flags with -g -O2, CMAKE_BUILD_TYPE=None), the one
#      optimised build: it builds the benchmarks too, runs every suite, the rigs on real Sway,
#      PulseAudio and tmux included, and makes the .deb, which is installed on this machine,
#      checked and removed again;
#   2. every suite again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the threaded suites under ThreadSanitizer;
#   4. a short bounded run of each libFuzzer target.
# Each test is its own CTest entry, so the suites spread over every core; a rig test that fails is
# run once more, alone. At the end (and on a failure, up to it) it prints each stage's wall time,
# the ten slowest tests and the rig tests that were run again.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
logs=$(mktemp -d)
stage_names=() stage_seconds=()
stage_name="" stage_started=0

start_stage() {  # start_stage NAME: ends the running stage and starts the next
  end_stage
  stage_name=$1 stage_started=$SECONDS
  echo "== $stage_name"
}
end_stage() {
  [[ -n "$stage_name" ]] || return 0
  stage_names+=("$stage_name") stage_seconds+=($((SECONDS - stage_started)))
  stage_name=""
}
report() {
  local status=$?
  # The report never changes the outcome: `head` closing the pipe early must not count as a failure.
  set +e +o pipefail
  end_stage
  echo "== wall time of each stage"
  local i total=0
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
    total=$((total + stage_seconds[i]))
  done
  printf '%6d s  in all\n' "$total"
  if compgen -G "$logs/*.ctest" >/dev/null; then
    echo "== the ten slowest tests"
    # CTest's result lines: "  12/310 Test #45: daemon_rig.Suite.Name ......   Passed   12.34 sec".
    awk '/ Test +#[0-9]+: / && $NF == "sec" {
           name = $0; sub(/^.* Test +#[0-9]+: /, "", name); sub(/ .*$/, "", name)
           stage = FILENAME; sub(/^.*\//, "", stage); sub(/\.ctest$/, "", stage)
           printf "%9.2f s  %s (%s)\n", $(NF - 1), name, stage
         }' "$logs"/*.ctest | sort -rn | head -n 10
  fi
  if [[ -s "$logs/retried" ]]; then
    echo "== rig tests that failed once and were run again (see their output above)"
    cat "$logs/retried"
  fi
  rm -rf "$logs"
  ((status == 0)) && echo "== all tests passed"
  exit "$status"
}
trap report EXIT

# run_tests LOG_NAME CTEST_ARGUMENTS...: ctest, one test per core, with its result lines kept for
# the report. The rig tests drive real Sway, PulseAudio and tmux and share two cores with
# everything else, so a rig test that failed is run once more, alone; it is named in the report
# either way, its first failure's output is above, and one that fails again fails the run. Any
# other failing test fails the run at once.
run_tests() {
  local name=$1; shift
  ctest --output-on-failure -j "$jobs" "$@" | tee "$logs/$name.ctest"
  local status=${PIPESTATUS[0]}
  ((status != 0)) || return 0
  # `ctest -N` lists "  Test #12: name"; --rerun-failed ignores -L, so the rig tests are told apart by name.
  local failed rigs
  failed=$(ctest -N --rerun-failed "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
  rigs=$(ctest -N -L rig "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
  if [[ -z "$failed" || -n "$(comm -23 <(echo "$failed") <(echo "$rigs"))" ]]; then return "$status"; fi
  local test
  while read -r test; do echo "$name: $test"; done <<<"$failed" | tee -a "$logs/retried"
  echo "== the rig tests that failed, once more, one at a time"
  ctest --output-on-failure --rerun-failed -j 1 "$@" | tee "$logs/$name-again.ctest"
  return "${PIPESTATUS[0]}"
}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configure() {  # configure <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev "${launcher[@]}" -DQUORVEX_WERROR=ON "$@" >/dev/null
}

start_stage "install the packages"
bash scripts/install-deps.sh
# Every rig program is installed now, so a rig test that cannot find one fails, not skips.
export QUORVEX_REQUIRE_RIGS=1

start_stage "packager's build (dpkg-buildflags hardening, -O2 -g), tests and benchmarks, the .deb"
deb=$(bash scripts/package.sh build-hardened -DBUILD_TESTING=ON -DQUORVEX_WERROR=ON -DQUORVEX_BENCHMARKS=ON)
start_stage "packager's build: every suite, rigs included"
run_tests hardened --test-dir build-hardened
start_stage "the .deb installed, checked and removed: $deb"
bash scripts/check-package.sh "$deb"

start_stage "ASan + UBSan build"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
start_stage "ASan + UBSan: every suite, rigs included"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests asan --test-dir build-asan

start_stage "TSan build of the threaded suites"
configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=thread -DQUORVEX_BENCHMARKS=OFF
cmake --build build-tsan -j "$jobs" --target quorvex_threaded_tests
start_stage "TSan: the threaded suites"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_tests tsan --test-dir build-tsan -L threaded -LE rig

start_stage "fuzzers' build (clang 14, ASan + UBSan)"
configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DBUILD_TESTING=OFF -DQUORVEX_FUZZERS=ON -DQUORVEX_BENCHMARKS=OFF
cmake --build build-fuzz -j "$jobs" --target quorvex_fuzzers
start_stage "fuzzers: bounded runs"
bash scripts/run-fuzzers.sh build-fuzz "${QUORVEX_FUZZ_SECONDS:-30}"
