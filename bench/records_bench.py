#!/usr/bin/env python3
"""Times tovrek-lib games on 100,000 .psq records and import of one large
SGF beside the floor (records_floor: the smallest program that builds the
same library), each run interleaved with the floor's, and checks that both
give the identical library. Then the resident memory of the import, as its
peak less that of an import of a tiny file, against the input's size.

Then import of tovrek-lib's own export of a library of each shape (random,
wide, deep; made by make_library beside the floor), one game tree with
variations, beside the floor, in time and in resident memory.

Goals: games and import each within 1.3 x the floor, the import's resident
memory within 1.2 x the floor's (the input and the library). The floor owns
its tree and its writer, and syncs the file it writes as tovrek-lib does.
The start-up of each program (an import of a one-move file) is measured and
reported apart, so that small sizes are not judged by it.

Every record is its own game of 30 (.psq) or 40 (SGF) moves from the
centre, so every move of every record is read and added (the pool grows for
them), and the library is the same for every reader.

  records_bench.py TOVREK_LIB RECORDS_FLOOR [--games N] [--runs R] [--export-moves M]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CENTRE = (8, 8)


def distinct_games(count, moves, seed):
    """count games of moves moves each on the 15 x 15 board, from the centre,
    no point taken twice."""
    rng = random.Random(seed)
    games = []
    for _ in range(count):
        taken = {CENTRE}
        game = [CENTRE]
        x, y = CENTRE
        while len(game) < moves:
            nx = min(15, max(1, x + rng.randint(-2, 2)))
            ny = min(15, max(1, y + rng.randint(-2, 2)))
            if (nx, ny) in taken:
                nx, ny = rng.randint(1, 15), rng.randint(1, 15)
                if (nx, ny) in taken:
                    continue
            taken.add((nx, ny))
            game.append((nx, ny))
            x, y = nx, ny
        games.append(game)
    return games


def write_psq(folder, n):
    games = distinct_games(n, 30, 1)
    rng = random.Random(2)
    names = []
    os.makedirs(folder)
    for i in range(n):
        game = games[i]
        lines = ["Piskvorky 15x15, 11:11, 0"]
        lines += [f"{x},{y},{rng.randint(0, 5000)}" for x, y in game]
        lines += ["pbrain-first.zip", "pbrain-second.zip", "-1", ""]
        name = os.path.join(folder, f"{i}.psq")
        with open(name, "w", newline="\r\n") as f:
            f.write("\n".join(lines))
        names.append(name)
    return names


def write_sgf(path, n):
    games = distinct_games(n, 40, 3)
    rng = random.Random(4)
    with open(path, "w") as f:
        for i in range(n):
            game = games[i]
            f.write(f"(;FF[4]GM[4]SZ[15]CA[UTF-8]PB[Player {i % 97}]PW[Player {i % 89}]RE[B+]\n")
            for k, (x, y) in enumerate(game):
                colour = "B" if k % 2 == 0 else "W"
                f.write(f";{colour}[{chr(96 + x)}{chr(96 + y)}]{colour}L[{rng.randint(1, 300)}]")
            f.write(")\n")


def run(command, cwd):
    """Wall time and peak resident memory (KiB) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def peak_of(command, cwd):
    """The peak resident memory (KiB) of a command started by the floor's
    small process (a child inherits its parent's high-water mark)."""
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return int(done.stdout.split()[-1])


def same_library(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def compare(what, tool, floor, cwd, runs, goal):
    tool_times, floor_times = [], []
    for _ in range(runs):
        for out in ("TOOL.DAT", "FLOOR.DAT"):
            if os.path.exists(os.path.join(cwd, out)):
                os.remove(os.path.join(cwd, out))
        t, _, tool_status = run(tool, cwd)
        f, _, floor_status = run(floor, cwd)
        tool_times.append(t)
        floor_times.append(f)
        if floor_status != 0:
            sys.exit(f"{what}: the floor failed ({floor_status})")
    if not same_library(os.path.join(cwd, "TOOL.DAT"), os.path.join(cwd, "FLOOR.DAT")):
        sys.exit(f"{what}: the floor's library differs from tovrek-lib's")
    t = statistics.median(tool_times)
    f = statistics.median(floor_times)
    ratio = t / f
    verdict = "met" if ratio <= goal else "NOT MET"
    print(f"{what}: tovrek-lib {t:.3f} s, floor {f:.3f} s, {ratio:.2f} x (goal <= {goal} x: {verdict}); "
          f"same library ({os.path.getsize(os.path.join(cwd, 'TOOL.DAT'))} bytes), exit {tool_status}")
    return ratio <= goal


def startup(tool_lib, floor, cwd, runs):
    """The time of each side on a one-move file: what a process costs to
    start, apart from the work it does."""
    tool_times, floor_times = [], []
    for _ in range(max(runs, 5)):
        for out in ("TINY.DAT", "TINYF.DAT"):
            if os.path.exists(os.path.join(cwd, out)):
                os.remove(os.path.join(cwd, out))
        tool_times.append(run([tool_lib, "import", "tiny.sgf", "-o", "TINY.DAT", "--force"], cwd)[0])
        floor_times.append(run([floor, "sgf", "TINYF.DAT", "tiny.sgf"], cwd)[0])
    os.remove(os.path.join(cwd, "TINYF.DAT"))
    print(f"start-up (an import of one move): tovrek-lib {statistics.median(tool_times) * 1000:.1f} ms, "
          f"floor {statistics.median(floor_times) * 1000:.1f} ms")


def main():
    tool_lib, floor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    n = 100000
    runs = 3
    args = sys.argv[3:]
    if "--games" in args:
        n = int(args[args.index("--games") + 1])
    if "--runs" in args:
        runs = int(args[args.index("--runs") + 1])
    export_moves = 1000000
    if "--export-moves" in args:
        export_moves = int(args[args.index("--export-moves") + 1])
    work = tempfile.mkdtemp(prefix="tovrek-records-")
    try:
        names = [os.path.relpath(p, work) for p in write_psq(os.path.join(work, "g"), n)]
        ok = compare(f"games of {n} .psq records", [tool_lib, "games", *names, "-o", "TOOL.DAT", "--force"],
                     [floor, "psq", "FLOOR.DAT", *names], work, runs, 1.3)
        shutil.rmtree(os.path.join(work, "g"))
        write_sgf(os.path.join(work, "big.sgf"), n)
        size = os.path.getsize(os.path.join(work, "big.sgf"))
        ok = compare(f"import of a {size / 1e6:.1f} MB SGF of {n} games",
                     [tool_lib, "import", "big.sgf", "-o", "TOOL.DAT", "--force"],
                     [floor, "sgf", "FLOOR.DAT", "big.sgf"], work, runs, 1.3) and ok
        # The floor holds the input and the library, as any reader must: the
        # import's peak against the floor's, each less what a tiny import takes.
        with open(os.path.join(work, "tiny.sgf"), "w") as f:
            f.write("(;FF[4]GM[4];B[hh])\n")
        startup(tool_lib, floor, work, runs)
        base = peak_of([floor, "rss", tool_lib, "import", "tiny.sgf", "-o", "TINY.DAT", "--force"], work)
        peak = peak_of([floor, "rss", tool_lib, "import", "big.sgf", "-o", "TOOL.DAT", "--force"], work)
        os.remove(os.path.join(work, "FLOOR.DAT"))
        floor_peak = peak_of([floor, "rss", floor, "sgf", "FLOOR.DAT", "big.sgf"], work)
        os.remove(os.path.join(work, "TINY.DAT"))
        floor_base = peak_of([floor, "rss", floor, "sgf", "TINY.DAT", "tiny.sgf"], work)
        ratio = (peak - base) / (floor_peak - floor_base)
        verdict = "met" if ratio <= 1.2 else "NOT MET"
        print(f"import's resident memory: {(peak - base) / 1024:.1f} MiB beyond a tiny import, the floor's "
              f"(the {size / 1e6:.1f} MB input and the library) {(floor_peak - floor_base) / 1024:.1f} MiB: "
              f"{ratio:.2f} x (goal <= 1.2 x: {verdict})")
        ok = ok and ratio <= 1.2
        make_library = os.path.join(os.path.dirname(floor), "make_library")
        for shape in ("random", "wide", "deep"):
            subprocess.run([make_library, shape, str(export_moves), "LIB.DAT"], cwd=work, check=True)
            subprocess.run([tool_lib, "export", "LIB.DAT", "-o", "lib.sgf", "--force"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            ok = compare(f"import of the export of a {shape} library of {export_moves} moves",
                         [tool_lib, "import", "lib.sgf", "-o", "TOOL.DAT", "--force"],
                         [floor, "sgf", "FLOOR.DAT", "lib.sgf"], work, max(runs, 5), 1.3) and ok
            # One game tree of the whole library: its peak beside the floor's,
            # each less what a tiny import takes.
            tree_peak = peak_of([floor, "rss", tool_lib, "import", "lib.sgf", "-o", "TOOL.DAT", "--force"], work)
            os.remove(os.path.join(work, "FLOOR.DAT"))
            tree_floor = peak_of([floor, "rss", floor, "sgf", "FLOOR.DAT", "lib.sgf"], work)
            ratio = (tree_peak - base) / (tree_floor - floor_base)
            verdict = "met" if ratio <= 1.2 else "NOT MET"
            print(f"  its resident memory: {(tree_peak - base) / 1024:.1f} MiB beyond a tiny import, the floor's "
                  f"{(tree_floor - floor_base) / 1024:.1f} MiB: {ratio:.2f} x (goal <= 1.2 x: {verdict})")
            ok = ok and ratio <= 1.2
    finally:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
