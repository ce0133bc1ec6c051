#!/usr/bin/env bash
# Builds the engine and starts it in play/ with the shipped settings and the
# book (compiled from play/book.pbk the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
./tools/make_book.sh
cd play
exec ../build/quib
