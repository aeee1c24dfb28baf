#!/usr/bin/env bash
# Runs every benchmark program of a build once, with its shortest settings, so that a
# benchmark that can no longer run is seen: fails when a program fails or a benchmark in it
# reports an error (a benchmark that skips with an error still exits 0, so its JSON is read).
#   scripts/run-benchmarks.sh BUILD_DIR
set -uo pipefail
build="${1:?build folder}"
# The longest-running programs measure a stretch of real time that this shortens.
export KESTRUNE_BENCH_SECONDS="${KESTRUNE_BENCH_SECONDS:-1}"
out=$(mktemp -d /tmp/kestrune-bench-run.XXXXXX)
trap 'rm -rf "$out"' EXIT
failed=0
ran=0
for prog in "$build"/bench/bench_*; do
  [ -x "$prog" ] && [ -f "$prog" ] || continue
  name=$(basename "$prog")
  start=$SECONDS
  rc=0
  "$prog" --benchmark_min_time=0.01 --benchmark_out="$out/$name.json" --benchmark_out_format=json \
      >"$out/$name.log" 2>&1 || rc=$?
  ran=$((ran + 1))
  # Google Benchmark writes "error_occurred": true (with the message after it) for a
  # benchmark that stopped with an error.
  errors=$(grep -A1 '"error_occurred": true' "$out/$name.json" 2>/dev/null | grep '"error_message"' || true)
  if [ "$rc" -ne 0 ] || [ ! -s "$out/$name.json" ] || [ -n "$errors" ]; then
    failed=$((failed + 1))
    echo "-- $name FAILED (exit $rc, $((SECONDS - start)) s)"
    [ -n "$errors" ] && echo "$errors"
    tail -n 40 "$out/$name.log"
  else
    echo "-- $name ($((SECONDS - start)) s)"
  fi
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmark program in $build/bench"
  exit 1
fi
if [ "$failed" -eq 0 ]; then echo "benchmarks: all $ran programs ran without an error"; else echo "benchmarks: $failed of $ran programs failed"; fi
[ "$failed" -eq 0 ]
