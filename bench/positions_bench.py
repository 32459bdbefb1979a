#!/usr/bin/env python3
"""Times tovrek-lib info, positions and positions --fold beside the floor of
the position classification (positions_floor: the smallest program that
computes the same counts of info, "distinct positions" line and the same
listing), each run
interleaved with the floor's, after checking that both give the same line and
the same bytes. Libraries: make_library's random, wide, deep and
full_comments shapes at 10^6 and 10^7 nodes, and one of many transpositions
(games whose moves are played again in other orders and orientations, made
here) at 10^6 so that the listings are long.

Goals: each command within 1.5 x the floor, and t(10^7) / t(10^6) <= 11.
The start-up of a process (its dynamic libraries) is measured on a library
of one move and reported apart.

  positions_bench.py TOVREK_LIB POSITIONS_FLOOR MAKE_LIBRARY [--runs R] [--sizes N,N]
"""
import itertools
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

COMMANDS = (["info"], ["positions"], ["positions", "--fold"])
SHAPES = ("random", "wide", "deep", "full_comments")


def square(x, y):
    return x + 16 * (y - 1)


def turned(s, q):
    u, v = (q & 15) - 8, q // 16 + 1 - 8
    a, b, c, d = ((1, 0, 0, 1), (0, -1, 1, 0), (-1, 0, 0, -1), (0, 1, -1, 0),
                  (-1, 0, 0, 1), (1, 0, 0, -1), (0, 1, 1, 0), (0, -1, -1, 0))[s]
    return square(a * u + b * v + 8, c * u + d * v + 8)


def write_library(path, lines):
    """The tree of the lines (each from the centre) in the editor's format:
    a record (square, flags) a node in pre-order, replies in ascending order."""
    tree = {}
    for line in lines:
        node = tree
        for q in line:
            node = node.setdefault(q, {})
    out = bytearray()
    # (square, children, has a later sibling)
    stack = [(120, tree, False)]
    while stack:
        q, children, sibling = stack.pop()
        out += bytes([q, (0x80 if sibling else 0) | (0 if children else 0x40)])
        replies = sorted(children)
        for i in reversed(range(len(replies))):
            stack.append((replies[i], children[replies[i]], i + 1 < len(replies)))
    with open(path, "wb") as f:
        f.write(out)


def transpositions(nodes, seed=7):
    """Games near the centre; each is played again with moves of one side
    swapped and in all eight orientations, until about `nodes` moves."""
    rng = random.Random(seed)
    lines, count = [], 0
    while count < nodes:
        game = []
        while len(game) < 12:
            reach = 2 + len(game) // 3
            q = square(min(15, max(1, 8 + rng.randint(-reach, reach))), min(15, max(1, 8 + rng.randint(-reach, reach))))
            if q != 120 and q not in game:
                game.append(q)
        for first, second in itertools.islice(itertools.permutations(range(0, 6, 2), 2), 3):
            g = list(game)
            g[first], g[second] = g[second], g[first]
            for s in range(8):
                lines.append([turned(s, q) for q in g])
                count += 13
    return lines


def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.stdout, done.returncode


def info_counts(text):
    """info's counts: its first line without the file's name, the distinct
    positions and the repeats, as the floor prints them."""
    lines = text.decode().splitlines()
    if not lines:
        return []
    return [lines[0].split(": ", 1)[-1]] + [l for l in lines[1:] if l.startswith("  distinct positions")
                                           or l.endswith("moves on a square their line already holds")]


def measure(tool, floor, command, library, runs):
    _, tool_out, _ = run([tool, *command, library])
    _, floor_out, floor_status = run([floor, *command, library])
    if floor_status != 0:
        sys.exit(f"{command} {library}: the floor failed ({floor_status})")
    same = info_counts(tool_out) == info_counts(floor_out) if command == ["info"] else tool_out == floor_out
    if not same or (command == ["info"] and len(info_counts(tool_out)) < 2):
        sys.exit(f"{' '.join(command)} {library}: the floor's output differs from tovrek-lib's")
    tool_times, floor_times = [], []
    for _ in range(runs):
        tool_times.append(run([tool, *command, library])[0])
        floor_times.append(run([floor, *command, library])[0])
    return statistics.median(tool_times), statistics.median(floor_times), len(tool_out)


def main():
    tool, floor, make = (os.path.abspath(a) for a in sys.argv[1:4])
    args = sys.argv[4:]
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
    sizes = [int(n) for n in args[args.index("--sizes") + 1].split(",")] if "--sizes" in args else [10**6, 10**7]
    work = tempfile.mkdtemp(prefix="tovrek-positions-")
    ok = True
    try:
        tiny = os.path.join(work, "tiny.dat")
        write_library(tiny, [[]])
        start_tool = statistics.median(run([tool, "info", tiny])[0] for _ in range(9))
        start_floor = statistics.median(run([floor, "info", tiny])[0] for _ in range(9))
        print(f"start-up on a library of one move: tovrek-lib info {start_tool * 1000:.1f} ms, "
              f"the floor {start_floor * 1000:.1f} ms (included in every figure below)")
        libraries = []
        for shape in SHAPES:
            for n in sizes:
                path = os.path.join(work, f"{shape}-{n}.dat")
                if subprocess.run([make, shape, str(n), path]).returncode != 0:
                    sys.exit(f"make_library {shape} {n} failed")
                libraries.append((shape, n, path))
        path = os.path.join(work, "transpositions.dat")
        write_library(path, transpositions(min(sizes)))
        libraries.append(("transpositions", min(sizes), path))
        print("| command | shape | nodes | tovrek-lib | floor | ratio (goal <= 1.5) | output bytes |")
        print("|---|---|---:|---:|---:|---:|---:|")
        times = {}
        for shape, n, path in libraries:
            for command in COMMANDS:
                t, f, size = measure(tool, floor, command, path, runs)
                times[(" ".join(command), shape, n)] = t
                met = t / f <= 1.5
                ok = ok and met
                print(f"| {' '.join(command)} | {shape} | {n} | {t:.3f} s | {f:.3f} s | {t / f:.2f} "
                      f"{'met' if met else 'NOT MET'} | {size} |", flush=True)
        if len(sizes) >= 2:
            small, large = sizes[0], sizes[-1]
            goal = 11 * (large / small) / 10
            for shape in SHAPES:
                for command in COMMANDS:
                    c = " ".join(command)
                    growth = times[(c, shape, large)] / times[(c, shape, small)]
                    met = growth <= goal
                    ok = ok and met
                    print(f"{c} on {shape}: t({large}) / t({small}) = {growth:.1f} (goal <= {goal:g}: "
                          f"{'met' if met else 'NOT MET'})")
    finally:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
