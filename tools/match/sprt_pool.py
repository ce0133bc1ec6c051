#!/usr/bin/env python3
"""The log-likelihood ratio of an SPRT whose games were played in parts.

    tools/match/sprt_pool.py [--elo0 0] [--elo1 10] PART...

Each PART is a run's pentanomial count, five numbers joined by commas
("4,39,55,50,12": game pairs scoring 0, 1/2, 1, 3/2 and 2 points for the
new side), or a fastchess output file (`fastchess.txt`), whose last
"Ptnml(0-2)" line is read. A test that one session could not finish goes on
in the next with the same two builds and settings and another opening
order (SRAND for tools/match/sprt.sh); the parts' counts are added and the test is
decided on the sum, as if it had run in one go.

The ratio is the one fastchess reports: normalised Elo bounds, game pairs,
and the usual normal approximation,

    LLR = N (T1 - T0) (2 s - T0 - T1) / (2 var),  T = 1/2 + nElo / C * sqrt(2 var)

with N pairs, s their mean score (0..1), var its variance and
C = 800 / ln 10. The test passes at LLR >= ln((1 - beta) / alpha) and fails at
LLR <= ln(beta / (1 - alpha)): +-2.94 for alpha = beta = 0.05.
"""
import argparse
import math
import re
import sys

SCORES = (0.0, 0.25, 0.5, 0.75, 1.0)
PTNML = re.compile(r"Ptnml\(0-2\):\s*\[([\d,\s]+)\]")
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def read_part(text):
    if re.fullmatch(r"\d+(,\d+){4}", text):
        return [int(n) for n in text.split(",")]
    try:
        with open(text, encoding="utf-8", errors="replace") as f:
            found = PTNML.findall(ANSI.sub("", f.read()))
    except OSError as e:
        sys.exit(f"{text}: neither five counts joined by commas nor a readable file ({e.strerror})")
    if not found:
        sys.exit(f"{text}: no Ptnml(0-2) line")
    return [int(n) for n in found[-1].split(",")]


def llr(counts, elo0, elo1):
    pairs = sum(counts)
    if pairs == 0:
        return 0.0
    mean = sum(c * x for c, x in zip(counts, SCORES)) / pairs
    var = sum(c * (x - mean) ** 2 for c, x in zip(counts, SCORES)) / pairs
    if var == 0:
        return 0.0
    scale = math.sqrt(2 * var) / (800 / math.log(10))
    t0, t1 = 0.5 + elo0 * scale, 0.5 + elo1 * scale
    return pairs * (t1 - t0) * (2 * mean - t0 - t1) / (2 * var)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--elo0", type=float, default=0.0)
    parser.add_argument("--elo1", type=float, default=10.0)
    parser.add_argument("--alpha", type=float, default=0.05)
    parser.add_argument("--beta", type=float, default=0.05)
    parser.add_argument("parts", nargs="+")
    args = parser.parse_args()
    total = [0] * 5
    for part in args.parts:
        counts = read_part(part)
        print(f"{part}: {counts}")
        total = [a + b for a, b in zip(total, counts)]
    value = llr(total, args.elo0, args.elo1)
    upper = math.log((1 - args.beta) / args.alpha)
    lower = math.log(args.beta / (1 - args.alpha))
    verdict = "passed" if value >= upper else "failed" if value <= lower else "no verdict"
    print(f"pooled {total}: {2 * sum(total)} games, LLR {value:.2f} ({lower:.2f}, {upper:.2f}): {verdict}")


if __name__ == "__main__":
    main()
