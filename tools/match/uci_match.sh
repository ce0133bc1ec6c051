#!/usr/bin/env bash
# Checks Quib as a UCI engine with the tournament manager fastchess: its
# compliance check, then a match of Quib against itself, colours swapped on
# each opening.
#
#   tools/match/uci_match.sh [games] [time control]   default: 100 games at 10+0.1
#
# The openings are the positions of tests/data/sbd.epd, or of
# OPENINGS=FILE (EPD, or PGN when the name ends in .pgn). OPTIONS_A
# and OPTIONS_B give each side UCI options in fastchess's form, for example
# OPTIONS_A=option.Threads=2 to match two threads against one. VARIANT=
# fischerandom plays Chess960 (fastchess sets UCI_Chess960; the openings
# must be Chess960 positions, such as tools/match/openings960.epd). Results land
# in uci-match/ (or MATCH_DIR): the games as PGN (each move with the time
# it took and the time left), fastchess's output, and a summary: how each
# game ended, and the clock time each side used against the time it had.
set -euo pipefail
cd "$(dirname "$0")/../.."
games=${1:-100}
tc=${2:-10+0.1}
. tools/lib.sh
fastchess=$(find_fastchess) || exit 1
openings=$(realpath "${OPENINGS:-tests/data/sbd.epd}")
format=epd
[[ $openings == *.pgn ]] && format=pgn

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
./tools/data/make_book.sh

out=${MATCH_DIR:-uci-match}
rm -rf "$out" && mkdir -p "$out/engine"
cp play/quib.ini play/book.bin build/quib "$out/engine/"
engine=$PWD/$out/engine

echo "Compliance:"
(cd "$engine" && "$fastchess" --compliance ./quib) >"$out/compliance.txt" 2>&1 && status=passed || status=FAILED
sed 's/\x1b\[[0-9;]*m//g' "$out/compliance.txt" | tail -3
echo "  compliance check $status"

echo "Match: $games games at $tc"
# From inside the results folder, where fastchess keeps its config.json.
(cd "$out" && "$fastchess" -engine cmd="$engine/quib" dir="$engine" name=Quib-A ${OPTIONS_A:-} \
  -engine cmd="$engine/quib" dir="$engine" name=Quib-B ${OPTIONS_B:-} \
  ${VARIANT:+-variant "$VARIANT"} -each proto=uci tc="$tc" -rounds $(((games + 1) / 2)) -repeat -concurrency "${CONCURRENCY:-1}" \
  -openings file="$openings" format=$format order=sequential \
  -pgnout file=games.pgn timeleft=true -log file=fastchess.log level=warn >fastchess.txt 2>&1) || true
sed 's/\x1b\[[0-9;]*m//g' "$out/fastchess.txt" | grep -E "Results of|Elo:|Games:|Ptnml|finished" | tail -5

python3 tools/match/clock_summary.py "$out/games.pgn" "$tc"
