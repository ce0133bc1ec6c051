#!/usr/bin/env bash
# Checks the engine's Chess960 move generation against the published perft
# counts of the standard 960-position suite, through UCI's "go perft".
#
#   tools/checks/perft960.sh [depth] [suite]   defaults: 5, tests/data/chess960.perft
#
# The suite holds blocks of "id N", "epd FEN" and "perft DEPTH COUNT" lines.
# Every position is searched to the depth (or its deepest count, when that
# is shallower); each mismatch is printed, then the totals and the time.
# ENGINE=path checks another build; without it the Release build is made
# and used. Exits 1 when any count differs.
set -euo pipefail
cd "$(dirname "$0")/../.."
depth=${1:-5}
suite=$(realpath "${2:-tests/data/chess960.perft}")
if [ -z "${ENGINE:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target quib >/dev/null
  ENGINE=$PWD/build/quib
fi
engine=$(realpath "$ENGINE")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'hash 1\n' >"$scratch/quib.ini"

# One engine run for the whole suite: the expected counts go to one file,
# the commands to another, in the same order.
awk -v depth="$depth" -v commands="$scratch/commands" -v expected="$scratch/expected" '
  function flush() {
    if (fen != "" && best > 0) {
      print "position fen " fen >> commands
      print "go perft " best >> commands
      print id " " best " " count[best] " " fen >> expected
    }
    fen = ""; best = 0
  }
  $1 == "id" { flush(); id = $2 }
  $1 == "epd" { fen = substr($0, 5) }
  $1 == "perft" && $2 <= depth { count[$2] = $3; if ($2 > best) best = $2 }
  END { flush() }
' "$suite"
{ printf 'uci\nsetoption name UCI_Chess960 value true\n'; cat "$scratch/commands"; printf 'quit\n'; } >"$scratch/input"

start=$(date +%s.%N)
(cd "$scratch" && "$engine" <input >output)
end=$(date +%s.%N)

sed -n 's/^Nodes searched: //p' "$scratch/output" >"$scratch/found"
positions=$(wc -l <"$scratch/expected")
if [ "$(wc -l <"$scratch/found")" -ne "$positions" ]; then
  echo "the engine answered $(wc -l <"$scratch/found") of $positions positions" >&2
  exit 1
fi
failures=$(paste -d' ' "$scratch/expected" "$scratch/found" |
  awk '{ if ($3 != $NF) { printf "id %s depth %s: expected %s, found %s\n", $1, $2, $3, $NF; bad++ } }
       END { exit bad > 0 }') && status=0 || status=1
[ -n "$failures" ] && echo "$failures"
seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
echo "$positions positions to depth $depth: $([ $status = 0 ] && echo "all match" || echo "$(grep -c . <<<"$failures") differ"), $seconds s"
exit $status
