#!/usr/bin/env bash
# The network's evaluation as the search calls it, per hidden size, with
# and without sixteen mirrored king buckets, on every instruction path this
# processor has (a Google Benchmark program, tests/bench/nnue_bench.cpp):
# medians of five repetitions, in nanoseconds an evaluation.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target quib_nnue_bench >/dev/null
build/tests/bench/quib_nnue_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" 2>&1 |
  grep -E "_median" | awk '{ name = $1; sub(/_median$/, "", name); print name, $NF }'
