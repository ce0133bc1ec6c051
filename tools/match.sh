#!/usr/bin/env bash
# Plays a match of Quib against Debian's fairymax under the real xboard, in
# match mode on a virtual display, and keeps xboard's debug log.
#
#   tools/match.sh [games] [time control]      default: 10 games at 40 moves in 1:00
#
# Needs the Debian packages xboard, xvfb, xauth and fairymax (the script
# installs them with apt-get when it may). Results land in match/: the games
# as PGN, xboard's debug log, and the engine's own log.
set -euo pipefail
cd "$(dirname "$0")/.."
games=${1:-10}
export PATH="$PATH:/usr/games"
tc=${2:-1:00}

if ! command -v xboard >/dev/null || ! command -v xvfb-run >/dev/null || ! command -v fairymax >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends xboard xvfb xauth fairymax >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
./tools/make_book.sh

out=match
rm -rf "$out" && mkdir -p "$out/engine"
cp play/quib.ini "$out/engine/"
sed -n 's/^book //p' play/quib.ini | while read -r book; do cp "play/$book" "$out/engine/"; done
cp build/quib "$out/engine/"

cd "$out"
xvfb-run -a xboard -noGUI -xexit -saveSettingsOnExit false -soundProgram "" \
  -mg "$games" -fcp ./quib -fd "$PWD/engine" -scp fairymax \
  -mps 40 -tc "$tc" -autoCallFlag true -testClaims true -xponder \
  -sgf games.pgn -debug -nameOfDebugFile xboard.debug || true

echo "Games (White - Black: result):"
grep -E '^\[(White|Black|Result) ' games.pgn | sed -E 's/^\[[A-Za-z]+ "(.*)"\]$/\1/' | paste -d'|' - - - |
  awk -F'|' '{ printf "  %s - %s: %s\n", $1, $2, $3 }'
echo "Engine lines xboard read as illegal-move claims (\"Illegal move: computer\" is the expected answer to \"computer\"):"
grep '<first : Illegal move' xboard.debug | grep -v 'Illegal move: computer' || echo "  none"
echo "Forfeits and adjudications:"
grep -E -o '\{[^}]*(forfeit|time|False|Xboard adjudication)[^}]*\}' games.pgn | sort | uniq -c || true
