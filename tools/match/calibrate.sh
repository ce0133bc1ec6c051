#!/usr/bin/env bash
# Measures one level of Quib's chosen strength against Stockfish playing at
# the same UCI_Elo: both with UCI_LimitStrength, one thread each, from the
# openings of tools/match/openings.pgn, colours swapped on each opening.
#
#   tools/match/calibrate.sh LEVEL [games] [time control]   default: 100 games at 10+0.1
#
# Quib runs in an empty folder, as an interface that sets no working folder
# starts it: a level plays the same in any folder, and this is the folder
# users meet. FULL=1 lets Quib play at its full strength against Stockfish
# at LEVEL instead (the engine's reach on Stockfish's scale). ENGINE=PATH
# plays that binary (default: this checkout's Release build); STOCKFISH=PATH
# names the opponent (default: the stockfish on the PATH or in /usr/games,
# Debian's 15.1); CONCURRENCY=N plays N games at a time (default 1); SRAND
# draws the openings' order (default 7). Results land in calibrate/LEVEL/
# (or MATCH_DIR): the games with the time left after each move, fastchess's
# output, the clock summary (time losses), and a summary line "level games
# score elo error" that docs/strength.md's table is made from.
set -euo pipefail
cd "$(dirname "$0")/../.."
level=${1:?usage: tools/match/calibrate.sh LEVEL [games] [time control]}
games=${2:-100}
tc=${3:-10+0.1}
. tools/lib.sh
fastchess=$(find_fastchess) || exit 1
stockfish=$(command -v "${STOCKFISH:-stockfish}" || echo /usr/games/stockfish)
openings=$(realpath tools/match/openings.pgn)

if [ -z "${ENGINE:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target quib >/dev/null
  ENGINE=build/quib
fi

out=${MATCH_DIR:-calibrate/$level}
rm -rf "$out" && mkdir -p "$out/engine"
cp "$ENGINE" "$out/engine/quib"  # and nothing else: no quib.ini
engine=$(realpath "$out/engine")
if [ -n "${FULL:-}" ]; then quib_options=() name=Quib; else
  quib_options=(option.UCI_LimitStrength=true option.UCI_Elo="$level") name="Quib-$level"
fi

(cd "$out" && "$fastchess" \
  -engine cmd="$engine/quib" dir="$engine" name="$name" "${quib_options[@]}" \
  -engine cmd="$stockfish" name="Stockfish-$level" \
    option.UCI_LimitStrength=true option.UCI_Elo="$level" option.Threads=1 option.Hash=16 \
  -each proto=uci tc="$tc" -rounds $(((games + 1) / 2)) -repeat -concurrency "${CONCURRENCY:-1}" \
  -openings file="$openings" format=pgn order=random -srand "${SRAND:-7}" \
  -pgnout file=games.pgn timeleft=true -log file=fastchess.log level=warn >fastchess.txt 2>&1) || true
sed 's/\x1b\[[0-9;]*m//g' "$out/fastchess.txt" | grep -E "Results of|Elo:|Games:|Ptnml" | tail -4
python3 tools/match/clock_summary.py "$out/games.pgn" "$tc" | tee "$out/clock.txt"

# Quib's score and Elo difference from the games' results.
python3 - "$out/games.pgn" "$level" <<'PY' | tee "$out/summary.txt"
import math, re, sys
text = open(sys.argv[1]).read()
points = []
for game in text.split("[Event ")[1:]:
    tag = lambda name: (re.search(r'\[' + name + r' "([^"]*)"\]', game) or [None, ""])[1]
    white, result = tag("White"), tag("Result")
    if result not in ("1-0", "0-1", "1/2-1/2"): continue
    white_score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result]
    points.append(white_score if white.startswith("Quib") else 1 - white_score)
n = len(points)
if n == 0: sys.exit("no finished games")
score = sum(points) / n
sd = math.sqrt(sum((p - score) ** 2 for p in points) / n / n)
elo = lambda s: -400 * math.log10(1 / min(max(s, 1e-3), 1 - 1e-3) - 1)
if 0 < score < 1:
    print(f"level {sys.argv[2]} games {n} score {100 * score:.1f}% elo {elo(score):+.0f} "
          f"error +-{(elo(score + 1.96 * sd) - elo(score - 1.96 * sd)) / 2:.0f}")
else:  # no estimate from a clean sweep, only a bound
    print(f"level {sys.argv[2]} games {n} score {100 * score:.1f}% elo {'above +400' if score else 'below -400'}")
PY
