#!/usr/bin/env python3
"""How the games of a match ended, and how much of its clock each engine used.

    tools/match/clock_summary.py GAMES.pgn TIME_CONTROL

TIME_CONTROL is [moves/]base[+increment], the base in seconds or m:ss
("10+0.1", "40/1:00", "0:10+0.1"), or st=SECONDS for a fixed time per move
(then only the endings: the PGN holds too few move times). The move times are read from the move
comments that fastchess ("{+0.12/9 0.241s, tl=1.859s}") and xboard
("{+0.12/9 0.2}") write. For each engine and game, the time it had is the
base (once per period of moves) plus an increment per move; the summary gives
the share of it the engine used, and the least time left on its clock after
a move where the PGN records it.
"""
import re
import statistics
import sys
from collections import Counter, defaultdict

COMMENT = re.compile(r"\{([^}]*)\}")
FASTCHESS_TIME = re.compile(r"([0-9.]+)s, tl=(-?[0-9.]+)s")
XBOARD_TIME = re.compile(r"^[-+]?[0-9.]+/[0-9]+ ([0-9.]+)")
TAG = re.compile(r'^\[(\w+) "(.*)"\]$')


def seconds(text):
    if ":" in text:
        minutes, secs = text.split(":", 1)
        return 60 * float(minutes) + float(secs)
    return float(text)


def parse_control(text):
    if text.startswith("st="):
        return 0, 0.0, float(text[3:])
    moves = 0
    if "/" in text:
        moves_text, text = text.split("/", 1)
        moves = int(moves_text)
    base, _, inc = text.partition("+")
    return moves, seconds(base), float(inc) if inc else 0.0


def games_of(path):
    tags, moves = {}, []
    with open(path, encoding="utf-8", errors="replace") as pgn:
        for line in pgn:
            line = line.strip()
            match = TAG.match(line)
            if match:
                if moves:
                    yield tags, " ".join(moves)
                    tags, moves = {}, []
                tags[match.group(1)] = match.group(2)
            elif line:
                moves.append(line)
    if tags:
        yield tags, " ".join(moves)


TOKEN = re.compile(r"\{[^}]*\}|\S+")
NOT_A_MOVE = re.compile(r"^(\d+\.+|\d+\.\.\.|1-0|0-1|1/2-1/2|\*|\$\d+)$")


def move_times(movetext):
    """For each ply, in order: (seconds used, seconds left or None), or None
    when its comment gives no time (a book move, say)."""
    times = []
    for token in TOKEN.findall(movetext):
        if token.startswith("{"):
            if not times or times[-1] is not None:
                continue  # a comment that is not the first after its move
            comment = token[1:-1].strip()
            fast = FASTCHESS_TIME.search(comment)
            xb = XBOARD_TIME.search(comment)
            if fast:
                times[-1] = (float(fast.group(1)), float(fast.group(2)))
            elif xb:
                times[-1] = (float(xb.group(1)), None)
        elif not NOT_A_MOVE.match(re.sub(r"^\d+\.+", "", token) or token):
            times.append(None)
    return times


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    period, base, inc = parse_control(sys.argv[2])
    endings = Counter()
    shares = defaultdict(list)
    least_left = {}
    for tags, movetext in games_of(sys.argv[1]):
        ending = tags.get("Termination", "")
        # xboard puts the reason in the result comment at the end.
        result_comment = re.search(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", movetext)
        endings[ending or (result_comment.group(1) if result_comment else "?")] += 1
        black_first = tags.get("FEN", "- w").split()[1] == "b"
        players = [tags.get("Black", "?"), tags.get("White", "?")] if black_first else [
            tags.get("White", "?"), tags.get("Black", "?")]
        used, count = defaultdict(float), Counter()
        for i, timed in enumerate(move_times(movetext)):
            name = players[i % 2]
            count[name] += 1
            if timed is None:
                continue
            spent, left = timed
            used[name] += spent
            if left is not None:
                least_left[name] = min(least_left.get(name, left), left)
        for name in used:
            periods = 1 + (count[name] - 1) // period if period else 1
            had = base * periods + inc * count[name]
            if had > 0:
                shares[name].append(used[name] / had)

    total = sum(endings.values())
    print(f"{total} games; how they ended:")
    for ending, n in endings.most_common():
        print(f"  {n:4d}  {ending}")
    if sys.argv[2].startswith("st="):
        return  # xboard's PGN leaves most move times out under a fixed time per move
    print("Clock used against clock available, per game (median, least, most):")
    for name, values in sorted(shares.items()):
        left = f"; least time left after a move {least_left[name]:.3f} s" if name in least_left else ""
        print(f"  {name}: {100 * statistics.median(values):.0f} %, {100 * min(values):.0f} %, "
              f"{100 * max(values):.0f} %{left}")


if __name__ == "__main__":
    main()
