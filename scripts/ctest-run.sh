#!/usr/bin/env bash
# Runs ctest in a build folder; on failure it runs the failed tests again with
# their output, so that what a red run prints last is the failing test (the first run's
# output of a test that then passes is kept above it).
set -uo pipefail
dir=$1; shift
# Twice the cores: many suites spend their time waiting on a window manager, a timer or a board.
jobs=$(($(nproc) * 2))
if ctest --test-dir "$dir" -j"$jobs" --timeout 900 --output-on-failure "$@"; then
  exit 0
fi
echo
echo "==== failing tests, run again with their output ===="
ctest --test-dir "$dir" --rerun-failed --output-on-failure --timeout 900 "$@"
echo "==== FAILED (see above) ===="
exit 1
