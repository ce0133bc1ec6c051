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
tc=${2:-1:00}

if ! command -v xboard >/dev/null || ! command -v xvfb-run >/dev/null || [ ! -x /usr/games/fairymax ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends xboard xvfb xauth fairymax >/dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUIB_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target quib >/dev/null

out=match
rm -rf "$out" && mkdir -p "$out/engine"
cp play/quib.ini "$out/engine/"
sed -n 's/^book //p' play/quib.ini | while read -r book; do cp "play/$book" "$out/engine/"; done
cp build/quib "$out/engine/"

cd "$out"
xvfb-run -a xboard -noGUI -xexit -saveSettingsOnExit false -soundProgram "" \
  -mg "$games" -fcp ./quib -fd "$PWD/engine" -scp /usr/games/fairymax \
  -mps 40 -tc "$tc" -autoCallFlag true -testClaims true -xponder \
  -sgf games.pgn -debug -nameOfDebugFile xboard.debug || true

echo "Results (Quib's view is the first engine):"
grep -h '^\[Result\|^\[White \|^\[Black \|^{' games.pgn | paste - - - | sed 's/\[White "\([^"]*\)"\] *\[Black "\([^"]*\)"\] *\[Result "\([^"]*\)"\]/\1 - \2: \3/' || true
grep -c 'Illegal move' xboard.debug | sed 's/^/Illegal-move lines in the debug log: /' || true
