#!/usr/bin/env bash
# Plays a match of Quib against a Debian engine (fairymax unless named) under
# the real xboard, in match mode on a virtual display, and keeps xboard's
# debug log.
#
#   tools/match/match.sh [games] [clock] [opponent]   default: 10 games at 40/1:00 against fairymax
#
# The clock is one of
#   40/1:00    moves per session and the time for them (a bare "1:00" means 40 moves)
#   0:10+0.1   base time and increment in seconds: xboard sends "level 0 0:10 0.1"
#   st=1       seconds per move: xboard sends "st 1"
# CORES=N has xboard send "cores N" (search threads) to the engines.
# BOOK=FILE plays from that book (a Quib or Polyglot book) instead of the
# shipped one, and checks afterwards whether the games changed the file.
# OPENINGS=FILE starts the games from the PGN file's games in turn, each
# played twice with the colours swapped (tools/match/openings.pgn, for example).
# VARIANT=fischerandom plays Chess960: xboard deals a new start position for
# each pair of games (-variant fischerandom; the opponent must play it).
# With QUIB_PROTOCOL=uci, xboard runs Quib as a UCI engine through Debian's
# polyglot adapter (xboard's -fUCI) instead of speaking xboard to it.
#
# Needs the Debian packages xboard, xvfb, xauth, the opponent and, for UCI,
# polyglot (the script installs them with apt-get when it may). Results land
# in match/ (or MATCH_DIR): the games as PGN, xboard's debug log, the
# engine's own log, and a summary of the clock each side used.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
games=${1:-10}
export PATH="$PATH:/usr/games"
clock=${2:-40/1:00}
opponent=${3:-fairymax}
protocol=${QUIB_PROTOCOL:-xboard}

case $clock in
  st=*) clockArgs=(-st "0:${clock#st=}") ;;
  *+*) clockArgs=(-tc "${clock%+*}" -inc "${clock#*+}") ;;
  */*) clockArgs=(-mps "${clock%/*}" -tc "${clock#*/}") ;;
  *) clock=40/$clock && clockArgs=(-mps 40 -tc "${clock#*/}") ;;
esac

packages=(xboard xvfb xauth "$opponent")
[ "$protocol" = uci ] && packages+=(polyglot)
for package in "${packages[@]}"; do
  if ! dpkg -s "$package" >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${packages[@]}" >/dev/null
    break
  fi
done
engineArgs=()
[ "$protocol" = uci ] && engineArgs=(-fUCI)
[ -n "${CORES:-}" ] && engineArgs+=(-smpCores "$CORES")
[ -n "${VARIANT:-}" ] && engineArgs+=(-variant "$VARIANT")
[ -n "${OPENINGS:-}" ] && engineArgs+=(-lgf "$(realpath "$OPENINGS")" -lgi -2)

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quib >/dev/null
./tools/data/make_book.sh

out=${MATCH_DIR:-match}
rm -rf "$out" && mkdir -p "$out/engine"
cp play/quib.ini "$out/engine/"
sed -n 's/^book //p' play/quib.ini | while read -r book; do cp "play/$book" "$out/engine/"; done
cp build/quib "$out/engine/"
if [ -n "${BOOK:-}" ]; then
  book=$(realpath "$BOOK")
  cp "$book" "$out/engine/"
  sed -i "s|^book .*|book $(basename "$book")|" "$out/engine/quib.ini"
fi

cd "$out"
xvfb-run -a xboard -noGUI -xexit -saveSettingsOnExit false -soundProgram "" \
  -mg "$games" -fcp ./quib -fd "$PWD/engine" "${engineArgs[@]}" -scp "$opponent" \
  "${clockArgs[@]}" -autoCallFlag true -testClaims true -xponder \
  -sgf games.pgn -debug -nameOfDebugFile xboard.debug || true

echo "Games (White - Black: result):"
grep -E '^\[(White|Black|Result) ' games.pgn | sed -E 's/^\[[A-Za-z]+ "(.*)"\]$/\1/' | paste -d'|' - - - |
  awk -F'|' '{ printf "  %s - %s: %s\n", $1, $2, $3 }'
echo "Engine lines xboard read as illegal-move claims (\"Illegal move: computer\" is the expected answer to \"computer\"):"
grep '<first : Illegal move' xboard.debug | grep -v 'Illegal move: computer' || echo "  none"
echo "Forfeits and adjudications:"
grep -E -o '\{[^}]*(forfeit|time|False|Xboard adjudication)[^}]*\}' games.pgn | sort | uniq -c || true
python3 "$root/tools/match/clock_summary.py" games.pgn "$clock"
# From xboard's millisecond stamps: the command that sets Quib thinking on
# its move, then the move.
awk '$2 == ">first" && ($4 == "usermove" || $4 == "go") { start = $1 }
  $2 == "<first" && $4 == "move" && start != "" { if ($1 - start > most) most = $1 - start; start = "" }
  END { printf "Quib'"'"'s longest time for a move by xboard'"'"'s stamps: %d ms\n", most }' xboard.debug
awk '$2 == ">first" && $4 == "time" { if (least == "" || $5 < least) least = $5 }
  END { if (least != "") printf "Least time on Quib'"'"'s clock when xboard sent it: %.2f s\n", least / 100 }' xboard.debug
if [ -n "${BOOK:-}" ]; then
  if cmp -s "$book" "engine/$(basename "$book")"; then
    echo "The book file is byte for byte as before."
  else
    echo "The games CHANGED the book file."
  fi
fi
