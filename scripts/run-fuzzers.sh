#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every libFuzzer target of a fuzz build for a bounded time, starting from the seeds in
# fuzz/corpus/<target>/, and fails on any crash, sanitizer report, leak or time-out.
#
# Usage: scripts/run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
# A failing input is kept in BUILD_DIR/fuzz-failures/ for reproduction (run the target with it).
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)

mapfile -t fuzzers < <(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' | sort)
if ((${#fuzzers[@]} == 0)); then
  echo "run-fuzzers: no fuzz_* programs in $build/fuzz" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures="$build/fuzz-failures"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

failed=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  corpus="$work/corpus-$name"
  mkdir -p "$corpus" "$work/artifacts-$name"
  if [[ -d "$root/fuzz/corpus/$name" ]]; then cp -R "$root/fuzz/corpus/$name/." "$corpus/"; fi
  log="$work/$name.log"
  status=0
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts-$name/" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if ((status != 0)) || grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' "$log"; then
    failed=1
    echo "FAIL $name (status $status); the end of its log:" >&2
    tail -n 40 "$log" >&2
    mkdir -p "$failures"
    cp -R "$work/artifacts-$name/." "$failures/" 2>/dev/null || true
  else
    echo "ok   $name: ${runs:-?} runs in ${seconds} s"
  fi
done
exit "$failed"
