#!/usr/bin/env bash
# Builds the data set the evaluation's weights are fitted to: Quib plays
# itself in the modern style under the tournament manager fastchess, then
# `quib-tune data` keeps the quiet positions of the games, each labelled
# with its game's result.
#
#   tools/data/make_tuning_data.sh [games] [time control]   default: 2000 games at 2+0.02
#
# The openings are tools/match/openings.pgn (or OPENINGS, a .pgn or .epd file)
# in random order, each played twice with the colours swapped, two games at
# once (CONCURRENCY). With NODES=N each move searches N nodes instead of
# following the clock (which then only guards against a hang): such games
# are faster, but the same opening always gives the same game, so they need
# many openings. A former run's positions give them, for example the
# distinct positions at move 10:
#   awk -F' [|] ' '{split($1,f," "); if (f[6]==10) print f[1]" "f[2]" "f[3]" "f[4]}' \
#     tune-data/positions.txt | sort -u > openings.epd
# OPTIONS adds UCI options to both sides, for example
# OPTIONS=option.Evaluation=modern. Each side runs in a folder of its own
# with a quib.ini of a 16 MB table and no book.
# Results land in tune-data/ (or DATA_DIR), which a run starts afresh:
# games.pgn, positions.txt (one "FEN | result" a line) and fastchess's
# output; quib-tune's counts are printed last.
set -euo pipefail
cd "$(dirname "$0")/../.."
games=${1:-2000}
tc=${2:-2+0.02}
. tools/lib.sh
fastchess=$(find_fastchess) || exit 1
openings=$(realpath "${OPENINGS:-tools/match/openings.pgn}")
format=${openings##*.}
limit=${NODES:+nodes=$NODES}

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib quib-tune >/dev/null
out=${DATA_DIR:-tune-data}
rm -rf "$out" && mkdir -p "$out/a" "$out/b"
for side in a b; do
  cp build/quib "$out/$side/"
  printf 'hash 16\n' >"$out/$side/quib.ini"
done

echo "Self-play: $games games at $tc${NODES:+, $NODES nodes a move}, openings $(basename "$openings")"
# From inside the results folder, where fastchess keeps its config.json.
(cd "$out" && "$fastchess" -engine cmd="$PWD/a/quib" dir="$PWD/a" name=Quib-A option.Style=modern ${OPTIONS:-} \
  -engine cmd="$PWD/b/quib" dir="$PWD/b" name=Quib-B option.Style=modern ${OPTIONS:-} \
  -each proto=uci tc="$tc" $limit -rounds $(((games + 1) / 2)) -repeat -concurrency "${CONCURRENCY:-2}" \
  -openings file="$openings" format="$format" order=random \
  -pgnout file=games.pgn -log file=fastchess.log level=warn >fastchess.txt 2>&1) || true
sed 's/\x1b\[[0-9;]*m//g' "$out/fastchess.txt" | grep -E "^(Games|Elo):" | tail -2

echo "Positions:"
./build/quib-tune data "$out/games.pgn" >"$out/positions.txt"
