#!/usr/bin/env python3
"""Command sessions against the engine, as an odd user or a broken interface
would send them: junk words, odd FENs, illegal moves, absurd clocks,
commands while the engine searches. Each session runs the engine in a
scratch folder; it must end by itself once its input ends, with exit code 0
and nothing from a sanitizer or an assert on its error output, and it must
answer every `isready` (UCI) and `ping N` (xboard) sent before its `quit`.

    ./tools/checks/sessions.py                          # 60 random xboard sessions, the sanitizer build
    ./tools/checks/sessions.py --count 200 --seed 7 --engine build/quib
    ./tools/checks/sessions.py --protocol uci           # random UCI sessions
    ./tools/checks/sessions.py --cases --count 0        # the hostile cases of abuse_cases.py only

What went wrong is sorted into crash (a signal), sanitizer (a report on the
error output), hang (the session's watchdog ended it), unanswered (an
isready or ping without its answer, or one answered later than
--answer-within seconds) and exit (another exit code, or other text on the
error output). --summary FILE writes the counts as "name value" lines.
A failing session is written to sessions-failed-<seed>-<n>.txt (or
<case>.txt in --failed-dir) with what the engine said on its error output;
--replay FILE runs such a file again.
"""
import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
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


def xboard_command(rng):
    """One line of xboard input."""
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


UCI_OPTIONS = [("Hash", ["1", "2", "16", "0", "-1", "65537", "x"]), ("Threads", ["1", "2", "4", "0", "257", "-3"]),
               ("MultiPV", ["1", "3", "64", "0", "65"]), ("Move Overhead", ["0", "50", "5000", "5001", "-1"]),
               ("Style", ["classic", "modern", "fancy"]), ("Evaluation", ["classic", "older", "fitted", "nnue", "x"]),
               ("UCI_LimitStrength", ["true", "false", "maybe"]), ("UCI_Elo", ["1350", "2200", "1", "99999"]),
               ("UCI_Chess960", ["true", "false"]), ("Ponder", ["true", "false"]), ("UCI_ShowWDL", ["true"]),
               ("Clear Hash", [""]), ("Book Width", ["0", "1", "32767", "32768"]), ("No Such Option", ["1"])]


def uci_command(rng):
    """One line of UCI input."""
    kind = rng.random()
    if kind < 0.08:
        return junk(rng)
    if kind < 0.25:
        start = "startpos" if rng.random() < 0.6 else "fen " + odd_fen(rng)
        moves = " ".join(move_text(rng) for _ in range(rng.randint(0, 6)))
        return "position " + start + (" moves " + moves if moves or rng.random() < 0.5 else "")
    if kind < 0.45:
        words = ["go"]
        for _ in range(rng.randint(0, 3)):
            key = rng.choice(["wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth", "nodes", "mate"])
            value = rng.choice(NUMBERS)
            if key in ("depth", "mate") and value not in ("-1", "-500", "abc", "", "3x", "5:30"):
                value = rng.choice(["1", "2", "3", "4"])
            if key == "nodes" and value in ("30000", "2147483647", "2147483648", "99999999999"):
                value = "5000"
            words += [key, value]
        if len(words) == 1 or rng.random() < 0.2:
            words.append(rng.choice(["infinite", "ponder", "movetime 50", "depth 3", "searchmoves e2e4 a1a8"]))
        return " ".join(words)
    if kind < 0.60:
        name, values = rng.choice(UCI_OPTIONS)
        value = rng.choice(values)
        return "setoption name " + name + (" value " + value if value else "")
    return rng.choice(["isready", "isready", "stop", "stop", "ponderhit", "ucinewgame", "uci", "debug on",
                       "register later", "go perft 2", "go perft 0", "genfens 2 seed 1 book None", "quit"])


def make_session(rng, protocol="xboard"):
    """Lines of input, each with the seconds to wait before sending it."""
    first, command = ("uci", uci_command) if protocol == "uci" else ("new", xboard_command)
    lines = [(first, 0.0)]
    for _ in range(rng.randint(5, 40)):
        wait = rng.choice([0.0, 0.0, 0.0, 0.02, 0.1, 0.3])
        lines.append((command(rng), wait))
    if rng.random() < 0.5:
        lines.append(("quit", 0.0))
    return lines


# What a sanitizer or an assert writes when it finds a fault.
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer|"
                       r"Assertion .* failed")
# The commands after which the engine need not read on.
ENDING = {"quit"}


def expected_answers(lines):
    """The answers owed for the isready and ping lines sent before the first
    quit (or the first input that is not a whole line): [(index, answer)]."""
    owed = []
    for i, (line, _) in enumerate(lines):
        data = line if isinstance(line, bytes) else (line + "\n").encode()
        if not data.endswith(b"\n"):
            break
        words = data.decode(errors="replace").split()
        if words and words[0] in ENDING:
            break
        if words == ["isready"]:
            owed.append((i, "readyok"))
        elif len(words) == 2 and words[0] == "ping":
            owed.append((i, "pong " + words[1]))
    return owed


def run_session(engine, lines, timeout, answer_within=10.0, setup=None, limits=None):
    """Runs one session. Each line is text (sent with a newline) or bytes
    (sent as they are); setup(folder) may prepare the scratch folder and
    returns a mapping for "{name}" in the lines. Returns None when the
    session passed, else (kind, text)."""
    with tempfile.TemporaryDirectory(prefix="quib-session-") as folder:
        with open(os.path.join(folder, "quib.ini"), "w") as ini:
            ini.write("hash 1\n")
        names = {"dir": folder}
        if setup:
            names.update(setup(folder) or {})
        process = subprocess.Popen([engine], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=limits)
        start = time.monotonic()
        said, errors = [], []

        def read_out():
            for raw in process.stdout:
                said.append((time.monotonic(), raw.decode(errors="replace").strip()))

        def read_errors():
            errors.append(process.stderr.read())

        readers = [threading.Thread(target=read_out, daemon=True), threading.Thread(target=read_errors, daemon=True)]
        for reader in readers:
            reader.start()
        sent = {}
        try:
            for i, (line, wait) in enumerate(lines):
                time.sleep(wait)
                if time.monotonic() - start > timeout:
                    break
                data = line if isinstance(line, bytes) else (fill(line, names) + "\n").encode()
                process.stdin.write(data)
                process.stdin.flush()
                sent[i] = time.monotonic()
            process.stdin.close()
        except (BrokenPipeError, OSError):  # the engine has ended; its exit code tells how
            pass
        try:
            process.wait(timeout=max(1.0, timeout - (time.monotonic() - start)))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            for reader in readers:
                reader.join(5)
            return "hang", "no end within %d s of its start; last said: %s" % (
                timeout, said[-1][1][:200] if said else "nothing")
        for reader in readers:
            reader.join(10)
        text = b"".join(errors).decode(errors="replace")
        if SANITIZER.search(text):
            return "sanitizer", "exit code %d\n%s" % (process.returncode, text)
        if process.returncode < 0:
            return "crash", "signal %d\n%s" % (-process.returncode, text)
        if process.returncode != 0 or text.strip():
            return "exit", "exit code %d\n%s" % (process.returncode, text)
        missing = unanswered(lines, sent, said, answer_within)
        if missing:
            return "unanswered", missing
    return None


def fill(line, names):
    """The line with each "{name}" of `names` replaced by its value."""
    for name, value in names.items():
        line = line.replace("{" + name + "}", value)
    return line


def unanswered(lines, sent, said, answer_within):
    """What the engine did not answer, or answered too late: the k-th
    readyok answers the k-th isready, and pong N the ping N sent before it."""
    answers = [(t, line) for t, line in said if line == "readyok" or line.startswith("pong ")]
    problems, used = [], set()
    for i, answer in expected_answers(lines):
        if i not in sent:
            continue
        found = next((j for j, (t, line) in enumerate(answers)
                      if j not in used and line == answer and t >= sent[i] - 0.001), None)
        if found is None:
            problems.append("no %s for line %d (%r)" % (answer, i + 1, lines[i][0]))
            continue
        used.add(found)
        late = answers[found][0] - sent[i]
        if late > answer_within:
            problems.append("%s for line %d came %.1f s late" % (answer, i + 1, late))
    return "; ".join(problems)


def save_failure(name, problem, lines):
    with open(name, "w") as f:
        f.write("".join("# " + l + "\n" for l in ("%s: %s" % problem).splitlines()))
        for line, _ in lines:
            text = line.decode(errors="backslashreplace") if isinstance(line, bytes) else line
            f.write(text[:2000] + ("" if text.endswith("\n") else "\n"))


def run_all(jobs, engine, timeout, answer_within, failed_dir):
    """Runs (name, lines, setup, limits) jobs, a few at once; prints each
    failure and returns the counts by kind."""
    counts = {"sessions": 0, "crash": 0, "sanitizer": 0, "hang": 0, "unanswered": 0, "exit": 0}

    def one(job):
        name, lines, setup, limits, job_engine = job
        return job, run_session(job_engine or engine, lines, timeout, answer_within, setup, limits)

    with concurrent.futures.ThreadPoolExecutor(max_workers=JOBS) as pool:
        for (name, lines, _, _, _), problem in pool.map(one, jobs):
            counts["sessions"] += 1
            if not problem:
                continue
            counts[problem[0]] += 1
            file = os.path.join(failed_dir, "sessions-failed-%s.txt" % name)
            save_failure(file, problem, lines)
            print("%s: %s: %s (see %s)" % (name, problem[0], problem[1].splitlines()[0][:160] if problem[1] else "",
                                            file), flush=True)
    return counts


JOBS = 1


def main():
    global JOBS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--engine", default=os.path.join(root, "build-sanitize", "quib"))
    parser.add_argument("--release", default=os.path.join(root, "build", "quib"),
                        help="the Release build, for the cases that need one (a memory limit)")
    parser.add_argument("--count", type=int, default=60, help="random sessions")
    parser.add_argument("--protocol", choices=["xboard", "uci", "both"], default="xboard")
    parser.add_argument("--cases", action="store_true", help="also the hostile cases of abuse_cases.py")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--answer-within", type=float, default=10.0)
    parser.add_argument("--jobs", type=int, default=1, help="sessions at once")
    parser.add_argument("--failed-dir", default=".")
    parser.add_argument("--summary", help="write the counts to this file")
    parser.add_argument("--replay", help="a failed session's file to run again")
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    JOBS = max(1, args.jobs)

    if args.replay:
        with open(args.replay) as f:
            lines = [(line.rstrip("\n"), 0.05) for line in f if not line.startswith("#")]
        problem = run_session(engine, lines, args.timeout, args.answer_within)
        print("%s: %s" % problem if problem else "passed")
        return 1 if problem else 0

    rng = random.Random(args.seed)
    jobs = []
    if args.cases:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import abuse_cases
        for case in abuse_cases.cases(random.Random(args.seed)):
            jobs.append((case.name, case.lines, case.setup, case.limits,
                         os.path.abspath(args.release) if case.release else None))
    protocols = ["xboard", "uci"] if args.protocol == "both" else [args.protocol]
    for n in range(args.count):
        protocol = protocols[n % len(protocols)]
        jobs.append(("%s-random-%d-%d" % (protocol, args.seed, n), make_session(rng, protocol), None, None, None))
    os.makedirs(args.failed_dir, exist_ok=True)
    counts = run_all(jobs, engine, args.timeout, args.answer_within, args.failed_dir)
    faults = sum(v for k, v in counts.items() if k != "sessions")
    print("%d of %d sessions passed (seed %d): %s" % (counts["sessions"] - faults, counts["sessions"], args.seed,
                                                     ", ".join("%s %d" % kv for kv in counts.items() if kv[0] != "sessions")))
    if args.summary:
        with open(args.summary, "w") as f:
            f.write("".join("%s %d\n" % kv for kv in counts.items()))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
