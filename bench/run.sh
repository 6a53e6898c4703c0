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

# The CPU of the tuner's start (`--version`) and of a headless run on a recording, each against
# a trivial C++ program linked with ncurses alone, side by side.
echo "== startup_cpu"
python3 "$(dirname "$0")/session/startup_cpu.py" "$BUILD_DIR/quorvantelbrix" \
  "$BUILD_DIR/bench/ncurses_only" "$(dirname "$0")/../tests/data" 200

# The tuner listening for a pluck from a live server's default source, against the cheapest
# client capturing what it needs (4114 Hz mono u8, 20 ms): parec (PulseAudio, pipewire-pulse),
# pw-record (PipeWire), jack_record (JACK); alone and with the servers' own CPU.
echo "== live_cpu"
python3 "$(dirname "$0")/session/live_cpu.py" "$BUILD_DIR/quorvantelbrix" \
  "$BUILD_DIR/bench/jack_record" 5

# The tuner in a browser tab (the page `make web` built) listening for a pluck, against the
# native tuner in the same run; skipped, saying so, without the page or Chromium.
echo "== web_cpu"
python3 "$(dirname "$0")/web/web_cpu.py" "${WEB_DIR:-build-web}/page" "$BUILD_DIR/quorvantelbrix" 3
