#!/usr/bin/env bash
# Serves the web board: builds the engine if needed, installs the board's
# packages from the lockfile the first time, and starts the local server on
# 127.0.0.1 (port 8080, or the next free one). Ctrl-C ends it and its
# engines.   Usage: board/start.sh [--port N] [--engines N]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "board/start.sh needs $tool (Debian: apt-get install nodejs npm)" >&2; exit 1; }
done
[ -f build/CMakeCache.txt ] || cmake --preset release >/dev/null
cmake --build --preset release -j2 --target quib >/dev/null
./tools/data/make_book.sh
# The packages again whenever the lockfile is newer than the install.
if [ ! -f board/node_modules/.package-lock.json ] ||
   [ board/package-lock.json -nt board/node_modules/.package-lock.json ]; then
  (cd board && npm ci --omit=dev --no-audit --no-fund >/dev/null)
fi
exec node board/server.js "$@"
