#!/usr/bin/env python3
"""Writes Chess960 start positions as EPD, by their Scharnagl numbers.

    tools/match/make_960_openings.py [--count 960] [--step 1] [--out tools/match/openings960.epd]

Position n (0..959) of the standard numbering: n % 4 puts the bishop of the
light squares on b, d, f or h; the next quotient's % 4 the other bishop on
a, c, e or g; the next % 6 the queen on that empty square; what is left
(0..9) the two knights by the usual table; the king goes between the rooks
on the three squares that remain. Number 518 is the standard setup.

Each line is "PLACEMENT w HAha -" style with the rights in Shredder-FEN (the
rooks' files), and an id with the number, which fastchess reads with
    -variant fischerandom -openings file=tools/match/openings960.epd format=epd
Every --step-th number from 0 is written, up to --count lines.
"""
import argparse
import itertools

# The two knights' places among the five squares left after bishops and queen.
KNIGHT_PLACES = list(itertools.combinations(range(5), 2))


def back_rank(n):
    """The eight White men of Chess960 position n, from the a-file to the h-file."""
    rank = [None] * 8
    n, light = divmod(n, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    empty = [f for f in range(8) if rank[f] is None]
    rank[empty[queen]] = "Q"
    empty = [f for f in range(8) if rank[f] is None]
    for i in KNIGHT_PLACES[n]:
        rank[empty[i]] = "N"
    rook1, king, rook2 = [f for f in range(8) if rank[f] is None]
    rank[rook1], rank[king], rank[rook2] = "R", "K", "R"
    return "".join(rank)


def epd(n):
    white = back_rank(n)
    rooks = [f for f, man in enumerate(white) if man == "R"]
    rights = "".join("abcdefgh"[f] for f in reversed(rooks))
    placement = f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white}"
    return f'{placement} w {rights.upper()}{rights} - id "960-{n}";'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=960)
    parser.add_argument("--step", type=int, default=1)
    parser.add_argument("--out", default="tools/match/openings960.epd")
    args = parser.parse_args()
    assert back_rank(518) == "RNBQKBNR", back_rank(518)
    assert len({back_rank(n) for n in range(960)}) == 960
    numbers = list(range(0, 960, args.step))[: args.count]
    with open(args.out, "w") as out:
        for n in numbers:
            out.write(epd(n) + "\n")


if __name__ == "__main__":
    main()
