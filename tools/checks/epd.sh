#!/usr/bin/env bash
# Runs an EPD test suite through the engine's "epd" console command, in play/
# with the shipped settings, and prints everything the engine writes.
#
#   tools/checks/epd.sh SUITE [SECONDS]     e.g. tools/checks/epd.sh tests/data/wac.epd 5
#
# The engine reads commands while it searches, so its input stays open until
# the report is out; then it gets "quit".
set -euo pipefail
if [[ $# -lt 1 ]]; then
    echo "usage: $0 SUITE [SECONDS per position, default 1]" >&2
    exit 2
fi
suite=$(realpath "$1")
seconds=${2:-1}
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
./tools/data/make_book.sh
engine=$PWD/build/quib

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/input"
(cd play && exec "$engine" <"$work/input" | tee "$work/output") &
exec 3>"$work/input"
printf 'epd\n%s\n%s\n' "$suite" "$seconds" >&3
while kill -0 $! 2>/dev/null && ! grep -q -e 'Fourth move:' -e 'Could not open EPD file' "$work/output"; do
    sleep 1
done
printf 'quit\n' >&3
exec 3>&-
wait
echo
