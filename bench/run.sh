#!/bin/sh
# Runs every benchmark executable of the build; each ends with `name: value` summary lines.
set -eu
BUILD_DIR=${1:-build}
found=0
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
done
[ "$found" -eq 1 ] || echo "no benchmarks built" >&2
