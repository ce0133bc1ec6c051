#!/usr/bin/env bash
# The stress run: the engine as a hostile user, a hostile interface and a
# busy tournament would treat it, with a summary of what went wrong.
#
#   tools/checks/stress.sh              about 20-30 minutes on a busy machine
#   QUICK=1 tools/checks/stress.sh      a few minutes, a handful of each
#   PARTS="abuse board" tools/checks/stress.sh
#
# Parts (PARTS, default all four, in this order):
#   games  fastchess games at 1+0.01, 0.5+0.05 and with four threads, Quib
#          against itself and against Debian's Stockfish, standard openings,
#          Chess960 and double Chess960, and a few games of the sanitizer
#          build: time losses, illegal moves, crashes, disconnects, stalls.
#   abuse  hostile UCI and xboard sessions on the sanitizer build, then random
#          sessions of both protocols (tools/checks/sessions.py): crashes,
#          sanitizer reports, hangs, unanswered isready and ping; then each
#          fuzz harness for a while (tools/checks/fuzz.sh).
#   book   kill -9 while the book learns, and three engines learning in one
#          book at once; the book must load and pass its checks afterwards.
#   board  the board server (board/server.js) under traversal, oversized
#          frames, garbage and bad upgrade requests; it must still serve the
#          page and play a move; a server that stops is counted and restarted.
#
# ENGINE (default build/quib) and SAN_ENGINE (build-sanitize/quib) name the
# builds; without them both presets are built (at most JOBS=4 jobs).
# CONCURRENCY (default 3, at most 3) games at once; SEED for the random parts.
# Results land in stress/ (or STRESS_DIR); the counts in stress/summary.txt.
# The exit code is 0 when every count of a fault is 0, else 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. tools/lib.sh
quick=${QUICK:-0}
parts=${PARTS:-games abuse book board}
concurrency=${CONCURRENCY:-3}
[ "$concurrency" -gt 3 ] && concurrency=3
seed=${SEED:-$(date +%s)}
jobs=${JOBS:-4}
out=$(realpath -m "${STRESS_DIR:-stress}")
rm -rf "$out" && mkdir -p "$out"
summary=$out/summary.txt
started=$(date +%s)
faulty=()  # the parts that found a fault

# The number for the full run, or for QUICK=1.
pick() { if [ "$quick" = 1 ]; then echo "$2"; else echo "$1"; fi; }
say() { echo "$*" | tee -a "$summary"; }

if [ -z "${ENGINE:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target quib >/dev/null
fi
if [ -z "${SAN_ENGINE:-}" ]; then
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize -j "$jobs" --target quib >/dev/null
fi
engine=$(realpath "${ENGINE:-build/quib}")
san_engine=$(realpath "${SAN_ENGINE:-build-sanitize/quib}")
# Sanitizer reports go to files, one per process, besides the error output.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
say "Stress run of $(git -C "$root" rev-parse --short HEAD) ($(git -C "$root" log -1 --format=%s | cut -c1-60)), seed $seed, QUICK=$quick"
say "  engine $engine, sanitizer build $san_engine"

# ---------------------------------------------------------------- games
# One set of games: NAME GAMES TC VARIANT(standard|frc|dfrc) OPPONENT(self|stockfish|release)
# THREADS CONCURRENCY [sanitizer]. Each engine runs in an empty folder of its
# own, so Quib starts from its UCI defaults (the strongest settings).
play_set() {
  local name=$1 games=$2 tc=$3 variant=$4 opponent=$5 threads=$6 conc=$7 build=${8:-release}
  local dir=$out/games/$name
  mkdir -p "$dir/a" "$dir/b"
  local first=$engine
  [ "$build" = sanitizer ] && first=$san_engine && mkdir -p "$dir/asan"
  local args=(-engine cmd="$first" dir="$dir/a" name="quib-$build" option.Threads="$threads" option.Hash=32)
  case $opponent in
    self) args+=(-engine cmd="$engine" dir="$dir/b" name=quib-2 option.Threads="$threads" option.Hash=32) ;;
    release) args+=(-engine cmd="$engine" dir="$dir/b" name=quib-release option.Threads="$threads" option.Hash=32) ;;
    stockfish) args+=(-engine cmd=/usr/games/stockfish dir="$dir/b" name=stockfish option.Threads="$threads" option.Hash=16) ;;
  esac
  args+=(-each proto=uci tc="$tc" -rounds $(((games + 1) / 2)) -repeat -concurrency "$conc" -recover
    -srand "$seed" -pgnout file="$dir/games.pgn" -log file="$dir/fastchess.log" level=warn)
  case $variant in
    standard) args+=(-openings file="$root/tools/match/openings.pgn" format=pgn order=random) ;;
    frc) args+=(-variant fischerandom -openings file="$root/tools/match/openings960.epd" format=epd order=random) ;;
    dfrc) args+=(-variant fischerandom -openings file="$out/games/dfrc.epd" format=epd order=random) ;;
  esac
  (cd "$dir" && ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$dir/asan/report" UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$dir/asan/report" \
    timeout $((games * 60 + 120)) "$fastchess" "${args[@]}" >"$dir/fastchess.txt" 2>&1) || echo "  $name: fastchess exit $?" >>"$dir/fastchess.txt"
  rmdir "$dir/asan" 2>/dev/null || true
}

run_games() {
  fastchess=$(find_fastchess) || exit 1
  if [ ! -x /usr/games/stockfish ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null
  fi
  mkdir -p "$out/games"
  python3 tools/checks/stress_games.py dfrc tools/match/openings960.epd "$out/games/dfrc.epd" 400 "$seed"
  local c=$concurrency
  play_set self-1+0.01 "$(pick 80 6)" 1+0.01 standard self 1 "$c"
  play_set stockfish-1+0.01 "$(pick 80 6)" 1+0.01 standard stockfish 1 "$c"
  play_set self-0.5+0.05 "$(pick 60 4)" 0.5+0.05 standard self 1 "$c"
  play_set stockfish-0.5+0.05 "$(pick 40 2)" 0.5+0.05 standard stockfish 1 "$c"
  play_set threads4-self-1+0.01 "$(pick 50 2)" 1+0.01 standard self 4 1
  play_set threads4-stockfish-0.5+0.05 "$(pick 20 2)" 0.5+0.05 standard stockfish 4 1
  play_set 960-self-1+0.01 "$(pick 30 4)" 1+0.01 frc self 1 "$c"
  play_set 960-stockfish-0.5+0.05 "$(pick 20 2)" 0.5+0.05 frc stockfish 1 "$c"
  play_set dfrc-self-1+0.01 "$(pick 30 4)" 1+0.01 dfrc self 1 "$c"
  play_set dfrc-stockfish-1+0.01 "$(pick 20 2)" 1+0.01 dfrc stockfish 1 "$c"
  play_set sanitizer-2+0.05 "$(pick 10 2)" 2+0.05 standard release 1 "$c" sanitizer
  say "Games (fastchess; time/illegal/crash/disconnect/stall counted from the PGN terminations and fastchess's output):"
  python3 tools/checks/stress_games.py count "$out"/games/*/ | sed 's/^/  /' | tee -a "$summary"
  grep -q "games total:.* time=0 illegal=0 crash=0 disconnect=0 stall=0 sanitizer=0" "$summary" || faulty+=(games)
}

# ---------------------------------------------------------------- abuse
run_abuse() {
  mkdir -p "$out/abuse"
  python3 tools/checks/sessions.py --engine "$san_engine" --release "$engine" --cases --protocol both \
    --count "$(pick 120 10)" --seed "$seed" --jobs "$concurrency" --timeout 60 --failed-dir "$out/abuse" \
    --summary "$out/abuse/counts.txt" >"$out/abuse/sessions.txt" 2>&1 || true
  say "Abuse (hostile UCI and xboard cases, then random sessions; failed ones in $out/abuse/):"
  grep -v "^[0-9]* of " "$out/abuse/sessions.txt" | sed 's/ (see .*)$//; s/^/    /' | tee -a "$summary"
  say "  $(tail -1 "$out/abuse/sessions.txt")"
  # The fuzz harnesses, each for a while (a fault leaves its input in build-fuzz/artifacts/).
  local harness faults=0 seconds
  seconds=$(pick 30 3)
  for harness in fen moves protocol uci book pbk epd; do
    if ! JOBS=$jobs tools/checks/fuzz.sh "$seconds" "$harness" >>"$out/abuse/fuzz.txt" 2>&1; then
      faults=$((faults + 1))
    fi
  done
  grep -E "^fuzz_" "$out/abuse/fuzz.txt" | sed 's/^/    /' | tee -a "$summary"
  say "  fuzz harnesses with a fault: $faults of 7 ($seconds s each; build-fuzz/artifacts/)"
  if [ "$faults" -gt 0 ] || awk '$1 != "sessions" && $2 > 0 { found = 1 } END { exit !found }' "$out/abuse/counts.txt"; then
    faulty+=(abuse)
  fi
}

# ---------------------------------------------------------------- book
run_book() {
  python3 tools/checks/stress_book.py --engine "$engine" --pbk play/book.pbk --out "$out/book" \
    --kills "$(pick 40 8)" --shared-games "$(pick 2000 300)" --seed "$seed" >"$out/book.txt" 2>&1 || faulty+=(book)
  say "Book (kill -9 during learning, three engines learning in one book; broken books kept in $out/book/):"
  sed 's/^/    /' "$out/book.txt" | tee -a "$summary"
}

# ---------------------------------------------------------------- board
run_board() {
  if [ ! -d board/node_modules/ws ]; then
    (cd board && npm ci --omit=dev --no-audit --no-fund >/dev/null)
  fi
  python3 tools/checks/stress_board.py --engine "$engine" --out "$out/board" --seed "$seed" >"$out/board.txt" 2>&1 ||
    faulty+=(board)
  say "Board server (hostile requests and messages; its error output in $out/board/server.log):"
  sed 's/^/    /' "$out/board.txt" | tee -a "$summary"
}

for part in $parts; do
  part_start=$(date +%s)
  case $part in
    games) run_games ;;
    abuse) run_abuse ;;
    book) run_book ;;
    board) run_board ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
  esac
  say "  ($part: $(($(date +%s) - part_start)) s)"
done
say "Whole run: $(($(date +%s) - started)) s; summary in $summary"
if [ ${#faulty[@]} -gt 0 ]; then
  say "Faults found in: ${faulty[*]}"
  exit 1
fi
say "No fault found."
