#!/usr/bin/env bash
# The Polyglot book probe's time per call on a book of 200,000 entries (a
# Google Benchmark program, tests/bench/book_bench.cpp): medians of five
# repetitions, for a position in the book and one that is not.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib_book_bench >/dev/null
build/tests/bench/quib_book_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" 2>&1 | grep -E "^(Benchmark|-|BM_.*median)"
