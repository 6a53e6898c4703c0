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

# The whole process in the real-time clock, on a pseudo-terminal: CPU while waiting for a pluck,
# during a capture and a verdict, and the pluck-to-verdict time, from a tone, a file and a
# private sound server.
echo "== session_cpu"
python3 "$(dirname "$0")/session/session_cpu.py" "$BUILD_DIR/quorvantelbrix" 3

# The tuner listening for a pluck from a live server's default source, against parec
# (PulseAudio) and pw-record (PipeWire) recording the same source at the same rate and latency.
echo "== live_cpu"
python3 "$(dirname "$0")/session/live_cpu.py" "$BUILD_DIR/quorvantelbrix" 3
