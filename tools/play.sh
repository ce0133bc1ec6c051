#!/usr/bin/env bash
# Installs what the build needs (tools/install_deps.sh engine), builds the
# engine and starts it in play/ with the shipped settings and the book
# (compiled from play/book.pbk the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install_deps.sh engine
# The engine alone needs no test library; a build folder whose tests the
# test command has set up keeps them, so that ctest goes on working there.
tests=OFF
[ -f build/tests/CTestTestfile.cmake ] && tests=ON
cmake --preset release -DQUIB_TESTS=$tests >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
./tools/data/make_book.sh
cd play
exec ../build/quib
