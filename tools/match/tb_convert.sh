#!/usr/bin/env bash
# Checks that Quib with the Syzygy tables converts won endgames: from won
# KRvK, KQvK and KPvK positions (White wins; either side to move), Quib
# plays White with SyzygyPath set against Stockfish (Debian's `stockfish`)
# without tables, two games per position, and every game must end 1-0.
#
#   tools/match/tb_convert.sh [time control]   default: 5+0.1
#
# TABLES=DIR names the tables (default tests/data/syzygy, the 3- and
# 4-man tables). Results land in tb-convert/ (or MATCH_DIR): the positions,
# the games as PGN, fastchess's output and a summary, one line a game.
# Exits non-zero when a game was not won.
set -euo pipefail
cd "$(dirname "$0")/../.."
tc=${1:-5+0.1}
. tools/lib.sh
fastchess=$(find_fastchess) || exit 1
tables=$(realpath "${TABLES:-tests/data/syzygy}")
stockfish=${STOCKFISH:-$(command -v stockfish || echo /usr/games/stockfish)}
[ -x "$stockfish" ] || { echo "stockfish not found: apt-get install stockfish" >&2; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target quib >/dev/null

out=${MATCH_DIR:-tb-convert}
rm -rf "$out" && mkdir -p "$out/engine"
cp build/quib "$out/engine/"
printf 'hash 16\n' >"$out/engine/quib.ini"
cat >"$out/positions.epd" <<'EOF'
8/8/8/4k3/8/8/8/R3K3 w - - id "KRvK 1";
8/8/3k4/8/8/8/8/1R2K3 b - - id "KRvK 2";
k7/8/8/8/8/8/8/4K2R w - - id "KRvK 3";
8/8/8/8/3k4/8/8/R6K w - - id "KRvK 4";
8/8/8/4k3/8/8/8/KQ6 w - - id "KQvK 1";
8/8/8/4k3/8/8/8/KQ6 b - - id "KQvK 2";
7k/8/8/8/8/8/8/1Q5K w - - id "KQvK 3";
8/8/8/8/8/2k5/8/K6Q b - - id "KQvK 4";
4k3/8/4K3/4P3/8/8/8/8 w - - id "KPvK 1";
4k3/8/4K3/4P3/8/8/8/8 b - - id "KPvK 2";
8/8/8/8/2k5/8/6P1/5K2 w - - id "KPvK 3";
8/3k4/8/8/8/3K4/3P4/8 w - - id "KPvK 4";
EOF
positions=$(wc -l <"$out/positions.epd")

echo "Conversions: $((2 * positions)) games at $tc, Quib (tables: $tables) as White against Stockfish"
# Each round plays its opening twice; -noswap keeps Quib on White, the
# winning side, in both.
(cd "$out" && "$fastchess" -engine cmd="$PWD/engine/quib" dir="$PWD/engine" name=Quib \
  "option.SyzygyPath=$tables" \
  -engine cmd="$stockfish" name=Stockfish \
  -each proto=uci tc="$tc" -rounds "$positions" -noswap -concurrency 1 \
  -openings file=positions.epd format=epd order=sequential \
  -pgnout file=games.pgn -log file=fastchess.log level=warn >fastchess.txt 2>&1) || true

# One line a game: its starting position, result and length.
python3 - "$out/games.pgn" <<'PY' | tee "$out/summary.txt"
import re, sys
text = open(sys.argv[1]).read()
games = [g for g in re.split(r'\n(?=\[Event )', text) if g.strip()]
won = 0
for g in games:
    fen = re.search(r'\[FEN "([^"]+)"\]', g)
    result = re.search(r'\[Result "([^"]+)"\]', g).group(1)
    plies = len(re.findall(r'\[PlyCount "(\d+)"\]', g)) and int(re.search(r'\[PlyCount "(\d+)"\]', g).group(1))
    ending = re.search(r'\[Termination "([^"]+)"\]', g)
    won += result == "1-0"
    print(f'{result:8} {plies:4} plies  {fen.group(1) if fen else "?":40} {ending.group(1) if ending else ""}')
print(f'Quib won {won} of {len(games)} games')
sys.exit(0 if games and won == len(games) else 1)
PY
