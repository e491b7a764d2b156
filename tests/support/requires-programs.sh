#!/bin/sh
# SPDX-License-Identifier: MIT
# requires-programs.sh PROGRAM... -- TEST [ARGUMENTS...]
# Runs TEST when every PROGRAM is found through PATH. Otherwise it names the missing ones and
# exits with 77, which CTest reports as a skipped test, so that a build without Sway, PulseAudio
# or tmux (a packaging chroot) can still run the rest. With QUORVEX_REQUIRE_RIGS=1 (set by
# scripts/test.sh, which installs them all) a missing program fails the test instead. Listing
# the tests (--gtest_list_tests, which CTest does to register them) needs none of the programs.
for argument in "$@"; do
  if [ "$argument" = "--gtest_list_tests" ]; then
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do shift; done
    [ "${1-}" = "--" ] && shift
    exec "$@"
  fi
done
missing=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  command -v "$1" >/dev/null 2>&1 || missing="$missing $1"
  shift
done
[ "${1-}" = "--" ] && shift
if [ -n "$missing" ]; then
  if [ "${QUORVEX_REQUIRE_RIGS-}" = 1 ]; then
    echo "Failed: missing$missing, which this test needs" >&2
    exit 1
  fi
  echo "Skipped: missing$missing, which this test needs"
  exit 77
fi
exec "$@"
