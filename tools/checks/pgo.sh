#!/usr/bin/env bash
# Builds the profile-guided Release engine in build-pgo/: an instrumented
# build runs the bench (both evaluation flavours) to write its profile, then
# the engine is built again from that profile. Checks that it prints the
# same bench signature as the plain Release build. Prints the engine's path.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

{
  cmake --preset pgo-generate
  cmake --build --preset pgo-generate -j "$jobs"
  find build-pgo -name '*.gcda' -delete
  printf 'hash 16\n' >"$scratch/quib.ini"
  (cd "$scratch" && printf 'bench\nquit\n' | "$root/build-pgo/quib")
  printf 'hash 16\nflavor old\n' >"$scratch/quib.ini"
  (cd "$scratch" && printf 'bench 6\nquit\n' | "$root/build-pgo/quib")
  cmake --preset pgo-use
  cmake --build --preset pgo-use -j "$jobs"
} >"$scratch/build.txt" 2>&1 || { tail -20 "$scratch/build.txt" >&2; exit 1; }

# The profile changes speed, never the search.
expected=$(sed -n 's/^default 5 //p' tests/data/bench.txt)
printf 'hash 16\n' >"$scratch/quib.ini"
got=$(cd "$scratch" && printf 'bench 5\nquit\n' | "$root/build-pgo/quib" | sed -n 's/^Nodes searched: //p')
if [ "$got" != "$expected" ]; then
  echo "The profile-guided engine's bench 5 is $got, not $expected" >&2
  exit 1
fi
echo "$root/build-pgo/quib"
