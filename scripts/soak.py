#!/usr/bin/env python3
"""Self-play soak test: the engine plays fast games against itself under a clock.

Each game runs two engine processes (one per colour) and a third one as referee:
the referee replays the game with "position" and "d" to learn the legal moves,
checkers, halfmove clock and key of every position, so the script needs no chess
code of its own. A game fails on an illegal or missing move, a lost clock, a
crash or a time-out; it ends normally by mate, stalemate, the fifty-move rule,
threefold repetition or the ply limit.

Usage: scripts/soak.py --engine build/release/ormolith --games 100 [--jobs 3] [--threads 1]
"""

import argparse
import concurrent.futures
import sys
import time

from uci_engine import Engine, describe


def play_game(args, index):
    try:
        return play_one_game(args, index)
    except OSError as e:  # the engine could not be started
        return index, False, f"engine start failed: {e}"


def play_one_game(args, index):
    use_movestogo = args.movestogo_every and index % args.movestogo_every == 0
    options = [("Hash", args.hash), ("Threads", args.threads), ("Ponder", "false")]
    players = [Engine(args.engine, options), Engine(args.engine, options)]
    referee = Engine(args.engine)
    clock = [args.base_ms, args.base_ms]
    moves, keys = [], {}
    result = "draw by ply limit"
    try:
        for ply in range(args.max_plies):
            facts = describe(referee, moves)
            side = 0 if facts["Fen"].split()[1] == "w" else 1
            if not facts["Legal moves"]:
                result = ("mate, " + ("black" if side == 0 else "white") + " wins") if facts["Checkers"] else "stalemate"
                break
            if int(facts["Fen"].split()[4]) >= 100:
                result = "fifty-move draw"
                break
            keys[facts["Key"]] = keys.get(facts["Key"], 0) + 1
            if keys[facts["Key"]] >= 3:
                result = "repetition draw"
                break

            go = f"go wtime {clock[0]} btime {clock[1]} winc {args.inc_ms} binc {args.inc_ms}"
            if use_movestogo:
                go += f" movestogo {args.movestogo - (ply // 2) % args.movestogo}"
            engine = players[side]
            engine.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
            start = time.monotonic()
            engine.send(go)
            lines = engine.read_until(lambda l: l.startswith("bestmove "), clock[side] / 1000 + 5)
            used = int((time.monotonic() - start) * 1000)
            best = lines[-1].split()[1]
            if best == "(none)":
                return index, False, f"bestmove (none) with legal moves, ply {ply}"
            clock[side] -= used
            if clock[side] < 0:
                return index, False, f"time forfeit at ply {ply} ({used} ms used)"
            clock[side] += args.inc_ms
            if use_movestogo and (ply // 2) % args.movestogo == args.movestogo - 1:
                clock[side] += args.base_ms
            # Legal exactly when the referee's position changes.
            after = describe(referee, moves + [best])
            if after["Key"] == facts["Key"]:
                return index, False, f"illegal move {best} at ply {ply} after {' '.join(moves)}"
            moves.append(best)
    except (TimeoutError, EOFError) as e:
        return index, False, f"{e} at ply {len(moves)}"
    finally:
        statuses = [p.quit() for p in players] + [referee.quit()]
    if any(s != 0 for s in statuses):
        return index, False, f"exit statuses {statuses}"
    return index, True, f"{result} after {len(moves)} plies" + (" (movestogo)" if use_movestogo else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--games", type=int, default=100)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--base-ms", type=int, default=1000)
    parser.add_argument("--inc-ms", type=int, default=10)
    parser.add_argument("--movestogo", type=int, default=20, help="moves per control in movestogo games")
    parser.add_argument("--movestogo-every", type=int, default=3, help="every n-th game uses movestogo (0: none)")
    parser.add_argument("--max-plies", type=int, default=300)
    parser.add_argument("--hash", type=int, default=16)
    parser.add_argument("--threads", type=int, default=1, help="search threads of each player")
    args = parser.parse_args()

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for index, ok, text in pool.map(lambda i: play_game(args, i), range(args.games)):
            failures += not ok
            print(f"game {index + 1}: {'ok' if ok else 'FAILED'}: {text}", flush=True)
    print(f"{args.games} games, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
