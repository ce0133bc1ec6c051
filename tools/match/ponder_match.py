#!/usr/bin/env python3
"""Games between two UCI engines with pondering on both sides, on a real clock.

    tools/match/ponder_match.py --engine DIR/quib [--engine2 DIR/quib] \\
        --games 200 --tc 2+0.05 [--concurrency 2] [--option Hash=16] [--out DIR]

fastchess does not ponder; this harness does what a pondering interface does.
After each move it sends the mover "go ponder" on the reply the mover
predicted, with both clocks as they stand. When the opponent plays that
move the mover gets "ponderhit" and its clock runs from then; on any other
move it gets "stop" (the time until its answer counts against its clock,
as with any interface) and a fresh "position" and "go". The time a move
takes is measured here, from the line that starts the engine's clock to the
moment its "bestmove" is read; the engine's own reports are not trusted.

The rules are kept here too: a third engine process (the first engine's
program) lists the legal moves of each position ("go perft 1"), an illegal
or missing move loses, and a game ends on mate, stalemate, threefold
repetition, the fifty-move rule, a lack of mating material, the move cap,
or adjudication: both sides agreeing for several moves on a score beyond
--adjudicate centipawns (or a mate). A flag that falls loses the game.

The openings are the FENs of an EPD file, each played with both colours.
Results land in --out: moves.jsonl (every move with its time, the clock
before it, how the clock was started and the depth reached), games.txt
(one game a line), and summary.txt, printed at the end too: results, time
losses, the worst overruns with where they happened, the least time left,
and the load average at the start and the end.
"""
import argparse
import json
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

STARTPOS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
ANSWER_TIMEOUT = 30.0  # seconds an engine may take to answer "uci" or "isready"
STOP_GRACE = 10.0  # seconds past its clock before a silent engine counts as hung


class Engine:
    """One engine process; a reader thread stamps each line as it arrives."""

    def __init__(self, command, folder, options, name):
        self.name = name
        self.proc = subprocess.Popen(
            [command], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.send("uci")
        self.wait_for("uciok", ANSWER_TIMEOUT)
        for key, value in [("Ponder", "true")] + list(options):
            self.send(f"setoption name {key} value {value}")
        self.ready()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return time.monotonic()

    def wait_for(self, prefix, timeout, seen=None):
        """The first line starting with prefix and its arrival time; the
        lines before it go to seen. None on end of output or timeout."""
        end = time.monotonic() + timeout
        while True:
            try:
                stamp, line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                return None
            if line.startswith(prefix):
                return stamp, line
            if seen is not None:
                seen.append(line)

    def ready(self):
        self.send("isready")
        if self.wait_for("readyok", ANSWER_TIMEOUT) is None:
            raise RuntimeError(f"{self.name} does not answer isready")

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


# The board, kept only as far as the rules need it: the pieces, the side to
# move, the castling rights, the en-passant square and the move counter.
def parse_fen(fen):
    fields = fen.split()
    board = {}
    for row, text in enumerate(fields[0].split("/")):
        col = 0
        for ch in text:
            if ch.isdigit():
                col += int(ch)
            else:
                board[(col, 7 - row)] = ch
                col += 1
    halfmoves = int(fields[4]) if len(fields) > 4 and fields[4].isdigit() else 0
    ep = fields[3] if len(fields) > 3 else "-"
    castling = fields[2] if len(fields) > 2 else "-"
    return {"board": board, "white": fields[1] == "w", "castling": castling, "ep": ep, "halfmoves": halfmoves}


def square(text):
    return ord(text[0]) - ord("a"), int(text[1]) - 1


def play(state, move):
    board = dict(state["board"])
    src, dst = square(move[:2]), square(move[2:4])
    piece = board.pop(src)
    captured = board.get(dst)
    halfmoves = 0 if piece in "Pp" or captured else state["halfmoves"] + 1
    ep = "-"
    if piece in "Kk" and abs(dst[0] - src[0]) == 2:
        rook_from, rook_to = ((7, 5) if dst[0] == 6 else (0, 3))
        board[(rook_to, src[1])] = board.pop((rook_from, src[1]))
    if piece in "Pp":
        if src[0] != dst[0] and captured is None:
            board.pop((dst[0], src[1]), None)  # en passant
        if abs(dst[1] - src[1]) == 2:
            ep = move[0] + str((src[1] + dst[1]) // 2 + 1)
        if len(move) > 4:
            piece = move[4].upper() if piece == "P" else move[4].lower()
    board[dst] = piece
    castling = state["castling"]
    for sq, rights in (((4, 0), "KQ"), ((7, 0), "K"), ((0, 0), "Q"), ((4, 7), "kq"), ((7, 7), "k"), ((0, 7), "q")):
        if sq in (src, dst):
            castling = "".join(c for c in castling if c not in rights)
    return {"board": board, "white": not state["white"], "castling": castling or "-", "ep": ep,
            "halfmoves": halfmoves}


def position_key(state):
    return (tuple(sorted(state["board"].items())), state["white"], state["castling"], state["ep"])


def in_check(state):
    board, white = state["board"], state["white"]
    king = next(sq for sq, p in board.items() if p == ("K" if white else "k"))
    enemy = (lambda p: p.islower()) if white else (lambda p: p.isupper())

    def at(c, r):
        p = board.get((c, r))
        return p.upper() if p and enemy(p) else None

    kc, kr = king
    forward = 1 if white else -1
    if any(at(kc + dc, kr + forward) == "P" for dc in (-1, 1)):
        return True
    jumps = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
    if any(at(kc + dc, kr + dr) == "N" for dc, dr in jumps):
        return True
    if any(at(kc + dc, kr + dr) == "K" for dc in (-1, 0, 1) for dr in (-1, 0, 1) if dc or dr):
        return True
    for dirs, sliders in ((((1, 0), (-1, 0), (0, 1), (0, -1)), "RQ"), (((1, 1), (1, -1), (-1, 1), (-1, -1)), "BQ")):
        for dc, dr in dirs:
            c, r = kc + dc, kr + dr
            while 0 <= c < 8 and 0 <= r < 8:
                if (c, r) in board:
                    if at(c, r) in tuple(sliders):
                        return True
                    break
                c, r = c + dc, r + dr
    return False


def no_mating_material(state):
    men = [p.upper() for p in state["board"].values() if p not in "Kk"]
    return not men or (len(men) == 1 and men[0] in "NB")


def legal_moves(referee, fen, moves):
    referee.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
    referee.send("go perft 1")
    seen = []
    if referee.wait_for("Nodes searched", ANSWER_TIMEOUT, seen) is None:
        raise RuntimeError("the referee does not list moves")
    return {line.split(":")[0] for line in seen if ":" in line}


def score_of(info_lines):
    """The last reported score as centipawns (mates as +-100000) and depth."""
    score, depth = None, 0
    for line in info_lines:
        words = line.split()
        if "score" in words and "multipv" in words and words[words.index("multipv") + 1] != "1":
            continue
        if "depth" in words and "currmove" not in words:
            try:
                depth = int(words[words.index("depth") + 1])
            except (ValueError, IndexError):
                pass
        if "score" in words:
            i = words.index("score")
            try:
                kind, value = words[i + 1], int(words[i + 2])
            except (ValueError, IndexError):
                continue
            score = value if kind == "cp" else (100000 if value > 0 else -100000)
    return score, depth


def parse_tc(text):
    base, _, inc = text.partition("+")
    return float(base) * 1000.0, float(inc or 0) * 1000.0


def load_average():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


class Game:
    def __init__(self, args, number, fen, white_engine_index, log):
        self.args, self.number, self.fen, self.log = args, number, fen, log
        self.white_index = white_engine_index
        self.base, self.inc = parse_tc(args.tc)

    def run(self):
        args = self.args
        commands = [args.engine, args.engine2 or args.engine]
        names = ["A", "B"]
        order = [self.white_index, 1 - self.white_index]
        engines = [Engine(commands[i], os.path.dirname(os.path.abspath(commands[i])), args.option, names[i])
                   for i in order]
        referee = Engine(args.engine, os.path.dirname(os.path.abspath(args.engine)), [], "referee")
        try:
            return self.play(engines, referee, [names[i] for i in order])
        finally:
            for e in engines + [referee]:
                e.close()

    def clocks(self, clock):
        return (f"wtime {max(1, round(clock[0]))} btime {max(1, round(clock[1]))} "
                f"winc {round(self.inc)} binc {round(self.inc)}")

    # engines[0] plays White, engines[1] Black; side is the index of the one to move.
    def play(self, engines, referee, names):
        for e in engines:
            e.send("ucinewgame")
            e.ready()
        state = parse_fen(self.fen)
        seen_keys = {position_key(state): 1}
        moves, clock = [], [self.base, self.base]
        pondering = [None, None]  # the move each engine ponders on
        agreed = [(0, None), (0, None)]  # each side's run of decisive scores, and the winner they name
        result, reason = None, None
        legal = legal_moves(referee, self.fen, moves)
        side = 0 if state["white"] else 1
        while result is None:
            engine = engines[side]
            position = f"position fen {self.fen}" + (" moves " + " ".join(moves) if moves else "")
            start_kind = "go"
            if pondering[side] is not None and moves and pondering[side] == moves[-1]:
                started = engine.send("ponderhit")
                start_kind = "ponderhit"
            else:
                started = time.monotonic()
                if pondering[side] is not None:
                    engine.send("stop")
                    if engine.wait_for("bestmove", clock[side] / 1000.0 + STOP_GRACE) is None:
                        result, reason = (1 - side), "hung after stop"
                        break
                    start_kind = "miss"
                engine.send(position)
                engine.send("go " + self.clocks(clock))
            pondering[side] = None
            info = []
            answer = engine.wait_for("bestmove", clock[side] / 1000.0 + STOP_GRACE, info)
            if answer is None:
                result, reason = (1 - side), "no answer"
                break
            stamp, line = answer
            elapsed = (stamp - started) * 1000.0
            before = clock[side]
            clock[side] -= elapsed
            words = line.split()
            best = words[1] if len(words) > 1 else "0000"
            predicted = words[3] if len(words) > 3 and words[2] == "ponder" else None
            score, depth = score_of(info)
            self.log({"game": self.number, "ply": len(moves), "side": "wb"[side],
                      "engine": names[side], "start": start_kind, "elapsed_ms": round(elapsed, 1),
                      "clock_before_ms": round(before, 1), "left_ms": round(clock[side], 1), "depth": depth,
                      "score": score, "move": best})
            if clock[side] < 0:
                result, reason = (1 - side), "time loss"
                break
            clock[side] += self.inc
            if best not in legal:
                result, reason = (1 - side), f"illegal move {best}"
                break
            moves.append(best)
            state = play(state, best)
            key = position_key(state)
            seen_keys[key] = seen_keys.get(key, 0) + 1
            legal = legal_moves(referee, self.fen, moves)
            # The mover ponders on its predicted reply while the opponent thinks.
            if predicted and predicted in legal:
                engine.send(f"position fen {self.fen} moves {' '.join(moves + [predicted])}")
                engine.send("go ponder " + self.clocks(clock))
                pondering[side] = predicted
            if not legal:
                result, reason = (side, "mate") if in_check(state) else (None, "stalemate")
            elif seen_keys[key] >= 3:
                result, reason = None, "repetition"
            elif state["halfmoves"] >= 100:
                result, reason = None, "fifty moves"
            elif no_mating_material(state):
                result, reason = None, "no mating material"
            elif len(moves) >= self.args.max_plies:
                result, reason = None, "move cap"
            else:
                winner = None
                if score is not None and abs(score) >= self.args.adjudicate:
                    winner = side if score > 0 else 1 - side
                run, named = agreed[side]
                agreed[side] = (run + 1 if winner is not None and winner == named else 1, winner)
                if winner is not None and agreed[1 - side][1] == winner and \
                        min(agreed[0][0], agreed[1][0]) >= self.args.adjudicate_moves:
                    result, reason = winner, "adjudicated"
            if reason and result is None:
                break
            side = 1 - side
        for i, e in enumerate(engines):
            if pondering[i] is not None:
                e.send("stop")
                e.wait_for("bestmove", STOP_GRACE)
        outcome = "1/2-1/2" if result is None else ("1-0" if result == 0 else "0-1")
        return {"game": self.number, "white": names[0], "result": outcome,
                "reason": reason, "plies": len(moves), "fen": self.fen}


def read_openings(path):
    fens = []
    with open(path, encoding="utf-8") as epd:
        for line in epd:
            fields = line.split()
            if len(fields) >= 4:
                fens.append(" ".join(fields[:4]) + " 0 1")
    return fens or [STARTPOS]


def summarize(moves, games, args, load_start, load_end):
    out = []
    results = {}
    for g in games:
        results[g["reason"]] = results.get(g["reason"], 0) + 1
    losses = [g for g in games if g["reason"] == "time loss"]
    out.append(f"{len(games)} games at {args.tc} with pondering on both sides, {args.concurrency} at once")
    out.append("endings: " + ", ".join(f"{k} {v}" for k, v in sorted(results.items())))
    points = {"A": 0.0, "B": 0.0}
    for g in games:
        black = "B" if g["white"] == "A" else "A"
        if g["result"] == "1-0":
            points[g["white"]] += 1
        elif g["result"] == "0-1":
            points[black] += 1
        else:
            points["A"] += 0.5
            points["B"] += 0.5
    out.append(f"score: A {points['A']} B {points['B']}")
    out.append(f"time losses: {len(losses)}")
    by_kind = {}
    for m in moves:
        by_kind.setdefault(m["start"], []).append(m)
    for kind, ms in sorted(by_kind.items()):
        over = [m["elapsed_ms"] - m["clock_before_ms"] for m in ms]
        out.append(f"  {kind:9} {len(ms):6} moves, median {statistics.median(m['elapsed_ms'] for m in ms):7.1f} ms, "
                   f"longest {max(m['elapsed_ms'] for m in ms):7.1f} ms, "
                   f"least margin {-max(over):7.1f} ms")
    worst = sorted(moves, key=lambda m: m["elapsed_ms"] - m["clock_before_ms"], reverse=True)[:5]
    out.append("closest calls (time taken - clock before it):")
    for m in worst:
        out.append(f"  game {m['game']} ply {m['ply']} {m['start']}: {m['elapsed_ms']:.1f} ms with "
                   f"{m['clock_before_ms']:.1f} ms left ({m['elapsed_ms'] - m['clock_before_ms']:+.1f}), "
                   f"depth {m['depth']}")
    low = min(moves, key=lambda m: m["left_ms"]) if moves else None
    if low:
        out.append(f"least time left after a move: {low['left_ms']:.1f} ms (game {low['game']} ply {low['ply']})")
    out.append(f"load average at the start: {load_start}; at the end: {load_end}")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True, help="the first engine; also the referee")
    parser.add_argument("--engine2", help="the second engine (default: the first)")
    parser.add_argument("--games", type=int, default=200)
    parser.add_argument("--tc", default="2+0.05", help="seconds+increment")
    parser.add_argument("--concurrency", type=int, default=2)
    parser.add_argument("--option", action="append", default=[], help="NAME=VALUE for both engines")
    parser.add_argument("--openings", default=os.path.join(os.path.dirname(__file__), "../../tests/data/sbd.epd"))
    parser.add_argument("--max-plies", type=int, default=400)
    parser.add_argument("--adjudicate", type=int, default=1000, help="centipawns both sides agree on")
    parser.add_argument("--adjudicate-moves", type=int, default=5)
    parser.add_argument("--out", default="ponder-match")
    args = parser.parse_args()
    if any("=" not in o for o in args.option):
        parser.error("--option takes NAME=VALUE")
    args.option = [tuple(o.split("=", 1)) for o in args.option]
    os.makedirs(args.out, exist_ok=True)
    fens = read_openings(args.openings)
    lock = threading.Lock()
    moves, games = [], []
    move_log = open(os.path.join(args.out, "moves.jsonl"), "w", encoding="utf-8")
    game_log = open(os.path.join(args.out, "games.txt"), "w", encoding="utf-8")

    def log(record):
        with lock:
            moves.append(record)
            move_log.write(json.dumps(record) + "\n")
            move_log.flush()

    jobs = queue.Queue()
    for n in range(args.games):
        jobs.put(Game(args, n + 1, fens[(n // 2) % len(fens)], n % 2, log))

    def worker():
        while True:
            try:
                game = jobs.get_nowait()
            except queue.Empty:
                return
            try:
                record = game.run()
            except Exception as error:  # a harness fault ends that game, not the match
                record = {"game": game.number, "white": "?", "result": "*", "reason": f"harness: {error}",
                          "plies": 0, "fen": game.fen}
            with lock:
                games.append(record)
                game_log.write(json.dumps(record) + "\n")
                game_log.flush()
                print(f"game {record['game']}: {record['result']} ({record['reason']}, {record['plies']} plies)",
                      flush=True)

    load_start = load_average()
    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    text = summarize(moves, sorted(games, key=lambda g: g["game"]), args, load_start, load_average())
    with open(os.path.join(args.out, "summary.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(text)
    return 1 if any(g["reason"] == "time loss" for g in games) else 0


if __name__ == "__main__":
    sys.exit(main())
