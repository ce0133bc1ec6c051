#!/usr/bin/env python3
"""Random command sessions against the engine, as an odd user or a broken
interface would send them: junk words, odd FENs, illegal moves, absurd
clocks, commands while the engine searches. Each session runs the engine in
a scratch folder; it must end by itself once its input ends, with exit code
0 and nothing from a sanitizer or an assert on its error output.

    ./tools/checks/sessions.py                          # 60 sessions, the sanitizer build
    ./tools/checks/sessions.py --count 200 --seed 7 --engine build/quib

A failing session is written to sessions-failed-<seed>-<n>.txt with what the
engine said on its error output; --replay FILE runs such a file again.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",   # rights without their men
    "4k3/8/8/8/8/8/8/4K2N w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",     # two white kings
    "8/8/8/8/8/8/8/8 w - - 0 1",          # no king at all
    "4k3/8/8/8/8/8/8/4K2p b - - 0 1",     # a pawn on the first rank
    "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
    "kkkkkkkk/8/8/8/8/8/8/KKKKKKKK w - - 0 1",
    "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",    # the side not to move in check
]
NUMBERS = ["0", "1", "40", "100", "120", "300", "30000", "-1", "-500", "2147483647", "2147483648",
           "-2147483648", "99999999999", "3x", "5:30", "abc", ""]
SQUARES = [f + r for f in "abcdefgh" for r in "12345678"]


def junk(rng):
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789?!./-:{}*=+"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 12)))


def odd_fen(rng):
    fen = rng.choice(FENS)
    roll = rng.random()
    if roll < 0.3:
        return fen
    if roll < 0.6:  # one character changed
        i = rng.randrange(len(fen))
        return fen[:i] + rng.choice("pnbrqkPNBRQK12345678/ wb-KQkq") + fen[i + 1:]
    if roll < 0.8:  # cut short
        return fen[:rng.randrange(len(fen))]
    fields = fen.split(" ")
    rng.shuffle(fields)
    return " ".join(fields)


def move_text(rng):
    text = rng.choice(SQUARES) + rng.choice(SQUARES)
    if rng.random() < 0.2:
        text += rng.choice("qrbnkx")
    if rng.random() < 0.05:
        text = text[:rng.randint(0, 4)]
    return text


def command(rng):
    """One line of input."""
    kind = rng.random()
    if kind < 0.08:
        return junk(rng)
    if kind < 0.30:
        return "usermove " + move_text(rng)
    if kind < 0.38:
        return "setboard " + odd_fen(rng)
    if kind < 0.50:
        return rng.choice(["level", "time", "otim"]) + " " + " ".join(
            rng.choice(NUMBERS) for _ in range(3 if rng.random() < 0.5 else 1))
    if kind < 0.56:
        return "result " + rng.choice(["1-0", "0-1", "1/2-1/2", "*", "x"]) + " {" + junk(rng) + "}"
    if kind < 0.60:  # depths that end soon (bench 0 means its default, a long run)
        return rng.choice(["perft", "bench"]) + " " + rng.choice(["1", "2", "3", "-1", "99999999999", "x"])
    return rng.choice(["new", "new", "force", "go", "go", "?", "analyze", "exit", "hard", "easy", "playother",
                       "undo", "undo", "post", "random", ".", "bk", "eval", "ping 1", "xboard", "protover 2",
                       "accepted usermove", "rejected setboard", "name someone", "clearlearning missing.bin",
                       "compilemb missing.pbk out.bin"])


def make_session(rng):
    """Lines of input, each with the seconds to wait before sending it."""
    lines = [("new", 0.0)]
    for _ in range(rng.randint(5, 40)):
        wait = rng.choice([0.0, 0.0, 0.0, 0.02, 0.1, 0.3])
        lines.append((command(rng), wait))
    if rng.random() < 0.5:
        lines.append(("quit", 0.0))
    return lines


def run_session(engine, lines, timeout):
    """Returns None when the session passed, else what went wrong."""
    with tempfile.TemporaryDirectory(prefix="quib-session-") as folder:
        with open(os.path.join(folder, "quib.ini"), "w") as ini:
            ini.write("hash 1\n")
        process = subprocess.Popen([engine], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        start = time.monotonic()
        try:
            for line, wait in lines:
                time.sleep(wait)
                process.stdin.write((line + "\n").encode())
                process.stdin.flush()
        except BrokenPipeError:  # the engine has ended; communicate tells how
            pass
        try:
            _, errors = process.communicate(timeout=max(1.0, timeout - (time.monotonic() - start)))
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            return "no end within %d s of its start" % timeout
        errors = errors.decode(errors="replace")
        if process.returncode != 0 or errors.strip():
            return "exit code %d\n%s" % (process.returncode, errors)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--engine", default=os.path.join(root, "build-sanitize", "quib"))
    parser.add_argument("--count", type=int, default=60)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--replay", help="a failed session's file to run again")
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)

    if args.replay:
        with open(args.replay) as f:
            lines = [(line.rstrip("\n"), 0.05) for line in f if not line.startswith("#")]
        problem = run_session(engine, lines, args.timeout)
        print(problem or "passed")
        return 1 if problem else 0

    rng = random.Random(args.seed)
    failed = 0
    for n in range(args.count):
        lines = make_session(rng)
        problem = run_session(engine, lines, args.timeout)
        if problem:
            failed += 1
            name = "sessions-failed-%d-%d.txt" % (args.seed, n)
            with open(name, "w") as f:
                f.write("".join("# " + l + "\n" for l in problem.splitlines()))
                f.write("".join(line + "\n" for line, _ in lines))
            print("session %d failed: %s (see %s)" % (n, problem.splitlines()[0], name))
    print("%d of %d sessions survived (seed %d)" % (args.count - failed, args.count, args.seed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
