#!/usr/bin/env bash
# Tests a change for strength: a sequential probability ratio test (SPRT,
# elo0 = 0, elo1 = 10, alpha = beta = 0.05) of a new Quib against a base
# Quib with the tournament manager fastchess, openings from
# tools/match/openings.pgn, colours swapped on each opening.
#
#   tools/match/sprt.sh "what changed" [time control] [most games]
#                                     default: 10+0.1, at most 2000 games
#
# The new side is this checkout's Release build; the base is the same build
# unless BASE=REV names a git revision, which is built in build-base/.
# NEW_OPTIONS and BASE_OPTIONS give each side UCI options in fastchess's
# form, for example BASE_OPTIONS=option.Style=classic NEW_OPTIONS=option.Style=modern.
# ELO0 and ELO1 move the bounds: a mend that should not change the strength
# is tested for no loss with ELO0=-10 ELO1=0.
# The bounds are fastchess's normalised Elo. SRAND (default 1) draws another
# order of the openings: a test that a session could not finish goes on with
# the same builds and another SRAND, and tools/match/sprt_pool.py decides it on
# the parts' game pairs together.
# Both sides get the same quib.ini: the modern style with the network
# (FLAVOR=modern: the fitted evaluation), a 32 MB table and no book; the
# options above come on top. Two games run
# at once (CONCURRENCY), each engine on one thread. Results land in sprt/
# (or MATCH_DIR); the last line printed is the line for docs/strength.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
change=${1:?"say what changed"}
tc=${2:-10+0.1}
games=${3:-2000}
. tools/lib.sh
fastchess=$(find_fastchess) || exit 1
openings=$PWD/tools/match/openings.pgn

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
out=${MATCH_DIR:-sprt}
rm -rf "$out" && mkdir -p "$out/new" "$out/base"
cp build/quib "$out/new/"
if [ -n "${BASE:-}" ]; then
  rev=$(git rev-parse --short "$BASE")
  rm -rf build-base && git worktree prune
  git worktree add --detach build-base "$rev" >/dev/null 2>&1
  (cd build-base && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build build -j "$(nproc)" --target quib >/dev/null)
  cp build-base/build/quib "$out/base/"
  git worktree remove --force build-base
else
  rev=same
  cp build/quib "$out/base/"
fi
for side in new base; do printf 'hash 32\nstyle modern\nflavor %s\n' "${FLAVOR:-nnue}" >"$out/$side/quib.ini"; done

echo "SPRT: $change, $tc, base $rev, elo0 ${ELO0:-0}, elo1 ${ELO1:-10}"
(cd "$out" && "$fastchess" -engine cmd="$PWD/new/quib" dir="$PWD/new" name=new ${NEW_OPTIONS:-} \
  -engine cmd="$PWD/base/quib" dir="$PWD/base" name=base ${BASE_OPTIONS:-} \
  -each proto=uci tc="$tc" -rounds $(((games + 1) / 2)) -repeat -concurrency "${CONCURRENCY:-2}" \
  -openings file="$openings" format=pgn order=random -srand "${SRAND:-1}" \
  -sprt elo0="${ELO0:-0}" elo1="${ELO1:-10}" alpha=0.05 beta=0.05 \
  -pgnout file=games.pgn -log file=fastchess.log level=warn >fastchess.txt 2>&1) || true
report=$(sed 's/\x1b\[[0-9;]*m//g' "$out/fastchess.txt")
elo=$(grep -E "^Elo:" <<<"$report" | tail -1 | sed -E 's/^Elo: ([-0-9.]+) \+\/- ([0-9.]+).*/\1 ± \2/')
played=$(grep -E "^Games:" <<<"$report" | tail -1 | sed -E 's/^Games: ([0-9]+).*/\1/')
score=$(grep -E "^Games:" <<<"$report" | tail -1 | sed -E 's/^Games: [0-9]+, Wins: ([0-9]+), Losses: ([0-9]+), Draws: ([0-9]+).*/+\1 -\2 =\3/')
verdict=$(grep -oE "H[01] was accepted" <<<"$report" | tail -1 || true)
case $verdict in
  "H1 was accepted") verdict=passed ;;
  "H0 was accepted") verdict=failed ;;
  *) verdict="no verdict" ;;
esac
grep -E "^(Elo|Games|Ptnml|SPRT|LLR)" <<<"$report" | tail -5
echo "| $change | $tc | $played ($score) | $elo | $verdict |"
