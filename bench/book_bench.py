#!/usr/bin/env python3
"""Times the book engine's answers from the book beside the floor's
(book_floor: the smallest program answering the same move from the same
library), both driven through their pipes as a manager drives an engine:
the BOARD of a position of the library, turned and in another order, then
DONE, and the clock stops at the answer's move. The positions are the
floor's samples of the library's positions with replies; every answer of
the two is checked to be the same move before any is timed, then each
position is asked of both in turn, several rounds.

The start-up (the library read and its index built, up to the answer to
START 15) is measured apart, and the engines' resident memory after it.

Libraries: make_library's random shape at 10^6 and 10^7 nodes, and one of
10^6 nodes in which every position is reached by 24 lines (positions_bench's
transpositions: games played again in other orders and orientations), so
that each answer looks through many lines.

Goal: a book move within a millisecond at 10^7 nodes (the median and the
99th percentile of the answers).

  book_bench.py PBRAIN_TOVREK BOOK_FLOOR MAKE_LIBRARY [--sizes N,N] [--positions P] [--rounds R]
"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

import positions_bench  # the transpositions library and its writer


class Engine:
    def __init__(self, command):
        self.started = time.perf_counter()
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.pending = b""
        self.startup = None
        self.write("START 15\n")
        answer = self.answer(timeout=600)
        if answer != "OK":
            sys.exit(f"{command[0]}: START 15 answered {answer!r}")
        self.startup = time.perf_counter() - self.started

    def write(self, text):
        os.write(self.proc.stdin.fileno(), text.encode())

    def answer(self, timeout=10):
        """The next line that is no MESSAGE or DEBUG line."""
        while True:
            while b"\n" not in self.pending:
                ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
                if not ready:
                    sys.exit("no answer in time")
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    sys.exit("the engine ended")
                self.pending += chunk
            line, self.pending = self.pending.split(b"\n", 1)
            text = line.decode().rstrip("\r")
            if not text.startswith(("MESSAGE", "DEBUG")):
                return text

    def ask(self, board):
        """The answer to a board and the time from its first line to the answer."""
        start = time.perf_counter()
        self.write(board)
        move = self.answer()
        return move, time.perf_counter() - start

    def resident_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0

    def end(self):
        self.write("END\n")
        self.proc.wait(timeout=30)


def boards(samples):
    return ["BOARD\n" + "\n".join(position.split()) + "\nDONE\n" for position in samples]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def main():
    book, floor, make = (os.path.abspath(a) for a in sys.argv[1:4])
    args = sys.argv[4:]
    sizes = [int(n) for n in args[args.index("--sizes") + 1].split(",")] if "--sizes" in args else [10**6, 10**7]
    count = int(args[args.index("--positions") + 1]) if "--positions" in args else 2000
    rounds = int(args[args.index("--rounds") + 1]) if "--rounds" in args else 3
    work = tempfile.mkdtemp(prefix="tovrek-book-")
    ok = True
    try:
        libraries = [(f"{size} nodes", size) for size in sizes] + [("10^6 nodes of transpositions", None)]
        for title, size in libraries:
            library = os.path.join(work, f"R{size}.DAT")
            if size is not None:
                subprocess.run([make, "random", str(size), library], check=True, stdout=subprocess.DEVNULL)
            else:
                # Every position reached by lines in 24 orders and orientations.
                positions_bench.write_library(library, positions_bench.transpositions(10**6))
            samples = subprocess.run([floor, "sample", library, str(count), "29"], check=True,
                                     capture_output=True, text=True).stdout.splitlines()
            ours = Engine([book, "--book", library])
            theirs = Engine([floor, "engine", library])
            asked = boards(samples)
            # The same moves first, every one.
            for board, position in zip(asked, samples):
                a, b = ours.ask(board)[0], theirs.ask(board)[0]
                if a != b:
                    sys.exit(f"{title}: position {position}: pbrain-tovrek answers {a}, the floor {b}")
            times = {"ours": [], "floor": []}
            for _ in range(rounds):
                for board in asked:
                    times["ours"].append(ours.ask(board)[1])
                    times["floor"].append(theirs.ask(board)[1])
            memory = (ours.resident_mb(), theirs.resident_mb())
            ours.end()
            theirs.end()
            print(f"{title}: start-up (read + index) pbrain-tovrek {ours.startup:.2f} s, "
                  f"the floor {theirs.startup:.2f} s; resident {memory[0]:.0f} MB, the floor {memory[1]:.0f} MB")
            for who, name in (("ours", "pbrain-tovrek"), ("floor", "the floor")):
                t = times[who]
                print(f"  {name:14} {len(t)} book answers: median {statistics.median(t) * 1e6:.0f} us, "
                      f"p99 {percentile(t, 99) * 1e6:.0f} us, max {max(t) * 1e6:.0f} us")
            if size is not None and size >= 10**7:
                median, p99 = statistics.median(times["ours"]), percentile(times["ours"], 99)
                met = median < 1e-3 and p99 < 1e-3
                ok &= met
                print(f"  goal (a book move within 1 ms at 10^7 nodes, median and p99): {'met' if met else 'MISSED'}")
            os.remove(library)
    finally:
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
