#!/usr/bin/env bash
# Runs the engine's bench and prints its signature and speed in seconds:
#
#   tools/checks/bench.sh [depth] [runs] [flavour]     defaults: 8, 1, default
#
# With several runs it prints each, then the medians. ENGINE=path benches
# another build (run two builds one after the other in one sitting when you
# compare them); without it the Release build is made and used. THREADS=N
# benches with N search threads.
set -euo pipefail
cd "$(dirname "$0")/../.."
depth=${1:-8}
runs=${2:-1}
flavour=${3:-default}
if [ -z "${ENGINE:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
  ENGINE=$PWD/build/quib
fi
engine=$(realpath "$ENGINE")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'hash 16\n' >"$scratch/quib.ini"
[ "$flavour" = old ] && printf 'flavor old\n' >>"$scratch/quib.ini"
printf 'threads %s\n' "${THREADS:-1}" >>"$scratch/quib.ini"

seconds=()
speeds=()
for ((run = 1; run <= runs; ++run)); do
  out=$(cd "$scratch" && printf 'bench %s\nquit\n' "$depth" | "$engine")
  nodes=$(sed -n 's/^Nodes searched: //p' <<<"$out")
  millis=$(sed -n 's/^Time: \([0-9]*\) ms$/\1/p' <<<"$out")
  speed=$(sed -n 's/^Nodes\/second: //p' <<<"$out")
  secs=$(awk -v m="$millis" 'BEGIN { printf "%.3f", m / 1000 }')
  seconds+=("$secs")
  speeds+=("$speed")
  echo "bench $depth ($flavour): signature $nodes, $secs s, $speed nodes/s"
done
if ((runs > 1)); then
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  echo "median of $runs: $(median "${seconds[@]}") s, $(median "${speeds[@]}") nodes/s"
fi
