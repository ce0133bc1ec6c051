"""Hostile sessions for tools/checks/sessions.py --cases: what a broken or
malicious interface could send, one case a session. Each UCI case starts
with "uci" and each xboard case with "xboard" and "protover 2"; each ends
with an isready (ping) that must be answered and a quit, unless it tests
the end of input itself. "{dir}" in a line is the session's scratch folder.

A case's name says what it sends; sessions.py counts what went wrong.
"""
import collections
import os
import resource

Case = collections.namedtuple("Case", "name lines setup limits release", defaults=(None, None, False))

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
MATE = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"        # Black is mated
STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"   # Black has no move
# Positions that cannot arise, and text that is no position at all.
BAD_FENS = [
    ("nine-files", "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    ("thirty-pawns", "4k3/8/pppppppppppppppppppppppppppppp/8/8/8/8/4K3 w - - 0 1"),
    ("side-x", "4k3/8/8/8/8/8/8/4K3 x - - 0 1"),
    ("side-not-to-move-in-check", "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1"),
    ("no-kings", "8/8/8/8/8/8/8/8 w - - 0 1"),
    ("two-white-kings", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1"),
    ("pawn-first-rank", "4k3/8/8/8/8/8/8/4K2p b - - 0 1"),
    ("nine-ranks", "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1"),
    ("seven-ranks", "4k3/8/8/8/8/8/4K3 w - - 0 1"),
    ("seventeen-men", "qqqqkqqq/qqqqqqqq/q7/8/8/8/8/4K3 w - - 0 1"),
    ("ep-square-impossible", "4k3/8/8/8/8/8/8/4K3 w - e3 0 1"),
    ("rights-without-rooks", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1"),
    ("clock-negative", START.replace(" 0 1", " -5 -9")),
    ("clock-huge", START.replace(" 0 1", " 99999999999999999999 99999999999999999999")),
    ("empty", ""),
    ("garbage", "hello world"),
    ("digits-overflow", "99999999/8/8/8/8/8/8/8 w - - 0 1"),
    ("only-slashes", "////////"),
]
NUMBERS = ["-1", "0", "-2147483649", "2147483648", "99999999999999999999999", "1e9", "0x10", "3.5", "abc", ""]


def timed(lines, wait=0.0):
    return [(line, wait) for line in lines]


def uci(name, *body, wait=0.0, **kw):
    return Case("uci-" + name, timed(["uci"] + list(body) + ["isready", "quit"], wait), **kw)


def xboard(name, *body, wait=0.0, **kw):
    return Case("xboard-" + name, timed(["xboard", "protover 2"] + list(body) + ["ping 99", "quit"], wait), **kw)


def raw(name, *items, **kw):
    """A case whose items are sent as they are (bytes, or (bytes, wait))."""
    return Case(name, [item if isinstance(item, tuple) else (item, 0.0) for item in items], **kw)


def files(folder):
    """A few things in the scratch folder to point options at."""
    os.mkdir(os.path.join(folder, "adir"))
    with open(os.path.join(folder, "empty.bin"), "wb"):
        pass
    with open(os.path.join(folder, "short.bin"), "wb") as f:
        f.write(b"QB03" + b"\x01" * 7)
    with open(os.path.join(folder, "junk.nnue"), "wb") as f:
        f.write(os.urandom(5000))
    return {}


def address_space(megabytes):
    """For a Release engine: a limit on its memory, set in the child."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (megabytes << 20, megabytes << 20))
    return limit


def uci_cases(rng):
    cases = []
    # Garbage, huge lines, binary bytes.
    cases += [
        uci("junk-words", "hello", "?", "!!!", "   ", "\t\t", "go go go", "position position", "setoption"),
        raw("uci-crlf", b"uci\r\n", b"isready\r\n", b"position startpos moves e2e4\r\n", b"go depth 3\r\n",
            b"isready\r\n", b"quit\r\n"),
        raw("uci-line-1mb", b"uci\n", b"x" * (1 << 20) + b"\n", b"isready\n", b"quit\n"),
        raw("uci-line-16mb-no-newline-then-eof", b"uci\n", b"isready\n", b"go " + b"9" * (16 << 20)),
        raw("uci-100k-words", b"uci\n", b"position startpos moves " + b"e2e4 " * 100000 + b"\n", b"isready\n",
            b"quit\n"),
        raw("uci-nul-bytes", b"uci\n", b"is\x00ready\n", b"\x00\x00\x00\n", b"isready\n", b"quit\n"),
        raw("uci-invalid-utf8", b"uci\n", b"setoption name \xff\xfe value \xc3\x28\n", b"\xed\xa0\x80\n",
            b"isready\n", b"quit\n"),
        raw("uci-control-chars", b"uci\n", bytes(range(1, 32)) + b"\n", b"\x1b[2J\x7f\n", b"isready\n", b"quit\n"),
        raw("uci-lone-cr", b"uci\rsetoption name Hash value 2\risready\n", b"isready\n", b"quit\n"),
    ]
    for n in range(4):
        noise = bytes(rng.randrange(256) for _ in range(rng.randint(100, 5000)))
        cases.append(raw("uci-binary-%d" % n, b"uci\n", noise, b"\nisready\n", b"quit\n"))
    # Options at and beyond their bounds, and odd values.
    spins = [("Hash", ["1", "0", "65537", "256"]), ("Threads", ["256", "0", "257"]), ("MultiPV", ["64", "0", "65"]),
             ("Move Overhead", ["0", "5000", "5001"]), ("SyzygyProbeDepth", ["0", "101"]),
             ("SyzygyProbeLimit", ["-1", "8"]), ("Book Width", ["0", "32768"]), ("Book Variety", ["101"]),
             ("Book Learning", ["1001"]), ("UCI_Elo", ["1349", "2201", "-99999"])]
    for name, values in spins:
        cases.append(uci("spin-%s" % name.replace(" ", "_"), *["setoption name %s value %s" % (name, v)
                                                              for v in values + NUMBERS]))
    cases += [
        uci("threads-256-search", "setoption name Threads value 256", "go movetime 300", wait=0.05),
        uci("multipv-64-search", "setoption name MultiPV value 64", "go depth 6"),
        uci("elo-limits-play", "setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1350",
            "go movetime 200", "setoption name UCI_Elo value 99999", "go depth 3", wait=0.1),
        uci("checks-and-combos", "setoption name Ponder value maybe", "setoption name UCI_Chess960 value 1",
            "setoption name Style value fancy", "setoption name Evaluation value", "setoption name Evaluation value x y",
            "setoption name Clear Hash value now", "setoption name Clear Hash"),
        uci("setoption-broken", "setoption name", "setoption value 3", "setoption name Hash value",
            "setoption name Hash", "setoption name  value  ", "setoption name No Such Option value 1",
            "setoption name hash value 8", "setoption name HASH value 8", "setoption Hash 8"),
        uci("bookfile-odd", "setoption name OwnBook value true", "setoption name BookFile value /nonexistent/book.bin",
            "setoption name BookFile value {dir}/adir", "setoption name BookFile value {dir}/empty.bin",
            "setoption name BookFile value {dir}/short.bin", "setoption name BookFile value /dev/null",
            "position startpos", "go depth 2", setup=files),
        uci("bookfile-dev-zero", "setoption name OwnBook value true", "setoption name BookFile value /dev/zero",
            "go depth 2"),
        uci("evalfile-missing-junk", "setoption name EvalFile value /nonexistent.nnue",
            "setoption name EvalFile value {dir}/junk.nnue", "setoption name EvalFile value {dir}/empty.bin",
            "go depth 3", setup=files),
        uci("evalfile-folder", "setoption name EvalFile value {dir}/adir", "go depth 3", setup=files),
        # An endless file, on the Release build under a memory limit: a
        # sanitizer build would take the machine's memory before its watchdog.
        uci("evalfile-dev-zero", "setoption name EvalFile value /dev/zero", "go depth 3", release=True,
            limits=address_space(2048)),
        uci("syzygy-odd", "setoption name SyzygyPath value /nonexistent", "setoption name SyzygyPath value /",
            "setoption name SyzygyPath value " + ":" * 5000, "setoption name SyzygyPath value {dir}/adir",
            "position fen 8/8/8/4k3/8/8/3KP3/8 w - - 0 1", "go depth 4", setup=files),
        uci("logfile-odd", "setoption name Debug Log File value /nonexistent/dir/q.log",
            "setoption name Debug Log File value {dir}/adir", "setoption name Debug Log File value /dev/full",
            "go depth 3", "setoption name Debug Log File value {dir}/q.log", "go depth 2", setup=files),
        uci("hash-max-in-1gb", "setoption name Hash value 65536", "go depth 4", release=True,
            limits=address_space(1024)),
    ]
    # Positions.
    for name, fen in BAD_FENS:
        cases.append(uci("fen-" + name, "position fen " + fen, "go perft 1", "isready", "go depth 3"))
    long_game = " ".join(["g1f3 g8f6 f3g1 f6g8"] * 600)
    cases += [
        uci("position-alone", "position", "position fen", "position moves e2e4", "position startpos fen " + START,
            "go depth 2"),
        uci("position-illegal-moves", "position startpos moves e2e5 e7e5", "position startpos moves e2e4 e2e4",
            "position startpos moves a1a1", "position startpos moves e7e5", "position startpos moves e2e4 zzzz",
            "position startpos moves e2e4 e7e5 e1g1", "position startpos moves e2e1q", "go depth 2"),
        uci("position-2400-plies", "position startpos moves " + long_game, "go depth 4"),
        uci("position-mate-and-stalemate", "position fen " + MATE, "go depth 5", "position fen " + STALEMATE,
            "go movetime 100", "go infinite", "stop", "go ponder", "ponderhit", wait=0.05),
        uci("fen-then-moves", "position fen " + START + " moves e2e4 e7e5 g1f3", "go perft 3", "go depth 3"),
        uci("chess960-fen", "setoption name UCI_Chess960 value true",
            "position fen bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf - 0 1 moves h1h1 g1h1",
            "position fen bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf - 0 1", "go depth 4"),
    ]
    # Clocks and limits.
    gos = ["wtime -1 btime -1", "wtime 0 btime 0", "wtime 0 winc 0", "movetime -5", "movetime 0", "depth -1",
           "depth 0", "nodes -1", "nodes 0", "mate 0", "mate -3", "wtime 2147483648 btime 2147483648",
           "wtime 99999999999999999999 movestogo 1", "wtime 1000 movestogo 0", "wtime 1000 movestogo -1",
           "wtime 1000 winc -1000", "wtime 1 winc 99999999999", "movestogo 5", "winc 100", "wtime abc btime",
           "depth", "movetime", "searchmoves", "searchmoves a1a8 h7h1", "perft 0", "perft -1", "depth 3 depth 4",
           "infinite depth 2", "ponder", "nodes 99999999999999999999 depth 3"]
    for text in gos:
        cases.append(uci("go-" + text.replace(" ", "_"), "position startpos", "go " + text, "isready", "stop",
                         wait=0.05))
    # Commands in the wrong state, stop and quit mid-search, end of input anywhere.
    cases += [
        uci("wrong-state", "ponderhit", "stop", "stop", "uci", "ucinewgame", "ucinewgame", "bench 1", "perft 2",
            "eval", "xboard", "new", "protover 2", "debug on", "register later", "go depth 2"),
        uci("go-twice", "go infinite", "go depth 3", "go infinite", "go movetime 50", "stop", wait=0.05),
        uci("commands-mid-search", "go infinite", "isready", "isready", "ucinewgame", "go infinite",
            "position startpos moves e2e4", "go infinite", "setoption name Hash value 8", "go infinite",
            "setoption name Threads value 4", "go infinite", "setoption name Clear Hash", "stop", wait=0.1),
        uci("ponder-then-stop", "position startpos moves e2e4", "go ponder wtime 1000 btime 1000", "stop",
            "go ponder wtime 1000 btime 1000", "ponderhit", "ponderhit", wait=0.1),
        uci("ponderhit-short-clock", "position startpos moves e2e4", "go ponder wtime 30 btime 30", "ponderhit",
            wait=0.05),
        uci("genfens-odd", "genfens", "genfens -1 seed 1 book None", "genfens 3 seed x book None",
            "genfens 3 seed 1 book /nonexistent", "genfens 99999999999999999999 seed 1 book None"),
        uci("genfens-huge", "genfens 2000000000 seed 1 book None"),
        Case("uci-quit-mid-search", timed(["uci", "position startpos", "go infinite", "quit"], 0.2)),
        Case("uci-eof-mid-search", timed(["uci", "position startpos", "go infinite"], 0.2)),
        Case("uci-eof-mid-ponder", timed(["uci", "position startpos", "go ponder wtime 5000 btime 5000"], 0.2)),
        Case("uci-eof-during-threads", timed(["uci", "setoption name Threads value 8", "go infinite"], 0.2)),
        raw("uci-eof-mid-line", b"uci\n", b"position startpos mo"),
        raw("uci-eof-mid-setoption", b"uci\n", b"setoption name Hash value 1"),
        raw("uci-eof-first-line", b"uc"),
        raw("uci-nothing", b""),
        Case("uci-isready-flood", timed(["uci", "go infinite"] + ["isready"] * 200 + ["stop", "isready", "quit"])),
        Case("uci-stop-flood", timed(["uci"] + ["go movetime 20", "stop"] * 40 + ["isready", "quit"], 0.01)),
    ]
    return cases


def xboard_cases(rng):
    cases = []
    for command, values in [("level", ["-1 -1 -1", "0 0 0", "40 abc 0", "0 99999999 99999", "-40 5 -1", "1"]),
                            ("time", ["-100", "0", "99999999999", "x"]), ("otim", ["-1", "99999999999"]),
                            ("st", ["0", "-1", "1e9", "x"]), ("sd", ["0", "-1", "9999", "x"]),
                            ("memory", ["0", "-1", "1"]), ("cores", ["0", "-1", "9999"])]:
        # A huge memory asks for half the machine: those are in memory-huge-in-1gb.
        extra = NUMBERS[:4] if command != "memory" else ["-2147483649", "x"]
        cases.append(xboard("%s-odd" % command, "new", *["%s %s" % (command, v) for v in values + extra],
                            "sd 2", "go"))
    cases += [
        # Tables beyond the machine's memory, on the Release build under a limit.
        xboard("memory-huge-in-1gb", "memory 99999999", "memory 2147483648", "memory 99999999999999999999", "sd 3",
               "go", release=True, limits=address_space(1024)),
        xboard("clock-zero-then-go", "new", "level 40 0 0", "time 0", "otim 0", "go", wait=0.1),
        xboard("clock-negative-then-go", "new", "time -5000", "otim -5000", "usermove e2e4", wait=0.2),
        xboard("st-tiny-game", "new", "st 0.01", "usermove e2e4", "usermove d2d4", wait=0.3),
        xboard("usermove-illegal", "new", "usermove e2e5", "usermove a1a1", "usermove e7e5", "usermove zz",
               "usermove", "usermove e2e4q", "force", "usermove e2e4", "usermove e2e4"),
        xboard("undo-remove-at-start", "new", "undo", "undo", "remove", "remove", "force", "undo", "sd 2", "go"),
        xboard("mate-stalemate-go", "setboard " + MATE, "go", "setboard " + STALEMATE, "go", "analyze", "exit",
               wait=0.1),
        xboard("analyze-abuse", "new", "analyze", ".", "exclude all", "include e2e4", "exclude zzzz", "include all",
               "usermove e2e4", "undo", "undo", "setboard " + STALEMATE, ".", "exit", "exit", wait=0.05),
        xboard("options-odd", "option MultiPV=0", "option MultiPV=65", "option Elo=99999", "option Style=fancy",
               "option Book Width=0", "option Nothing=1", "option =", "option", "option Evaluation",
               "option Book File=/nonexistent", "option Book File=/dev/zero", "sd 2", "go"),
        xboard("option-evalfile-folder", "option EvalFile={dir}/adir", "sd 2", "go", setup=files),
        xboard("option-evalfile-dev-zero", "option EvalFile=/dev/zero", "sd 2", "go", release=True,
               limits=address_space(2048)),
        xboard("option-logfile-odd", "option Log File=/nonexistent/x.log", "option Log File={dir}/adir",
               "option Log File=/dev/full", "sd 2", "go", setup=files),
        xboard("result-odd", "result", "result 1-0", "result x {y}", "new", "result 0-1 {" + "z" * 10000 + "}",
               "result 1/2-1/2"),
        xboard("variants", "variant crazyhouse", "variant", "variant fischerandom",
               "setboard bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w HFhf - 0 1", "sd 3", "go", "variant normal"),
        xboard("egtpath-odd", "egtpath", "egtpath syzygy", "egtpath syzygy /nonexistent", "egtpath syzygy /",
               "egtpath nalimov /tmp", "setboard 8/8/8/4k3/8/8/3KP3/8 w - - 0 1", "sd 3", "go"),
        xboard("playother-hard-easy", "new", "playother", "playother", "hard", "easy", "hard", "force", "go",
               "playother", wait=0.1),
        xboard("new-mid-search", "new", "go", "new", "go", "force", "new", "usermove e2e4", "new", wait=0.1),
        xboard("ping-mid-search", "new", "go", "ping 1", "ping 2", "?", "ping 3", wait=0.05),
        xboard("commands-idle", "?", "?", ".", "hint", "bk", "computer", "random", "post", "nopost", "draw",
               "accepted", "rejected", "name", "rating", "ics", "pause", "resume"),
        xboard("console-odd", "perft 0", "perft -1", "perft x", "bench -1", "bench x", "epd /nonexistent 1",
               "compilemb", "{dir}/none.pbk", "{dir}/out.bin", "clearlearning", "{dir}/adir", setup=files),
        xboard("setboard-960-rights", "variant fischerandom",
               "setboard rk6/8/8/8/8/8/8/RK5R w HAha - 0 1", "sd 3", "go"),
        xboard("long-game-force", "new", "force", *(["usermove g1f3", "usermove g8f6", "usermove f3g1",
                                                      "usermove f6g8"] * 150), "sd 3", "go"),
        raw("xboard-line-1mb", b"xboard\nprotover 2\n", b"usermove " + b"e" * (1 << 20) + b"\n", b"ping 9\n",
            b"quit\n"),
        raw("xboard-binary", b"xboard\nprotover 2\n", bytes(rng.randrange(256) for _ in range(4000)),
            b"\nping 9\n", b"quit\n"),
        raw("xboard-nul-crlf", b"xboard\r\nprotover 2\r\n", b"new\x00go\r\n", b"ping 9\r\n", b"quit\r\n"),
        Case("xboard-quit-mid-analyze", timed(["xboard", "protover 2", "analyze", "quit"], 0.2)),
        Case("xboard-eof-mid-search", timed(["xboard", "protover 2", "new", "go"], 0.2)),
        Case("xboard-eof-mid-analyze", timed(["xboard", "protover 2", "analyze"], 0.2)),
        Case("xboard-eof-pondering", timed(["xboard", "protover 2", "new", "hard", "usermove e2e4"], 0.5)),
        raw("xboard-eof-mid-line", b"xboard\nprotover 2\nsetboard 4k3/8/8"),
        raw("xboard-no-protover", b"new\n", b"sd 2\n", b"go\n", b"ping 4\n", b"quit\n"),
    ]
    for name, fen in BAD_FENS[:6]:
        cases.append(xboard("setboard-" + name, "setboard " + fen, "sd 2", "go"))
    return cases


def cases(rng):
    return uci_cases(rng) + xboard_cases(rng)
