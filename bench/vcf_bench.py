#!/usr/bin/env python3
"""Times tovrek-lib vcf --all over every position of make_library's random
and wide libraries at 10^5 and 10^6 nodes, under freestyle and renju, on one
thread and on every core this process may use, after checking that the
marked copies the two write are the same bytes.

Goals: linear in the positions, t(10^6) / t(10^5) <= 11; and the work
spread over the cores, one thread's time / N threads' time >= N / 2.

  vcf_bench.py TOVREK_LIB MAKE_LIBRARY [--runs R] [--sizes N,N]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = ("random", "wide")
RULES = ("freestyle", "renju")


def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return time.perf_counter() - start, done


def timed(tool, library, rule, jobs, out, runs):
    times = []
    for _ in range(runs):
        if os.path.exists(out):
            os.remove(out)
        t, done = run([tool, "vcf", library, "--all", "--rule", rule, "--jobs", str(jobs), "-o", out])
        if done.returncode != 0:
            sys.exit(f"vcf --all {library} --rule {rule} --jobs {jobs} failed ({done.returncode}): {done.stderr.decode()}")
        times.append(t)
    return statistics.median(times), done.stdout.decode().splitlines()[0]


def main():
    tool, make = (os.path.abspath(a) for a in sys.argv[1:3])
    args = sys.argv[3:]
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 3
    sizes = [int(n) for n in args[args.index("--sizes") + 1].split(",")] if "--sizes" in args else [10**5, 10**6]
    cores = len(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="tovrek-vcf-")
    ok = True
    try:
        print(f"| shape | rule | positions | with a VCF | 1 thread | per position | {cores} threads | speed-up (goal >= {cores / 2:.1f}) |")
        print("|---|---|---:|---:|---:|---:|---:|---:|")
        times = {}
        for shape in SHAPES:
            for n in sizes:
                library = os.path.join(work, f"{shape}-{n}.dat")
                if subprocess.run([make, shape, str(n), library]).returncode != 0:
                    sys.exit(f"make_library {shape} {n} failed")
                for rule in RULES:
                    one_out, all_out = os.path.join(work, "one.dat"), os.path.join(work, "all.dat")
                    one, line = timed(tool, library, rule, 1, one_out, runs)
                    many, line_many = timed(tool, library, rule, cores, all_out, runs)
                    with open(one_out, "rb") as a, open(all_out, "rb") as b:
                        if line != line_many or a.read() != b.read():
                            sys.exit(f"{shape} {n} {rule}: one thread and {cores} wrote different copies")
                    found = line.split()[1]
                    speed_up = one / many
                    met = speed_up >= cores / 2
                    ok &= met
                    times[(shape, rule, n)] = one
                    print(f"| {shape} | {rule} | {n} | {found} | {one:.2f} s | {one / n * 1e6:.1f} us | {many:.2f} s "
                          f"| {speed_up:.1f} {'met' if met else 'MISSED'} |")
        if len(sizes) >= 2:
            small, large = min(sizes), max(sizes)
            for shape in SHAPES:
                for rule in RULES:
                    ratio = times[(shape, rule, large)] / times[(shape, rule, small)]
                    goal = 1.1 * large / small
                    met = ratio <= goal
                    ok &= met
                    print(f"linear, {shape} {rule}: t({large}) / t({small}) = {ratio:.1f} (goal <= {goal:.0f}) "
                          f"{'met' if met else 'MISSED'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
