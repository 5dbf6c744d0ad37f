#!/usr/bin/env python3
"""Prints the engine's speed table.

  scripts/speed_table.py [--runs N] [--threads 1,2,4,8,12] [--hash 128] [--depth 16] ENGINE [OTHER_ENGINE ...]

For each engine binary:
  - one thread: `ENGINE bench` against Ethereal's `bench` (Debian's ethereal-chess, installed when missing), run
    in turn, nodes per second as the median of the pairwise ratios;
  - `ENGINE bench 128 T 16` (hash, threads, depth) for every T: nodes/s and time to depth as ratios of medians
    against T = 1, and the threads' busy share where the engine reports it;
  - the machine's ceiling: T independent `ENGINE bench` runs at once, their summed nodes/s against one alone.
With several engines (say the old and the new binary) every measurement runs them in turn, so that both see the
same machine, and a last table compares them. Rows that need more cores than this process may use are skipped
and say so. Medians keep one slow run from moving a figure; the spread is printed beside them.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

ETHEREAL = "ethereal-chess"


def find_ethereal():
    for path in (shutil.which(ETHEREAL), "/usr/games/" + ETHEREAL):
        if path and os.access(path, os.X_OK):
            return path
    if os.geteuid() == 0 and shutil.which("apt-get"):
        print(f"Installing {ETHEREAL} ...", file=sys.stderr)
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", ETHEREAL],
                       stdout=subprocess.DEVNULL, check=False)
        for path in (shutil.which(ETHEREAL), "/usr/games/" + ETHEREAL):
            if path and os.access(path, os.X_OK):
                return path
    return None


def field(pattern, text, what):
    m = re.search(pattern, text)
    if not m:
        sys.exit(f"cannot read {what} from:\n{text[-2000:]}")
    return int(m.group(1))


def start_engine_bench(engine, args):
    return subprocess.Popen([engine, "bench", *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)


def finish_engine_bench(proc):
    err = proc.communicate()[1]
    ms = field(r"Total time \(ms\)\s*:\s*(\d+)", err, "the bench time")
    nodes = field(r"Nodes searched\s*:\s*(\d+)", err, "the bench nodes")
    # Which slider lookup the engine chose (engines before it was reported do not say).
    lookup = re.search(r"Slider attacks\s*:\s*(\w+)", err)
    # The share of the threads' time with work, reported with several threads (not by older engines).
    busy = re.search(r"Threads busy\s*:\s*(\d+)%", err)
    return {"ms": max(ms, 1), "nodes": nodes, "nps": nodes * 1000 / max(ms, 1),
            "lookup": lookup.group(1) if lookup else "not reported", "busy": int(busy.group(1)) if busy else None}


def engine_bench(engine, *args):
    return finish_engine_bench(start_engine_bench(engine, args))


def ethereal_bench(path):
    out = subprocess.run([path, "bench"], stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
    return field(r"NPS\s*:\s*(\d+)", out, "Ethereal's nodes per second")


def ceiling(engine, copies):
    procs = [start_engine_bench(engine, []) for _ in range(copies)]
    return sum(finish_engine_bench(p)["nps"] for p in procs)


def spread(values, fmt):
    return f"{fmt(statistics.median(values))} [{fmt(min(values))}..{fmt(max(values))}]"


def mnps(v):
    return f"{v / 1e6:.2f}M"


def ratio(v):
    return f"{v:.2f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("engines", nargs="+", help="engine binaries to measure, in turn")
    ap.add_argument("--runs", type=int, default=3, help="runs of every measurement (default 3)")
    ap.add_argument("--threads", default="1,2,4,8,12", help="thread counts of the scaling rows")
    ap.add_argument("--hash", default="128", help="hash megabytes of the scaling rows")
    ap.add_argument("--depth", default="16", help="depth of the scaling rows")
    ap.add_argument("--no-ethereal", action="store_true", help="leave out the comparison with Ethereal")
    opts = ap.parse_args()

    engines = [os.path.abspath(e) for e in opts.engines]
    for e in engines:
        if not os.access(e, os.X_OK):
            sys.exit(f"not an executable: {e}")
    cores = len(os.sched_getaffinity(0))
    counts = sorted({int(t) for t in opts.threads.split(",")} | {1})
    runnable = [t for t in counts if t <= cores]
    ethereal = None if opts.no_ethereal else find_ethereal()
    if not opts.no_ethereal and not ethereal:
        print(f"{ETHEREAL} is not installed and could not be: no Ethereal row", file=sys.stderr)

    one = {e: [] for e in engines}          # one-thread bench nodes/s
    vs_ethereal = {e: [] for e in engines}  # pairwise ratios against Ethereal
    ethereal_nps = []
    lookup = {}
    scaled = {(e, t): [] for e in engines for t in runnable}
    ceil = {(e, t): [] for e in engines for t in runnable if t > 1}

    for run in range(opts.runs):
        print(f"run {run + 1} of {opts.runs}", file=sys.stderr)
        for e in engines:
            result = engine_bench(e)
            nps = result["nps"]
            lookup[e] = result["lookup"]
            one[e].append(nps)
            if ethereal:
                eth = ethereal_bench(ethereal)
                ethereal_nps.append(eth)
                vs_ethereal[e].append(nps / eth)
        for t in runnable:
            for e in engines:
                scaled[(e, t)].append(engine_bench(e, opts.hash, str(t), opts.depth))
        for t in runnable:
            if t > 1:
                for e in engines:
                    ceil[(e, t)].append(ceiling(e, t))

    print(f"\nMachine: {cores} usable cores; {opts.runs} runs of each measurement; median [min..max]\n")
    for e in engines:
        print(f"## {e} (slider attacks: {lookup[e]})\n")
        base_nps = statistics.median(one[e])
        if ethereal:
            print(f"One thread, `bench`: {spread(one[e], mnps)} nodes/s; Ethereal {spread(ethereal_nps, mnps)}; "
                  f"ratio {spread(vs_ethereal[e], ratio)}\n")
        else:
            print(f"One thread, `bench`: {spread(one[e], mnps)} nodes/s\n")
        one_ms = statistics.median(r["ms"] for r in scaled[(e, 1)])
        one_nps = statistics.median(r["nps"] for r in scaled[(e, 1)])
        print("| threads | nodes/s | nodes/s x | time-to-depth x | threads busy | ceiling x (T one-thread benches) |")
        print("|---|---|---|---|---|---|")
        for t in counts:
            if t not in runnable:
                print(f"| {t} | skipped: this machine lets the script use only {cores} cores | | | | |")
                continue
            runs = scaled[(e, t)]
            nps = [r["nps"] for r in runs]
            ttd = one_ms / statistics.median(r["ms"] for r in runs)
            busy = [r["busy"] for r in runs if r["busy"] is not None]
            b = spread(busy, lambda v: f"{v:.0f}%") if busy else "-"
            c = "1.00" if t == 1 else spread([v / base_nps for v in ceil[(e, t)]], ratio)
            print(f"| {t} | {spread(nps, mnps)} | {ratio(statistics.median(nps) / one_nps)} | {ratio(ttd)} | {b} "
                  f"| {c} |")
        print()

    if len(engines) > 1:
        first = engines[0]
        print(f"## Against {first} (ratios of medians; above 1 is faster)\n")
        print("| engine | one thread nodes/s | " + " | ".join(f"{t} threads time-to-depth" for t in runnable) + " |")
        print("|---|---|" + "---|" * len(runnable))
        for e in engines[1:]:
            cells = [ratio(statistics.median(one[e]) / statistics.median(one[first]))]
            for t in runnable:
                cells.append(ratio(statistics.median(r["ms"] for r in scaled[(first, t)]) /
                                   statistics.median(r["ms"] for r in scaled[(e, t)])))
            print(f"| {e} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
