#!/usr/bin/env python3
"""Speed of `ormolith annotate` against the same searches driven over UCI.

  scripts/annotate_speed.py selfplay --engine build/release/ormolith --games 200 --out build/selfplay.pgn
      plays games of the engine against itself (a weakened first few moves make them differ) and
      writes them as PGN (pgn-extract turns the coordinate moves into SAN)
  scripts/annotate_speed.py measure --engine build/release/ormolith --pgn build/selfplay.pgn --depth 8 \
      --jobs 1 4
      annotates the collection with each --jobs, then searches the same positions the way a driver
      script around a UCI engine does (one engine per job, "Clear Hash", "position ... moves ...",
      "go depth N"), and prints positions per second for both

A benchmark, not a test: figures depend on the machine and its load.
"""

import argparse
import concurrent.futures
import os
import subprocess
import tempfile
import time

from uci_engine import Engine

PGN_EXTRACT = "/usr/games/pgn-extract"


def self_play(engine_path, index, nodes, max_plies):
    engine = Engine(engine_path, [("Skill Level", "8")])
    moves, result = [], "*"
    try:
        for ply in range(max_plies):
            if ply == 8:
                engine.send("setoption name Skill Level value 20")
            engine.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
            engine.send(f"go nodes {nodes}")
            best = engine.read_until(lambda l: l.startswith("bestmove"), 60)[-1].split()[1]
            if best == "(none)":
                engine.send("d")
                checkers = [l for l in engine.read_until(lambda l: l.startswith("Legal moves"), 10)
                            if l.startswith("Checkers:")][0]
                result = ("0-1" if len(moves) % 2 == 0 else "1-0") if checkers.split()[1:] else "1/2-1/2"
                break
            moves.append(best)
    finally:
        engine.quit()
    tags = (f'[Event "Self-play"]\n[Site "?"]\n[Date "????.??.??"]\n[Round "{index + 1}"]\n'
            f'[White "Ormolith"]\n[Black "Ormolith"]\n[Result "{result}"]\n\n')
    return tags + " ".join(moves) + f" {result}\n\n"


def selfplay(args):
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        games = list(pool.map(lambda i: self_play(args.engine, i, args.nodes, args.plies), range(args.games)))
    with tempfile.NamedTemporaryFile("w", suffix=".pgn", delete=False) as lan:
        lan.write("".join(games))
    subprocess.run([PGN_EXTRACT, "-s", "-o" + args.out, lan.name], check=True)
    os.unlink(lan.name)


def positions_of(pgn):
    """Every position of every game's main line, the start included, as "position" arguments."""
    out = subprocess.run([PGN_EXTRACT, "-s", "-Wuci", "--nocomments", "--novars", "--notags", pgn],
                         capture_output=True, text=True, check=True).stdout
    positions = []
    for line in out.split("\n\n"):
        moves = [m for m in line.split() if m not in ("1-0", "0-1", "1/2-1/2", "*")]
        positions += ["startpos moves " + " ".join(moves[:k]) for k in range(len(moves) + 1)]
    return positions


def uci_driver(engine_path, positions, depth, jobs):
    def search_share(share):
        engine = Engine(engine_path, [("Threads", "1"), ("Hash", "16")])
        for p in share:
            engine.send("setoption name Clear Hash")
            engine.send("position " + p)
            engine.send(f"go depth {depth}")
            engine.read_until(lambda l: l.startswith("bestmove"), 600)
        engine.quit()
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(search_share, [positions[j::jobs] for j in range(jobs)]))
    return time.monotonic() - start


def measure(args):
    positions = positions_of(args.pgn)
    print(f"{len(positions)} positions, depth {args.depth}")
    for jobs in args.jobs:
        start = time.monotonic()
        subprocess.run([args.engine, "annotate", "--quiet", "--depth", str(args.depth), "--jobs", str(jobs),
                        "-o", os.devnull, args.pgn], check=True)
        annotate = time.monotonic() - start
        uci = uci_driver(args.engine, positions, args.depth, jobs)
        print(f"jobs {jobs:3}: annotate {len(positions) / annotate:8.1f} positions/s, "
              f"UCI driver {len(positions) / uci:8.1f} positions/s")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    play = sub.add_parser("selfplay")
    play.add_argument("--engine", required=True)
    play.add_argument("--games", type=int, default=200)
    play.add_argument("--nodes", type=int, default=3000)
    play.add_argument("--plies", type=int, default=160)
    play.add_argument("--jobs", type=int, default=4)
    play.add_argument("--out", required=True)
    run = sub.add_parser("measure")
    run.add_argument("--engine", required=True)
    run.add_argument("--pgn", required=True)
    run.add_argument("--depth", type=int, default=8)
    run.add_argument("--jobs", type=int, nargs="+", default=[1, os.cpu_count()])
    args = parser.parse_args()
    selfplay(args) if args.command == "selfplay" else measure(args)


if __name__ == "__main__":
    main()
