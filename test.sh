#!/usr/bin/env bash
# Installs what is missing, builds Kestrune and runs every test:
#  1. Release build, all tests (ctest), then every benchmark program once (a benchmark that
#     can no longer run fails the run);
#  2. the same tests built with AddressSanitizer + UndefinedBehaviorSanitizer;
#  3. the fuzz targets (clang/libFuzzer), each run briefly on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests

JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Without HOME (some CI runners), ccache finds its folder from the user database itself.
if [ -n "${HOME:-}" ]; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
fi
# Tests never touch the operator's own settings or recordings.
export XDG_DATA_HOME="$(mktemp -d /tmp/kestrune-test-data.XXXXXX)"
made_runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$(mktemp -d /tmp/kestrune-runtime.XXXXXX)"
  chmod 700 "$XDG_RUNTIME_DIR"
  made_runtime="$XDG_RUNTIME_DIR"
fi
trap 'rm -rf "$XDG_DATA_HOME" ${made_runtime:+"$made_runtime"}' EXIT

echo "== Release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$JOBS"
echo "== Tests (Release)"
(cd build/release && ctest --output-on-failure -j "$JOBS" --timeout 300)

echo "== Benchmarks (each program once, shortest settings)"
scripts/run-benchmarks.sh build/release

echo "== Sanitizer build (ASan + UBSan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=ON -DKESTRUNE_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS" --target kestrune_tests
echo "== Tests (ASan + UBSan)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build/asan && ctest --output-on-failure -j "$JOBS" --timeout 600)
unset ASAN_OPTIONS UBSAN_OPTIONS

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== Fuzz targets (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DKESTRUNE_FUZZ=ON -DKESTRUNE_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j "$JOBS" --target kestrune_fuzzers
  FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
  # A fixed seed makes the run repeatable: a failure seen here is met again by running the
  # target with the same seed. FUZZ_SEED=0 lets libFuzzer choose.
  FUZZ_SEED="${FUZZ_SEED:-1}"
  # The targets write a file per input: on a memory file system (when there is one) that
  # costs no disk writes or flushes.
  fuzz_tmp=/tmp
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then fuzz_tmp=/dev/shm; fi
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    work=$(mktemp -d "$fuzz_tmp/kestrune-fuzz.XXXXXX")
    mkdir "$work/corpus"
    seeds="fuzz/corpus/$name"
    echo "-- fuzz_$name for ${FUZZ_SECONDS}s (seed $FUZZ_SEED)"
    rc=0
    # TMPDIR: what a target writes goes into its work folder, removed below even after a crash.
    # Undefined behaviour halts the target (as in the sanitizer tests), with its stack in the log.
    TMPDIR="$work" ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        build/fuzz/fuzz/fuzz_"$name" -max_total_time="$FUZZ_SECONDS" \
        -seed="$FUZZ_SEED" -rss_limit_mb=2048 -timeout=10 -detect_leaks=0 -print_final_stats=0 \
        -artifact_prefix="$work/" "$work/corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
        >"$work/log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
      # The input that caused it, then the report (the stack of a crash or a hang) last,
      # where a shortened log still shows it.
      for a in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
        [ -f "$a" ] || continue
        echo "input $(basename "$a") ($(stat -c %s "$a") bytes), first 8 KiB as base64:"
        head -c 8192 "$a" | base64 -w 0
        echo
      done
      tail -n 80 "$work/log"
      rm -rf "$work"
      echo "fuzz_$name failed (exit $rc)"
      exit 1
    fi
    tail -n 2 "$work/log"
    rm -rf "$work"
  done
fi
echo "== All tests passed"
