#!/usr/bin/env python3
"""Writes the lines of a PBK book text as PGN games, for Polyglot's book maker.

    tools/data/pbk_to_pgn.py play/book.pbk > lines.pgn
    polyglot make-book -pgn lines.pgn -bin lines.bin -min-game 1

Each text line is a game of coordinate moves (Polyglot reads them as well
as SAN); a ":" token repeats the move of the line above in that place. Every
game is scored a draw, so that each move of a line gets a weight.
"""
import re
import sys


def lines_of(path):
    previous = []
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            tokens = [line[i:i + 5].strip() for i in range(0, len(line.rstrip("\n")), 5)]
            tokens = [t for t in tokens if t]
            if not tokens:
                continue
            moves = []
            for i, token in enumerate(tokens):
                if token == ":":
                    if i >= len(previous):
                        break
                    moves.append(previous[i])
                else:
                    # Quib writes a knight promotion with "k"; PGN readers want "n".
                    moves.append(re.sub(r"^([a-h][1-8][a-h][1-8])k$", r"\1n", token))
            if moves:
                previous = moves
                yield moves


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for n, moves in enumerate(lines_of(sys.argv[1]), 1):
        text = " ".join((f"{i // 2 + 1}. " if i % 2 == 0 else "") + m for i, m in enumerate(moves))
        print(f'[Event "line {n}"]\n[Result "1/2-1/2"]\n\n{text} 1/2-1/2\n')


if __name__ == "__main__":
    main()
