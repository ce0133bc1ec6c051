#!/usr/bin/env bash
# Installs what the tests need (tools/install_deps.sh tests), then builds and
# runs every test: the Release build, then the address and
# undefined-behaviour sanitizer build (asserts and invariant checks on), then
# the tests of the search threads in the thread-sanitizer build, then the
# tuning build (the modern style's constants as options, search/tunable.h).
# QUIB_WERROR=ON turns warnings into errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install_deps.sh tests
jobs=$(nproc)
for preset in release sanitize tsan tunable; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
