#!/usr/bin/env python3
"""Counts what went wrong in fastchess games: time losses, illegal moves,
crashes, disconnects and stalls, from the PGN's terminations and from what
fastchess printed, plus sanitizer reports the engines left behind; and how
low Quib's clock went (the median over its games of each game's lowest).

    tools/checks/stress_games.py count SET_DIR...    one line per set, and a total
    tools/checks/stress_games.py dfrc FILE.epd OUT.epd [COUNT] [SEED]

A set's folder holds games.pgn, fastchess.txt (its standard output) and, for a
sanitizer build, asan/ with the reports' files. `dfrc` writes double Chess960
starts (each side its own back rank) from a Chess960 EPD file.
"""
import os
import random
import re
import statistics
import sys

# What fastchess prints when a game ends abnormally, and the PGN terminations.
PRINTED = {
    "time": re.compile(r"loses on time"),
    "illegal": re.compile(r"illegal move", re.I),
    "crash": re.compile(r"crash", re.I),
    "disconnect": re.compile(r"disconnect", re.I),
    "stall": re.compile(r"stall", re.I),
}
TERMINATIONS = {"time forfeit": "time", "illegal move": "illegal", "abandoned": "disconnect",
                "stalled connection": "stall"}


def games_of(pgn_text):
    """(tags, movetext) of each game."""
    games, tags, moves = [], {}, []
    for line in pgn_text.splitlines():
        m = re.match(r'^\[(\w+) "(.*)"\]$', line)
        if m:
            if moves:
                games.append((tags, " ".join(moves)))
                tags, moves = {}, []
            tags[m.group(1)] = m.group(2)
        elif line.strip():
            moves.append(line.strip())
    if tags:
        games.append((tags, " ".join(moves)))
    return games


def lowest_clocks(tags, moves):
    """Each Quib side's lowest clock in ms over the game, rebuilt from the
    time control and the time fastchess wrote after each move (which
    includes the pipe's latency, so it is a little lower than the engine's)."""
    base, _, inc = tags.get("TimeControl", "0+0").partition("+")
    try:
        base, inc = float(base) * 1000, float(inc or 0) * 1000
    except ValueError:
        return []
    side = 0 if " b " not in tags.get("FEN", " w ") else 1
    clock, low = [base, base], [base, base]
    for comment in re.findall(r"\{([^}]*)\}", moves):
        used = re.search(r"([\d.]+)s\b", comment)
        if comment != "book":
            clock[side] += inc - (float(used.group(1)) * 1000 if used else 0)
            low[side] = min(low[side], clock[side])
        side ^= 1
    return [low[i] for i, name in enumerate((tags.get("White", ""), tags.get("Black", ""))) if name.startswith("quib")]


def count_set(folder):
    counts = {"games": 0, "time": 0, "illegal": 0, "crash": 0, "disconnect": 0, "stall": 0, "sanitizer": 0}
    losers, lows = {}, []
    pgn = os.path.join(folder, "games.pgn")
    if os.path.exists(pgn):
        with open(pgn, errors="replace") as f:
            games = games_of(f.read())
        counts["games"] = len(games)
        for tags, moves in games:
            lows += lowest_clocks(tags, moves)
            kind = TERMINATIONS.get(tags.get("Termination", ""))
            if kind:
                counts[kind] += 1
                result = tags.get("Result")
                loser = tags.get("White") if result == "0-1" else tags.get("Black") if result == "1-0" else "?"
                losers[(kind, loser)] = losers.get((kind, loser), 0) + 1
    # fastchess's line for each game that ended ("Finished game 3 (a vs b):
    # 0-1 {White loses on time (171ms overrun)}"), and its own count of
    # crashed engines in the closing table.
    printed = {k: 0 for k in PRINTED}
    text_file = os.path.join(folder, "fastchess.txt")
    if os.path.exists(text_file):
        with open(text_file, errors="replace") as f:
            for line in f:
                line = re.sub(r"\x1b\[[0-9;]*m", "", line)
                crashed = re.match(r"^\s*Crashed: (\d+)", line)
                if crashed:
                    printed["crash"] += int(crashed.group(1))
                if not line.startswith("Finished game"):
                    continue
                for kind, pattern in PRINTED.items():
                    if pattern.search(line):
                        printed[kind] += 1
    for kind in printed:
        counts[kind] = max(counts[kind], printed[kind])
    reports = os.path.join(folder, "asan")
    if os.path.isdir(reports):
        counts["sanitizer"] = sum(1 for name in os.listdir(reports)
                                  if os.path.getsize(os.path.join(reports, name)) > 0)
    return counts, losers, lows


def count(folders):
    total = {}
    for folder in folders:
        counts, losers, lows = count_set(folder)
        for k, v in counts.items():
            total[k] = total.get(k, 0) + v
        who = ", ".join("%s %s x%d" % (kind, loser, n) for (kind, loser), n in sorted(losers.items()))
        low = ("  Quib's lowest clock: median %.0f ms, least %.0f ms" % (statistics.median(lows), min(lows))
               if lows else "")
        print("%-22s %s%s%s" % (os.path.basename(folder.rstrip("/")) + ":",
                                " ".join("%s=%d" % kv for kv in counts.items()), low, "  (" + who + ")" if who else ""))
    print("%-22s %s" % ("games total:", " ".join("%s=%d" % kv for kv in total.items())))
    return 0


def dfrc(source, out, number=200, seed=1):
    """Pairs of Chess960 back ranks, White's from one line and Black's from
    another, with each side's castling rights from its own rooks."""
    with open(source) as f:
        starts = [line.split()[:2] + [line.split()[2]] for line in f if line.strip()]
    rng = random.Random(seed)
    with open(out, "w") as f:
        for n in range(number):
            white, black = rng.sample(starts, 2)
            w_rank = white[0].split("/")[7]
            b_rank = black[0].split("/")[0]
            w_rights = "".join(c for c in white[2] if c.isupper())
            b_rights = "".join(c for c in black[2] if c.islower())
            f.write('%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s%s - id "dfrc-%d";\n'
                    % (b_rank, w_rank, w_rights, b_rights, n))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "count":
        return count(argv[1:])
    if len(argv) >= 3 and argv[0] == "dfrc":
        return dfrc(argv[1], argv[2], *(int(a) for a in argv[3:5]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
