#!/usr/bin/env python3
"""The book under kill -9 while it learns, and under three engines learning
in it at once. Afterwards the book must still be the book: the same size,
the magic, every record's key, move and annotation as compiled (learning
changes only the games played and the learned value), and the engine must
load it and show its moves for the initial position.

    tools/checks/stress_book.py --engine build/quib --pbk play/book.pbk --out DIR [--kills 40] [--seed S]

Prints "name value" counts; exits 1 when any check failed.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import threading
import time

MAGIC = b"QB03"
RECORD = 16


def records(path):
    """Each record as (key, from, to, flags, annotation), and the size."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for at in range(len(MAGIC), len(data) - RECORD + 1, RECORD):
        key, frm, to, flags, _reserved, _games, _value, mark = struct.unpack_from("<QBBBBHBc", data, at)
        out.append((key, frm, to, flags, mark))
    return data[:len(MAGIC)], len(data), out


def compile_book(engine, pbk, folder):
    book = os.path.join(folder, "book.bin")
    run = subprocess.run([engine], cwd=folder, input="compilemb\n%s\n%s\nquit\n" % (os.path.abspath(pbk), book),
                         capture_output=True, text=True, timeout=120)
    if not os.path.exists(book) or "Done!" not in run.stdout:
        sys.exit("could not compile %s: %s" % (pbk, run.stdout[-500:]))
    return book


def book_problems(engine, book, compiled, folder):
    """What is wrong with the book, or an empty list."""
    magic, size, now = records(book)
    problems = []
    if magic != MAGIC:
        problems.append("magic %r" % magic)
    if size != compiled[1]:
        problems.append("size %d, compiled %d" % (size, compiled[1]))
    changed = sum(1 for a, b in zip(now, compiled[2]) if a != b)
    if changed:
        problems.append("%d records changed their key, move or annotation" % changed)
    # The engine loads it and lists the moves of the initial position.
    with open(os.path.join(folder, "quib.ini"), "w") as ini:
        ini.write("book %s\nhash 1\nlogfile <empty>\n" % book)
    run = subprocess.run([engine], cwd=folder, input="xboard\nprotover 2\nnew\nbk\nquit\n", capture_output=True,
                         text=True, timeout=60)
    listed = [line for line in run.stdout.splitlines() if line.startswith("\t")]
    if run.returncode != 0 or len(listed) < 2 or "tellusererror" in run.stdout.replace(
            "tellusererror (Quib) Could not read ini", ""):
        problems.append("the engine does not load it: exit %d, %d moves listed, %s" % (
            run.returncode, len(listed), run.stdout.strip().splitlines()[-1:] if run.stdout.strip() else "nothing"))
    return problems


def learning_session(engine, folder, book, games, result_of, kill_after=None, rng=None):
    """An xboard session that plays `games` book moves, each a game of its
    own, and reports a result after each; killed with SIGKILL after
    kill_after seconds when given. Returns (exit code, results sent)."""
    with open(os.path.join(folder, "quib.ini"), "w") as ini:
        ini.write("book %s\nhash 1\nbklearn 30\nlogfile <empty>\n" % book)
    process = subprocess.Popen([engine], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, bufsize=1)
    if kill_after is not None:
        threading.Timer(kill_after, process.kill).start()
    sent = 0
    try:
        process.stdin.write("xboard\nprotover 2\n")
        for n in range(games):
            # The engine plays White's first move, or Black's answer to e4.
            process.stdin.write("new\ngo\n" if n % 2 == 0 else "new\nusermove e2e4\n")
            process.stdin.flush()
            for line in process.stdout:
                if line.startswith("move "):
                    break
            else:
                break
            process.stdin.write("result %s {stress}\n" % result_of(n))
            process.stdin.flush()
            sent += 1
        process.stdin.write("quit\n")
        process.stdin.close()
    except (BrokenPipeError, OSError, ValueError):
        pass
    process.stdout.read() if not process.stdout.closed else None
    return process.wait(), sent


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--pbk", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--kills", type=int, default=40)
    parser.add_argument("--shared-games", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    work = os.path.join(args.out, "kill")
    os.makedirs(work, exist_ok=True)
    book = compile_book(engine, args.pbk, work)
    compiled = records(book)
    results = ["1-0", "0-1", "1/2-1/2"]
    counts = {"kills": 0, "kill_results_sent": 0, "kill_book_faults": 0, "shared_engines": 0,
              "shared_results_sent": 0, "shared_exit_faults": 0, "shared_book_faults": 0}

    # kill -9 at a random moment of a stream of games, each ending in a result.
    check = os.path.join(args.out, "check")
    os.makedirs(check, exist_ok=True)
    for n in range(args.kills):
        _, sent = learning_session(engine, work, book, 10000, lambda g: rng.choice(results),
                                   kill_after=rng.uniform(0.1, 1.0))
        counts["kills"] += 1
        counts["kill_results_sent"] += sent
        problems = book_problems(engine, book, compiled, check)
        if problems:
            counts["kill_book_faults"] += 1
            print("kill %d (after %d results): %s" % (n, sent, "; ".join(problems)), flush=True)
            shutil.copy(book, os.path.join(args.out, "book-after-kill-%d.bin" % n))
            book = compile_book(engine, args.pbk, work)

    # Three engines learning in one book at once.
    shared = os.path.join(args.out, "shared")
    os.makedirs(shared, exist_ok=True)
    book = compile_book(engine, args.pbk, shared)
    compiled = records(book)
    outcome = {}

    def one(i):
        folder = os.path.join(shared, "engine%d" % i)
        os.makedirs(folder, exist_ok=True)
        outcome[i] = learning_session(engine, folder, book, args.shared_games, lambda g: results[(g + i) % 3])

    threads = [threading.Thread(target=one, args=(i,)) for i in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, (code, sent) in sorted(outcome.items()):
        counts["shared_engines"] += 1
        counts["shared_results_sent"] += sent
        if code != 0 or sent != args.shared_games:
            counts["shared_exit_faults"] += 1
            print("shared engine %d: exit %d after %d of %d results" % (i, code, sent, args.shared_games))
    problems = book_problems(engine, book, compiled, check)
    if problems:
        counts["shared_book_faults"] += 1
        print("shared book: " + "; ".join(problems))
    played = sum(struct.unpack_from("<H", open(book, "rb").read(), 4 + RECORD * r + 12)[0]
                 for r in range(len(compiled[2])))
    print("shared book: %d games counted in its records after %d results" % (played, counts["shared_results_sent"]))
    for k, v in counts.items():
        print(k, v)
    faults = counts["kill_book_faults"] + counts["shared_exit_faults"] + counts["shared_book_faults"]
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
