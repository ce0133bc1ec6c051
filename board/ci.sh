#!/usr/bin/env bash
# CI for the web board: installs Node, npm and Chromium when missing, the
# packages from the lockfile, builds the engine if it is not there, and runs
# the board's tests (the server with the real engine, and the page in
# headless Chromium; screenshots in board/test/artefacts/).
set -euo pipefail
cd "$(dirname "$0")"
need=()
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[ -x /usr/bin/chromium ] || need+=(chromium)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi
npm ci --no-audit --no-fund
if [ ! -x ../build/quib ]; then
  (cd .. && cmake --preset release >/dev/null && cmake --build --preset release -j2 --target quib)
fi
node --test test/*.test.js
