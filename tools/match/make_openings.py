#!/usr/bin/env python3
"""Writes a set of balanced opening positions, taken from the book's lines, as PGN.

    tools/match/make_openings.py [--book play/book.pbk] [--engine build/quib]
                           [--depth 7] [--max-cp 60] [--out tools/match/openings.pgn]

The candidates are the distinct 8-ply beginnings of the book's lines, in book
order. The engine, run once over UCI without its book, searches each to the
given depth; a position is kept when its score is within --max-cp centipawns
(a mate score is never kept). While fewer than 250 (TARGET) are kept, the 10- and
then 12-ply beginnings follow, less those that extend a position already kept,
so that no opening holds another. Each position is a game with the result "*",
which fastchess reads with
    -openings file=tools/match/openings.pgn format=pgn
The moves are written in SAN: fastchess skips coordinate moves in a PGN
opening without a word and starts from the initial position.
"""
import argparse
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
PLIES = (8, 10, 12)
TARGET = 250
RAYS = {"N": [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)],
        "B": [(1, 1), (1, -1), (-1, 1), (-1, -1)], "R": [(1, 0), (-1, 0), (0, 1), (0, -1)]}
RAYS["Q"] = RAYS["K"] = RAYS["B"] + RAYS["R"]

loader = importlib.util.spec_from_file_location("pbk_to_pgn", os.path.join(TOOLS, "pbk_to_pgn.py"))
pbk_to_pgn = importlib.util.module_from_spec(loader)
loader.loader.exec_module(pbk_to_pgn)


def attackers(board, target, piece):
    """The squares from which `piece` ("N", "p", ...) on `board` attacks `target`."""
    kind, (tf, tr) = piece.upper(), target
    if kind == "P":
        rank = tr - 1 if piece == "P" else tr + 1
        return [(f, rank) for f in (tf - 1, tf + 1) if board.get((f, rank)) == piece]
    found = []
    for df, dr in RAYS[kind]:
        f, r = tf + df, tr + dr
        while 0 <= f < 8 and 0 <= r < 8:
            if board.get((f, r)) == piece:
                found.append((f, r))
            if (f, r) in board or kind in "NK":
                break
            f, r = f + df, r + dr
    return found


def in_check(board, white):
    king = next(sq for sq, p in board.items() if p == ("K" if white else "k"))
    enemy = "pnbrqk" if white else "PNBRQK"
    return any(attackers(board, king, p) for p in enemy)


def played(board, fr, to, promotion=""):
    """The board after the move from `fr` to `to`: castling moves the rook
    too, a pawn's diagonal step to an empty square takes en passant."""
    board = dict(board)
    piece = board.pop(fr)
    if piece in "Kk" and abs(to[0] - fr[0]) == 2:
        rook_from, rook_to = ((7, fr[1]), (5, fr[1])) if to[0] == 6 else ((0, fr[1]), (3, fr[1]))
        board[rook_to] = board.pop(rook_from)
    if piece in "Pp" and to[0] != fr[0] and to not in board:
        board.pop((to[0], fr[1]))
    board[to] = (promotion.upper() if piece.isupper() else promotion) if promotion else piece
    return board


def san_of(moves):
    """The coordinate moves from the initial position as SAN texts. There is
    no "#": a line that gives mate scores as a mate and is never kept."""
    board = {}
    for f, piece in enumerate("RNBQKBNR"):
        board.update({(f, 0): piece, (f, 1): "P", (f, 6): "p", (f, 7): piece.lower()})
    texts = []
    for move in moves:
        fr, to = (ord(move[0]) - 97, int(move[1]) - 1), (ord(move[2]) - 97, int(move[3]) - 1)
        piece, white, name = board[fr], board[fr].isupper(), move[2:4]
        capture = to in board or (piece in "Pp" and fr[0] != to[0])
        if piece in "Kk" and abs(to[0] - fr[0]) == 2:
            text = "O-O" if to[0] == 6 else "O-O-O"
        elif piece in "Pp":
            text = (move[0] + "x" if capture else "") + name + ("=" + move[4].upper() if len(move) > 4 else "")
        else:
            # Another piece of the kind that may legally go there too: name the file, else the rank, else both.
            others = [sq for sq in attackers(board, to, piece)
                      if sq != fr and not in_check(played(board, sq, to), white)]
            where = "" if not others else move[0] if all(sq[0] != fr[0] for sq in others) \
                else move[1] if all(sq[1] != fr[1] for sq in others) else move[:2]
            text = piece.upper() + where + ("x" if capture else "") + name
        board = played(board, fr, to, move[4:])
        texts.append(text + ("+" if in_check(board, not white) else ""))
    return texts


class Engine:
    def __init__(self, path, folder):
        self.process = subprocess.Popen([path], cwd=folder, text=True, bufsize=1,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.send("uci")
        self.read_until("uciok")

    def send(self, command):
        self.process.stdin.write(command + "\n")

    def read_until(self, word):
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                sys.exit(f"the engine stopped while we waited for {word}")
            lines.append(line.strip())
            if line.split()[:1] == [word]:
                return lines

    def score(self, moves, depth):
        """The score of the position after the moves, or None when a move is
        refused or the search finds a mate."""
        self.send("position startpos moves " + " ".join(moves))
        self.send(f"go depth {depth}")
        lines = self.read_until("bestmove")
        if any(line.startswith("info string illegal") for line in lines):
            print("refused: " + " ".join(moves), file=sys.stderr)
            return None
        scores = [re.search(r"\bscore (cp|mate) (-?\d+)", line) for line in lines]
        scores = [s for s in scores if s]
        if not scores or scores[-1].group(1) == "mate":
            return None
        return int(scores[-1].group(2))

    def quit(self):
        self.send("quit")
        self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--book", default=os.path.join(ROOT, "play", "book.pbk"))
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "quib"))
    parser.add_argument("--depth", type=int, default=7)
    parser.add_argument("--max-cp", type=int, default=60)
    parser.add_argument("--out", default=os.path.join(TOOLS, "openings.pgn"))
    args = parser.parse_args()

    # The book marks some moves good or bad ("f3e5?", "d8d4!"); the position wants the bare move.
    lines = [[re.sub(r"[?!]+$", "", m) for m in line] for line in pbk_to_pgn.lines_of(args.book)]
    kept, looked_at, seen = [], 0, set()
    with tempfile.TemporaryDirectory() as folder:  # no quib.ini there, so no book
        engine = Engine(os.path.abspath(args.engine), folder)
        for plies in PLIES:
            if len(kept) >= TARGET:
                break
            for line in lines:
                prefix = tuple(line[:plies])
                if len(prefix) < plies or prefix in seen:
                    continue
                seen.add(prefix)
                if any(prefix[:len(k)] == k for k in kept):
                    continue
                looked_at += 1
                score = engine.score(prefix, args.depth)
                if score is not None and abs(score) <= args.max_cp:
                    kept.append(prefix)
        engine.quit()

    with open(args.out, "w") as out:
        for n, moves in enumerate(kept, 1):
            text = " ".join((f"{i // 2 + 1}. " if i % 2 == 0 else "") + m for i, m in enumerate(san_of(moves)))
            out.write(f'[Event "Quib opening {n}"]\n[Result "*"]\n\n{text} *\n\n')
    print(f"{looked_at} candidates looked at, {len(kept)} kept", file=sys.stderr)


if __name__ == "__main__":
    main()
