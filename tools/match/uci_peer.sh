#!/usr/bin/env bash
# A match of Quib against another UCI engine with the tournament manager
# fastchess, each opening of tools/match/openings.pgn (in random order) played
# twice with the colours swapped.
#
#   tools/match/uci_peer.sh PEER [games] [time control]   default: 100 games at 10+0.1
#
# PEER is the other engine's command (toga2, stockfish, ...), PEER_OPTIONS
# its UCI options in fastchess's form (for example
# PEER_OPTIONS="option.OwnBook=false option.Hash=64"). Quib is this
# checkout's Release build with the shipped play/quib.ini but no book, or
# the build ENGINE names (a binary; its folder's quib.ini when it has one).
# SRAND (default 7) draws the openings' order; CONCURRENCY (default 2) games
# run at once, each engine on one thread. Results land in peer-match/ (or
# MATCH_DIR): the games as PGN with the time each move took and the time
# left, fastchess's output, and the clock summary.
set -euo pipefail
cd "$(dirname "$0")/../.."
peer=${1:?"name the other engine's command"}
games=${2:-100}
tc=${3:-10+0.1}
. tools/lib.sh
fastchess=$(find_fastchess) || exit 1
openings=$PWD/tools/match/openings.pgn
export PATH="$PATH:/usr/games"  # where Debian puts its engines
peer_cmd=$(command -v "$peer" || true)
[ -n "$peer_cmd" ] || { echo "no engine $peer on the path" >&2; exit 2; }

out=${MATCH_DIR:-peer-match}
rm -rf "$out" && mkdir -p "$out/engine"
if [ -n "${ENGINE:-}" ]; then
  cp "$ENGINE" "$out/engine/quib"
  ini=$(dirname "$ENGINE")/quib.ini
  [ -f "$ini" ] || ini=play/quib.ini
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
  cp build/quib "$out/engine/quib"
  ini=play/quib.ini
fi
grep -v '^book ' "$ini" >"$out/engine/quib.ini"
engine=$(realpath "$out/engine")

echo "Match: Quib against $peer, $games games at $tc"
(cd "$out" && "$fastchess" -engine cmd="$engine/quib" dir="$engine" name=quib \
  -engine cmd="$peer_cmd" name="$peer" ${PEER_OPTIONS:-} \
  -each proto=uci tc="$tc" -rounds $(((games + 1) / 2)) -repeat -concurrency "${CONCURRENCY:-2}" \
  -openings file="$openings" format=pgn order=random -srand "${SRAND:-7}" \
  -pgnout file=games.pgn timeleft=true -log file=fastchess.log level=warn >fastchess.txt 2>&1) || true
sed 's/\x1b\[[0-9;]*m//g' "$out/fastchess.txt" | grep -E "Elo:|Games:|Ptnml" | tail -3
python3 tools/match/clock_summary.py "$out/games.pgn" "$tc"
