#!/usr/bin/env python3
"""Times tovrek-lib games on RenjuNet-style archives (.rif) of 10^4, 10^5 and
10^6 games beside the floor (records_floor rif, with rif_floor.cpp: the
smallest streaming reader that builds the same library), each run interleaved with the floor's, after
checking that both give the identical library; then the peak resident
memory of each at every size.

The archives are made here in the archive's form (players, rules and
tournaments first, then the games, each with its moves in a <move>
element): 10^4 distinct games of 30 moves from the centre, played again
and again with other players, ids and results, so that the library is the
same at every size while the file grows a hundredfold. Time must then grow
with the file (linear: the time a game, beyond the start-up of a run, within
1.3 x from 10^4 to 10^6 games) and memory not at all (flat: the peak at 10^6
within 1.1 x of that at 10^4). Goal: tovrek-lib within 1.5 x the floor.

Both sides run on a memory file system (/dev/shm where there is one), so
the sync of the library each writes costs nothing there.

  rif_bench.py TOVREK_LIB RECORDS_FLOOR [--runs R] [--largest N]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from records_bench import distinct_games, run, peak_of, same_library

DISTINCT = 10000
PLAYERS = 2000
TOURNAMENTS = 500


def point(x, y):
    """The h8 notation of column x and row y from the top."""
    return f"{chr(96 + x)}{16 - y}"


def write_archive(path, games):
    lines = [" ".join(point(x, y) for x, y in game) for game in distinct_games(DISTINCT, 30, 5)]
    results = ("1", "0", "0.5")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE database [\n<!ENTITY copy "&#169;">\n]>\n')
        f.write('<database date="20270102">\n<rules>\n')
        for r, name in enumerate(("RIF", "Yamaguchi", "Taraguchi-10", "Soosyrv-8", "Gomoku"), 1):
            f.write(f'<rule id="{r}" name="{name}" category="1" />\n')
        f.write("</rules>\n<players>\n")
        for p in range(1, PLAYERS + 1):
            f.write(f'<player id="{p}" name="Player" surname="N\u00f6mber {p}" country="{p % 40}" city="0" gender="1" />\n')
        f.write("</players>\n<tournaments>\n")
        for t in range(1, TOURNAMENTS + 1):
            f.write(f'<tournament id="{t}" name="Open {t} &copy;" country="1" city="1" year="2026" month="1" '
                    f'start="2026-01-01" end="2026-01-03" rule="1" rated="1" />\n')
        f.write("</tournaments>\n<games>\n")
        for g in range(games):
            f.write(f'<game id="{g + 1}" tournament="{g % TOURNAMENTS + 1}" round="{g % 9 + 1}" rule="{g % 5 + 1}" '
                    f'black="{g % PLAYERS + 1}" white="{(g * 7 + 3) % PLAYERS + 1}" bresult="{results[g % 3]}" '
                    f'btime="0" wtime="0" opening="{g % 26 + 1}" alt="" swap="">\n'
                    f"<move>{lines[g % DISTINCT]}</move>\n</game>\n")
        f.write("</games>\n</database>\n")


def times(tool, floor, cwd, runs):
    tool_times, floor_times = [], []
    for _ in range(runs):
        for out in ("TOOL.DAT", "FLOOR.DAT"):
            if os.path.exists(os.path.join(cwd, out)):
                os.remove(os.path.join(cwd, out))
        tool_times.append(run(tool, cwd)[0])
        t, _, floor_status = run(floor, cwd)
        floor_times.append(t)
        if floor_status != 0:
            sys.exit(f"the floor failed ({floor_status})")
    return statistics.median(tool_times), statistics.median(floor_times)


def main():
    tool_lib, records_floor = (os.path.abspath(a) for a in sys.argv[1:3])
    args = sys.argv[3:]
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 3
    largest = int(args[args.index("--largest") + 1]) if "--largest" in args else 1000000
    base = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="tovrek-rif-", dir=base)
    ok = True
    rows = []
    try:
        write_archive(os.path.join(work, "one.rif"), 1)
        start_tool, start_floor = times([tool_lib, "games", "one.rif", "-o", "TOOL.DAT", "--force"],
                                        [records_floor, "rif", "FLOOR.DAT", "one.rif"], work, max(runs, 5))
        sizes = [n for n in (10000, 100000, 1000000) if n <= largest]
        for n in sizes:
            write_archive(os.path.join(work, "a.rif"), n)
            size = os.path.getsize(os.path.join(work, "a.rif"))
            tool = [tool_lib, "games", "a.rif", "-o", "TOOL.DAT", "--force"]
            flo = [records_floor, "rif", "FLOOR.DAT", "a.rif"]
            for out in ("TOOL.DAT", "FLOOR.DAT"):
                if os.path.exists(os.path.join(work, out)):
                    os.remove(os.path.join(work, out))
            run(tool, work)
            run(flo, work)
            if not same_library(os.path.join(work, "TOOL.DAT"), os.path.join(work, "FLOOR.DAT")):
                sys.exit(f"{n} games: the floor's library differs from tovrek-lib's")
            library = os.path.getsize(os.path.join(work, "TOOL.DAT"))
            t, f = times(tool, flo, work, runs)
            os.remove(os.path.join(work, "TOOL.DAT"))
            tool_peak = peak_of([records_floor, "rss", *tool], work)
            os.remove(os.path.join(work, "FLOOR.DAT"))
            floor_peak = peak_of([records_floor, "rss", *flo], work)
            rows.append((n, size, library, t, f, tool_peak, floor_peak))
            os.remove(os.path.join(work, "a.rif"))
    finally:
        shutil.rmtree(work)
    print(f"start-up (a one-game archive): tovrek-lib {start_tool * 1000:.1f} ms, floor {start_floor * 1000:.1f} ms")
    print("| games | archive | library | tovrek-lib | floor | ratio | µs a game (tool, beyond start-up) | peak memory (tool / floor) |")
    print("|---|---|---|---|---|---|---|---|")
    for n, size, library, t, f, tp, fp in rows:
        ratio = t / f
        ok = ok and ratio <= 1.5
        per_game = (t - start_tool) / n * 1e6
        print(f"| {n} | {size / 1e6:.1f} MB | {library} bytes | {t:.3f} s | {f:.3f} s | {ratio:.2f} x | "
              f"{per_game:.2f} | {tp / 1024:.1f} / {fp / 1024:.1f} MiB |")
    print(f"goal: tovrek-lib within 1.5 x the floor: {'met' if ok else 'NOT MET'}")
    if len(rows) >= 2:
        first, last = rows[0], rows[-1]
        linear = ((last[3] - start_tool) / last[0]) / ((first[3] - start_tool) / first[0])
        flat = last[5] / first[5]
        print(f"linear: the time a game at {last[0]} games is {linear:.2f} x that at {first[0]} "
              f"(goal <= 1.3 x: {'met' if linear <= 1.3 else 'NOT MET'})")
        print(f"flat: the peak memory at {last[0]} games is {flat:.2f} x that at {first[0]} for a file "
              f"{last[1] / first[1]:.0f} x the size (goal <= 1.1 x: {'met' if flat <= 1.1 else 'NOT MET'})")
        ok = ok and linear <= 1.3 and flat <= 1.1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
