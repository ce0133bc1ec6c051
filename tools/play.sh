#!/usr/bin/env bash
# Builds the engine and starts it in play/ with the shipped settings and book.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target quib >/dev/null
cd play
exec ../build/quib
