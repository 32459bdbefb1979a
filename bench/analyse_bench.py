#!/usr/bin/env python3
"""Times tovrek-lib analyse with the slow scripted engine (a fixed think time
a move) on a library of a few hundred leaves at -j 1, 2, 4 and 8, beside its
floor (bench/analyse_floor: the same positions asked of as many engines at
once over its own pipes), after checking that both get the same move at
every leaf.

The engine sleeps rather than thinks, so the work spreads over engines even
beyond the cores; the goals: the speed-up t(1) / t(N) at least 0.8 N for
every N up to the cores this process may use, and the tool at most 10%
behind its floor at every N.

  analyse_bench.py TOVREK_LIB ANALYSE_FLOOR ENGINE [--leaves N] [--think MS] [--jobs 1,2,4,8]
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

CENTRE = (8, 8)


def leaf_games(count, moves, seed):
    """count distinct games of moves moves from the centre, no point twice;
    eight moves can hold no five, so every one is asked."""
    rng = random.Random(seed)
    games, seen = [], set()
    while len(games) < count:
        taken, game = {CENTRE}, [CENTRE]
        x, y = CENTRE
        while len(game) < moves:
            nx, ny = min(15, max(1, x + rng.randint(-2, 2))), min(15, max(1, y + rng.randint(-2, 2)))
            if (nx, ny) in taken:
                continue
            taken.add((nx, ny))
            game.append((nx, ny))
            x, y = nx, ny
        if tuple(game) not in seen:
            seen.add(tuple(game))
            games.append(game)
    return games


def write_library(tool, work, count):
    names = []
    for i, game in enumerate(leaf_games(count, 8, 7)):
        name = os.path.join(work, f"{i}.psq")
        with open(name, "w", newline="\r\n") as f:
            f.write("\n".join(["Piskvorky 15x15, 11:11, 0"] + [f"{x},{y},0" for x, y in game] + ["-1", ""]))
        names.append(name)
    library = os.path.join(work, "LEAVES.DAT")
    done = subprocess.run([tool, "games", *names, "-o", library], capture_output=True)
    if done.returncode != 0:
        sys.exit(f"games failed: {done.stderr.decode()}")
    return library


def tree_of(tool, library):
    """(line, comment) of every move of the library, its line from the centre."""
    text = subprocess.run([tool, "dump", library], capture_output=True, check=True).stdout.decode()
    path, moves = [], []
    for row in text.splitlines():
        depth = (len(row) - len(row.lstrip(" "))) // 2
        move, _, comment = row.strip().partition(" ")
        path[depth:] = [move.rstrip("*")]
        moves.append((" ".join(path), comment))
    return moves


def leaves_of(moves):
    lines = [line for line, _ in moves]
    return [line for k, line in enumerate(lines) if k + 1 == len(lines) or not lines[k + 1].startswith(line + " ")]


def timed(command, **kwargs):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, **kwargs)
    return time.perf_counter() - start, done


def main():
    tool, floor, engine = (os.path.abspath(a) for a in sys.argv[1:4])
    args = sys.argv[4:]
    count = int(args[args.index("--leaves") + 1]) if "--leaves" in args else 300
    think = int(args[args.index("--think") + 1]) if "--think" in args else 20
    jobs = [int(n) for n in args[args.index("--jobs") + 1].split(",")] if "--jobs" in args else [1, 2, 4, 8]
    cores = len(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="tovrek-analyse-")
    ok = True
    try:
        library = write_library(tool, work, count)
        leaves = leaves_of(tree_of(tool, library))
        positions = "".join(line + "\n" for line in leaves)
        engine_words = [engine, "slow", str(think), "name=Slow"]
        print(f"{len(leaves)} leaves, the scripted engine thinking {think} ms a move; {cores} cores for this process")
        print("| engines | tovrek-lib analyse | speed-up (goal >= 0.8 N up to the cores) | floor | tool / floor (goal <= 1.10) |")
        print("|---:|---:|---:|---:|---:|")
        one = None
        for n in jobs:
            out = os.path.join(work, f"OUT{n}.DAT")
            t_tool, done = timed([tool, "analyse", library, "--engine", " ".join(engine_words), "-j", str(n),
                                  "--time", "5000", "-o", out])
            if done.returncode != 0:
                sys.exit(f"analyse -j {n} failed ({done.returncode}): {done.stderr.decode()}")
            t_floor, floor_done = timed([floor, str(n), "5000", *engine_words], input=positions.encode())
            if floor_done.returncode != 0:
                sys.exit(f"analyse_floor {n} failed ({floor_done.returncode})")
            # The same move at every leaf, before the times count.
            answered = sorted(line for line, comment in tree_of(tool, out) if comment == "engine Slow")
            expected = sorted(f"{line} {move}" for line, _, move in
                              (row.partition(": ") for row in floor_done.stdout.decode().splitlines()))
            if answered != expected:
                sys.exit(f"-j {n}: the tool's answers and the floor's differ")
            one = one or t_tool
            speed_up = one / t_tool
            ratio = t_tool / t_floor
            met_speed = n > cores or speed_up >= 0.8 * n
            met_floor = ratio <= 1.10
            ok &= met_speed and met_floor
            print(f"| {n} | {t_tool:.2f} s | {speed_up:.2f} {'met' if met_speed else 'MISSED'}"
                  f"{' (beyond the cores)' if n > cores else ''} | {t_floor:.2f} s | {ratio:.2f} "
                  f"{'met' if met_floor else 'MISSED'} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
