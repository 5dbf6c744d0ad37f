#!/usr/bin/env python3
"""Parallel-search scaling: runs the engine's `bench` with 1, 2, 4 and 8 threads
at the same depth and hash size and prints speed and time to depth as ratios to
one thread. A measurement, not a test: the figures depend on the machine.

usage: scripts/split_scaling.py [engine] [--depth 13] [--hash 64] [--threads 1,2,4,8] [--runs 1]
"""
import argparse
import os
import re
import subprocess
import sys


def run_bench(engine, hash_mb, threads, depth):
    result = subprocess.run([engine, "bench", str(hash_mb), str(threads), str(depth)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    fields = dict(re.findall(r"^(Total time \(ms\)|Nodes searched|Nodes/second)\s*:\s*(\d+)",
                             result.stderr, re.M))
    return int(fields["Total time (ms)"]), int(fields["Nodes searched"]), int(fields["Nodes/second"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine", nargs="?", default="build/release/ormolith")
    parser.add_argument("--depth", type=int, default=13)
    parser.add_argument("--hash", type=int, default=64)
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--runs", type=int, default=1, help="runs per thread count; the median time is kept")
    args = parser.parse_args()

    print(f"cores (nproc): {os.cpu_count()}, bench depth {args.depth}, Hash {args.hash} MB, runs {args.runs}")
    print(f"{'threads':>7} {'time ms':>9} {'nodes':>11} {'nps':>10} {'nps x':>6} {'speed-up':>8}")
    base = None
    for threads in (int(t) for t in args.threads.split(",")):
        runs = sorted((run_bench(args.engine, args.hash, threads, args.depth) for _ in range(args.runs)))
        time_ms, nodes, nps = runs[len(runs) // 2]
        if base is None:
            base = (time_ms, nps)
        print(f"{threads:>7} {time_ms:>9} {nodes:>11} {nps:>10} {nps / base[1]:>6.2f} {base[0] / time_ms:>8.2f}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
