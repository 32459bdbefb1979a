#!/usr/bin/env python3
"""Times tovrek-lib dump, export and tree beside their floor (text_floor: the
smallest program that reads the library file into a tree of its own and
writes the same text) on every shape make_library makes, each run
interleaved with the floor's, both writing to /dev/null on standard output.
Before any timing, each command's output is checked to be byte for byte the
floor's. The start-up of a process (the dump of a one-move library) is
measured apart, so that small sizes are not judged by it.

Goal: dump, export and tree within 1.5 x the floor on every shape and size.

  text_bench.py TOVREK_LIB TEXT_FLOOR MAKE_LIBRARY [--sizes N,N] [--runs R]
                [--shapes S,S] [--commands C,C]
                [--old OLD_TOVREK_LIB]
With --old, an older tovrek-lib is timed in the same rounds (before/after).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = ["random", "wide", "deep", "full_comments", "sized_comments", "marks"]
GOAL = 1.5
COMMANDS = ("dump", "export", "tree")


def option(args, name, default):
    return args[args.index(name) + 1] if name in args else default


def timed(command):
    start = time.perf_counter()
    status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


def same_output(a, b):
    """Both commands' standard output, compared as they come."""
    pa = subprocess.Popen(a, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    pb = subprocess.Popen(b, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    same, size = True, 0
    while True:
        x = pa.stdout.read(1 << 20)
        y = pb.stdout.read(1 << 20)
        if x != y:
            same = False
            break
        if not x:
            break
        size += len(x)
    pa.kill() if not same else None
    pb.kill() if not same else None
    pa.wait()
    pb.wait()
    return same, size


def main():
    tool, floor, make = (os.path.abspath(p) for p in sys.argv[1:4])
    args = sys.argv[4:]
    sizes = [int(n) for n in option(args, "--sizes", "1000000,10000000").split(",")]
    runs = int(option(args, "--runs", "5"))
    shapes = option(args, "--shapes", ",".join(SHAPES)).split(",")
    old = option(args, "--old", None)
    commands = option(args, "--commands", ",".join(COMMANDS)).split(",")
    work = tempfile.mkdtemp(prefix="tovrek-text-")
    ok = True
    try:
        tiny = os.path.join(work, "tiny.DAT")
        subprocess.run([make, "random", "1", tiny], check=True, stdout=subprocess.DEVNULL)
        starts = {"tovrek-lib": [], "floor": []}
        for _ in range(max(runs, 10)):
            starts["tovrek-lib"].append(timed([tool, "dump", tiny])[0])
            starts["floor"].append(timed([floor, "dump", tiny])[0])
        print("start-up (dump of one move): tovrek-lib %.1f ms, floor %.1f ms" %
              (1000 * statistics.median(starts["tovrek-lib"]), 1000 * statistics.median(starts["floor"])))
        for size in sizes:
            for shape in shapes:
                library = os.path.join(work, f"{shape}-{size}.DAT")
                subprocess.run([make, shape, str(size), library], check=True, stdout=subprocess.DEVNULL)
                for command in commands:
                    ours = [tool, command, library]
                    theirs = [floor, command, library]
                    same, text = same_output(ours, theirs)
                    if not same:
                        print(f"{command} {shape} {size}: the floor's text differs from tovrek-lib's")
                        ok = False
                        continue
                    times = {"new": [], "floor": [], "old": []}
                    status = 0
                    for _ in range(runs):
                        if old:
                            times["old"].append(timed([old, command, library])[0])
                        t, status = timed(ours)
                        times["new"].append(t)
                        times["floor"].append(timed(theirs)[0])
                    t = statistics.median(times["new"])
                    f = statistics.median(times["floor"])
                    verdict = "met" if t / f <= GOAL else "NOT MET"
                    line = (f"{command:6} {shape:14} {size:>9}: tovrek-lib {t:7.3f} s, floor {f:7.3f} s, "
                            f"{t / f:5.2f} x (goal <= {GOAL} x: {verdict})")
                    if old:
                        o = statistics.median(times["old"])
                        line += f"; before {o:7.3f} s ({o / f:5.2f} x)"
                    print(line + f"; same {text} bytes, exit {status}", flush=True)
                    ok = ok and t / f <= GOAL
                os.remove(library)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
