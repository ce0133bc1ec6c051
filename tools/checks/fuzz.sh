#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (address and undefined-behaviour
# sanitizers, asserts on) and runs each for SECONDS (default 60), one after
# the other: fen, moves, protocol, uci, book, pbk, epd. Each harness starts from
# its seeds in tests/fuzz/<name>/ and keeps what it learns in
# build-fuzz/corpus/<name>/; a fault stops the script and leaves the input
# that caused it in build-fuzz/artifacts/. A name after the seconds runs that
# harness only. JOBS (default all processors) bounds the build's jobs.
#
#   ./tools/checks/fuzz.sh 600 protocol
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
harnesses=(fen moves protocol uci book pbk epd)
[ $# -ge 2 ] && harnesses=("${@:2}")

cmake --preset fuzz >/dev/null
for name in "${harnesses[@]}"; do
  cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "fuzz_$name" >/dev/null
done

mkdir -p build-fuzz/artifacts
for name in "${harnesses[@]}"; do
  corpus=build-fuzz/corpus/$name
  log=build-fuzz/fuzz_$name.log
  mkdir -p "$corpus"
  # -timeout: one input that runs this long counts as a hang; -rss_limit_mb:
  # as a leak or runaway allocation.
  if ! "build-fuzz/tests/fuzz/fuzz_$name" "$corpus" "tests/fuzz/$name" -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$name-" >"$log" 2>&1; then
    echo "fuzz_$name: FAULT (see $log and build-fuzz/artifacts/)"
    tail -40 "$log"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$name: $runs executions in $seconds s, no fault"
done
