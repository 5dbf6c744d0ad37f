#!/usr/bin/env python3
"""Strength calibration: matches between Ormolith's strength settings and installed engines.

Plays the pairs asked for at one time control, every opening line of
scripts/data/openings.txt once with each engine on White, and appends one JSON
line per game to the results file (a rerun skips the games already in it, so an
interrupted run resumes). Then it prints, from every game in the results file:
each pair's score and Elo difference with a 95% error bar, and a rating per
player fitted to all pairs at once, placed on the published scale by the mean
of the anchors' ratings.

Players: skillN (Ormolith at Skill Level N), eloN (Ormolith with UCI_LimitStrength
and UCI_Elo N), toga2, gnuchess, ethereal (UCI), phalanx, fairymax (xboard). Every
engine uses one thread (or --threads), 16 MB of hash, no pondering and no book of its own. A results
file may hold games at several time controls: each control is fitted on its own.
Weakened peers for the bottom of the scale: gnuchess-dN and fairymax-dN search to depth N
at most (UCI "go depth N", xboard "sd N"); phalanx-nN searches at most N nodes a second
(its -n; Phalanx ignores "sd", and its easy levels think 0.4-1.4 s a move whatever the
control, too slow for a time per move).

The control is a clock (--base-ms and --inc-ms, recorded as "4+0.05") or a fixed time per
move (--movetime-ms N, recorded as "mt100"): UCI engines get "go movetime N"; Phalanx
gets "st" with N in seconds, which it takes as fractions; Fairy-Max reads "st" in whole
seconds only, and its "st" behaves like one move per control with that time left, so it
gets "level 1 0:01 0" and "time" of N before each move. At a time per move a move that
takes more than N + MOVETIME_MARGIN_MS ms loses on time; each record keeps the mean time
each side took per move ("think_ms").

As in scripts/soak.py, a third Ormolith process referees every game: it replays the
moves with "position" and "d", so a move is legal exactly when the position changes.
A game ends by mate, stalemate, the fifty-move rule, threefold repetition,
insufficient material (no pawn, rook or queen and at most one minor piece), a
ply cap (a draw), a lost clock, an illegal move, a resignation or a crash.

Usage:
  scripts/calibrate_strength.py --engine build/release/ormolith --results games.jsonl \\
      --pair skill20:toga2 --pair skill20:skill17 ... [--games 100] [--jobs 5]
  scripts/calibrate_strength.py --results games.jsonl          # the tables only
  scripts/calibrate_strength.py --engine ... --results check.jsonl --pair elo2400:phalanx \
      --predict-from games.jsonl                                # a check match against a calibration
  scripts/calibrate_strength.py --engine ... --results movetime.jsonl --movetime-ms 100 \
      --pair skill2:skill0 --pair skill0:fairymax-d2 ...        # at 100 ms a move
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import threading
import time

from uci_engine import ChildProcess, Engine, describe

HASH_MB = 16
# Lateness a fixed time per move forgives before it counts as lost on time: the engines
# overrun a little, and a loaded machine delays the reply without any engine at fault.
MOVETIME_MARGIN_MS = 1000

# Published ratings the scale is placed by: CCRL 40/15 (see the README). GNU Chess 6
# is built on Fruit 2.1 and takes its figure.
ANCHORS = {"toga2": 2849, "gnuchess": 2695}
# Published figures of engines the fit does not hold at a fixed rating, for check
# matches at a control whose fit did not place them (Ethereal's is on CCRL Blitz).
PUBLISHED = {"ethereal": 3391, "phalanx": 2656}

# The settings of the engine's tables (src/search/strength.h), weakest first, and the
# player that plays each: skillN plays level N; the lowered-weakness rows were played
# as eloN by an engine whose one table mapped N onto them.
TABLE_ROWS = [(0, 120, "skill0"), (2, 116, "skill2"), (5, 110, "skill5"), (8, 104, "skill8"),
              (11, 98, "skill11"), (14, 92, "skill14"), (17, 86, "skill17"), (18, 84, "skill18"),
              (19, 82, "skill19"), (19, 40, "elo3076"), (19, 10, "elo3093"), (20, 80, "skill20")]
# At a time per move the engine reads its per-move tables. While the 100 ms one was
# its only one, it mapped these ratings onto the lowered-weakness rows at every move
# time, so the games at other move times played those rows under these names.
MOVETIME_ROW_PLAYERS = {"elo3076": "elo3125", "elo3093": "elo3162"}


def program(name):
    """Full path of an installed program; Debian puts the engines in /usr/games."""
    found = shutil.which(name) or shutil.which(name, path="/usr/games")
    if not found:
        raise OSError(f"{name} is not installed")
    return found


class UciPlayer(ChildProcess):
    def __init__(self, argv, options, movetime_ms=None, depth=None):
        super().__init__(argv)
        self.movetime_ms = movetime_ms
        self.depth = depth
        self.send("uci")
        self.read_until(lambda l: l == "uciok", 20)
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("ucinewgame")
        self.send("isready")
        self.read_until(lambda l: l == "readyok", 20)

    def play(self, moves, clock, inc_ms, side):
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        limit = f" depth {self.depth}" if self.depth else ""
        if self.movetime_ms:
            self.send(f"go{limit} movetime {self.movetime_ms}")
            allowed_ms = self.movetime_ms
        else:
            self.send(f"go{limit} wtime {clock[0]} btime {clock[1]} winc {inc_ms} binc {inc_ms}")
            allowed_ms = clock[side]
        lines = self.read_until(lambda l: l.startswith("bestmove"), allowed_ms / 1000 + 5)
        self.score = last_score(lines)
        words = lines[-1].split()
        return words[1] if len(words) > 1 else "(none)"


def last_score(lines):
    """The last reported score, side to move's view: centipawns as an int, a mate as
    "m3" or "m-3", None when the engine reported none."""
    for line in reversed(lines):
        words = line.split()
        if words[:1] == ["info"] and "score" in words[:-2]:
            kind, value = words[words.index("score") + 1:words.index("score") + 3]
            return int(value) if kind == "cp" else f"m{value}"
    return None


class XboardPlayer(ChildProcess):
    """An xboard engine kept in step with the game: moves are sent as they are made."""

    def __init__(self, argv, args, depth=None, whole_second_st=False):
        """whole_second_st: the engine reads "st" in whole seconds, so a time per move is
        given as one move per control with that time left (see the module's notes)."""
        super().__init__(argv)
        self.movetime_ms = getattr(args, "movetime_ms", None)
        self.time_per_move = self.movetime_ms and whole_second_st
        self.send("xboard")
        self.send("protover 2")
        features = ""
        try:
            for line in self.read_until(lambda l: "done=1" in l, 5):
                features += " " + line
        except TimeoutError:
            pass  # an engine without protocol 2 answers nothing
        self.usermove = "usermove=1" in features
        if self.time_per_move:
            control = "level 1 0:01 0"
        elif self.movetime_ms:
            control = f"st {self.movetime_ms / 1000:g}"
        else:
            base_ms, inc_ms = args.base_ms, args.inc_ms
            control = f"level 0 {base_ms // 60000}:{base_ms // 1000 % 60:02d} {inc_ms / 1000:g}"
        for command in ("new", "easy", "nopost", control, "force"):
            self.send(command)
        if depth:
            self.send(f"sd {depth}")
        if "memory=1" in features:
            self.send(f"memory {HASH_MB}")
        self.sent = 0
        self.started = False

    def play(self, moves, clock, inc_ms, side):
        # The clock goes first: the engine starts to think as soon as it has the move.
        if self.time_per_move:
            self.send(f"time {self.movetime_ms // 10}")
            self.send(f"otim {self.movetime_ms // 10}")
        elif not self.movetime_ms:
            self.send(f"time {max(clock[side], 0) // 10}")
            self.send(f"otim {max(clock[1 - side], 0) // 10}")
        for move in moves[self.sent:]:
            self.send(("usermove " if self.usermove else "") + move)
        if not self.started:
            self.send("go")
            self.started = True
        self.sent = len(moves) + 1
        allowed_ms = self.movetime_ms or clock[side]
        lines = self.read_until(lambda l: l.startswith("move ") or l.startswith("resign")
                                or l.startswith("Illegal move"), allowed_ms / 1000 + 5)
        words = lines[-1].split()
        if words[0] != "move":
            return "(" + lines[-1] + ")"
        move = words[1].lower()
        rank = "1" if side == 0 else "8"  # some engines write castling as o-o
        return {"o-o": f"e{rank}g{rank}", "o-o-o": f"e{rank}c{rank}"}.get(move, move)


def weakened(name):
    """The peer and the weakening a weakened player's name gives: ("gnuchess", "d", 2)
    for gnuchess-d2, or None for a player at full strength."""
    match = re.fullmatch(r"(gnuchess|fairymax)-(d)(\d+)|(phalanx)-(n)(\d+)", name)
    if not match:
        return None
    peer, kind, amount = [g for g in match.groups() if g is not None]
    return peer, kind, int(amount)


def start_player(name, args):
    movetime_ms = getattr(args, "movetime_ms", None)
    peer, kind, amount = weakened(name) or (name, None, None)
    depth = amount if kind == "d" else None
    if name.startswith("skill"):
        options = [("Skill Level", int(name[5:]))]
    elif name.startswith("elo"):
        options = [("UCI_LimitStrength", "true"), ("UCI_Elo", int(name[3:]))]
    else:
        options = None
    if options is not None:
        return UciPlayer([args.engine],
                         [("Hash", HASH_MB), ("Threads", args.threads), ("Ponder", "false")] + options,
                         movetime_ms)
    if name == "toga2":
        return UciPlayer([program("toga2")], [("Hash", HASH_MB), ("Number of Threads", args.threads),
                                              ("Ponder", "false"),
                                              ("OwnBook", "false")], movetime_ms)
    if peer == "gnuchess":
        return UciPlayer([program("gnuchess"), "--uci"], [("Hash", HASH_MB), ("Ponder", "false"),
                                                          ("OwnBook", "false")], movetime_ms, depth)
    if name == "ethereal":  # no book of its own
        return UciPlayer([program("ethereal-chess")],
                         [("Hash", HASH_MB), ("Threads", args.threads), ("Ponder", "false")], movetime_ms)
    if peer == "phalanx":  # no book, no learning file, no pondering, hash in kB
        slow = ["-n", str(amount)] if kind == "n" else []
        return XboardPlayer([program("phalanx"), "-b-", "-l-", "-p-", "-r0", "-t", str(HASH_MB * 1024)] + slow,
                            args)
    if peer == "fairymax":
        return XboardPlayer([program("fairymax")], args, depth, whole_second_st=True)
    raise ValueError(f"unknown player {name}")


def insufficient_material(fen):
    board = fen.split()[0]
    if any(c in board for c in "pPrRqQ"):
        return False
    return sum(c in "nNbB" for c in board) <= 1


def material(fen):
    """Material on the board in pawns (1, 3, 3, 5, 9; 78 at the start)."""
    values = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}
    return sum(values.get(c.lower(), 0) for c in fen.split()[0])


def play_game(args, white, black, opening):
    """Result "1-0", "0-1" or "1/2-1/2", the reason and the moves. For each move played,
    [ply, score, material before it] goes to args.scores_of_last_game, and each side's
    milliseconds per move to args.think_ms_of_last_game."""
    referee = Engine(args.engine)
    players = []
    moves = list(opening)
    scores = []
    thought = [[], []]  # milliseconds of each move, per side
    movetime_ms = getattr(args, "movetime_ms", None)
    try:
        players = [start_player(white, args), start_player(black, args)]
        clock = [args.base_ms, args.base_ms]
        facts = describe(referee, moves)
        keys = {}
        while True:
            side = 0 if facts["Fen"].split()[1] == "w" else 1
            loss = "0-1" if side == 0 else "1-0"
            if not facts["Legal moves"]:
                return (loss, "mate") if facts["Checkers"] else ("1/2-1/2", "stalemate")
            if int(facts["Fen"].split()[4]) >= 100:
                return "1/2-1/2", "fifty moves"
            keys[facts["Key"]] = keys.get(facts["Key"], 0) + 1
            if keys[facts["Key"]] >= 3:
                return "1/2-1/2", "repetition"
            if insufficient_material(facts["Fen"]):
                return "1/2-1/2", "insufficient material"
            if len(moves) >= args.max_plies:
                return "1/2-1/2", "ply cap"
            start = time.monotonic()
            try:
                best = players[side].play(moves, clock, args.inc_ms, side)
            except TimeoutError:
                return loss, "no move in time"
            except EOFError:
                return loss, "crash"
            scores.append([len(moves), getattr(players[side], "score", None), material(facts["Fen"])])
            spent = int((time.monotonic() - start) * 1000)
            thought[side].append(spent)
            if movetime_ms:
                if spent > movetime_ms + MOVETIME_MARGIN_MS:
                    return loss, "time forfeit"
            else:
                clock[side] -= spent
                if clock[side] < 0:
                    return loss, "time forfeit"
                clock[side] += args.inc_ms
            if best.startswith("("):
                return loss, f"no move: {best}"
            after = describe(referee, moves + [best])
            if after["Key"] == facts["Key"]:
                return loss, f"illegal move {best}"
            moves.append(best)
            facts = after
    finally:
        for p in players + [referee]:
            p.quit()
        args.moves_of_last_game = moves
        args.scores_of_last_game = scores
        args.think_ms_of_last_game = [round(sum(t) / len(t)) if t else 0 for t in thought]


def control_name(args):
    """The control as the records name it: "4+0.05" (base and increment in seconds) for
    a clock, "mt100" for 100 ms a move."""
    if getattr(args, "movetime_ms", None):
        return f"mt{args.movetime_ms}"
    return f"{args.base_ms / 1000:g}+{args.inc_ms / 1000:g}"


def control_order(tc):
    """Sort key of a control: the clocks fastest first, then the times per move."""
    if tc.startswith("mt"):
        return [1, float(tc[2:])]
    return [0] + [float(x) for x in tc.split("+")]


def control_text(tc):
    """A control's name for people: "4+0.05 s" or "100 ms a move"."""
    return f"{tc[2:]} ms a move" if tc.startswith("mt") else f"{tc} s"


def schedule(args, openings, done):
    """Games still to play, round by round so that every pair advances together."""
    tasks = []
    for g in range(args.games):
        for pair in args.pair:
            a, b = pair.split(":")
            if (pair, g) in done:
                continue
            white, black = (a, b) if g % 2 == 0 else (b, a)
            tasks.append((pair, g, white, black, openings[(g // 2) % len(openings)]))
    return tasks


def run(args, extra=lambda game: {}):
    """Plays the games still missing from the results file; extra(game) adds fields
    to each game's record from the finished game's namespace."""
    here = os.path.dirname(os.path.abspath(__file__))
    openings = [line.split() for line in open(os.path.join(here, "data", "openings.txt"))
                if line.strip() and not line.startswith("#")]
    tc = control_name(args)
    done = set()
    if os.path.exists(args.results):
        for record in map(json.loads, open(args.results)):
            if record["tc"] == tc:
                done.add((record["pair"], record["game"]))
    lock = threading.Lock()

    def one(task):
        pair, g, white, black, opening = task
        local = argparse.Namespace(**vars(args))
        start = time.monotonic()
        try:
            result, reason = play_game(local, white, black, opening)
        except (OSError, TimeoutError, EOFError) as e:  # a start-up failure: no result
            print(f"{pair} game {g}: not played: {e}", flush=True)
            return
        record = {"pair": pair, "game": g, "white": white, "black": black, "tc": tc, "result": result,
                  "reason": reason, "plies": len(local.moves_of_last_game),
                  "seconds": round(time.monotonic() - start, 1), "moves": " ".join(local.moves_of_last_game)}
        if args.threads > 1:
            record["threads"] = args.threads
        if getattr(args, "movetime_ms", None):
            record["think_ms"] = local.think_ms_of_last_game
        record.update(extra(local))
        with lock:
            with open(args.results, "a") as f:
                f.write(json.dumps(record) + "\n")
            print(f"{pair} game {g}: {white}-{black} {result} ({reason}, {record['plies']} plies)", flush=True)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, schedule(args, openings, done)))


def elo(score):
    return -400 * math.log10(1 / score - 1)


def pair_stats(w, d, l):
    """Elo difference and its standard error, from the score and the spread of the game results."""
    n = w + d + l
    s = (w + d / 2) / n
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s**2) / n
    sc = min(max(s, 0.5 / n), 1 - 0.5 / n)  # a clean sweep still gets a finite difference
    var = max(var, sc * (1 - sc) / 4)  # and a spread that is not zero
    sigma = 400 / math.log(10) / (sc * (1 - sc)) * math.sqrt(var / n)
    return s, elo(sc), sigma


def solve(matrix, vector):
    """Gauss-Jordan elimination; returns the solution and the inverse."""
    n = len(vector)
    a = [row[:] + [vector[i]] + [1.0 if j == i else 0.0 for j in range(n)] for i, row in enumerate(matrix)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        pivot = a[c][c]
        a[c] = [x / pivot for x in a[c]]
        for r in range(n):
            if r != c and a[r][c]:
                f = a[r][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [a[i][n] for i in range(n)], [a[i][n + 1:] for i in range(n)]


def connected_to_anchors(pairs):
    linked = {a for a in ANCHORS if any(a in key for key in pairs)}
    grew = True
    while grew:
        grew = False
        for a, b in pairs:
            if (a in linked) != (b in linked):
                linked |= {a, b}
                grew = True
    return linked


def predicted_rating(player, known):
    """Rating a calibration gives a player, as weights over the calibration's players
    (so that error bars of differences can use their covariance): eloN is N, between
    the two calibrated settings whose ratings enclose it."""
    ratings, _ = known
    if player in ratings:
        return ratings[player], {player: 1.0}
    if player in PUBLISHED:
        return PUBLISHED[player], {}  # its own uncertainty is the list's, left out of the bar
    if not player.startswith("elo"):
        return None
    n = int(player[3:])
    own = sorted((r, p) for p, r in ratings.items() if p.startswith(("skill", "elo")))
    below = [x for x in own if x[0] <= n] or own[:1]
    above = [x for x in own if x[0] >= n] or own[-1:]
    (r0, p0), (r1, p1) = below[-1], above[0]
    t = 0.0 if r1 == r0 else (n - r0) / (r1 - r0)
    return n, {p0: 1 - t, p1: t} if p0 != p1 else {p0: 1.0}


def predicted_difference(a, b, known):
    """Predicted rating difference a - b and its 95% error bar, or None."""
    pa, pb = predicted_rating(a, known), predicted_rating(b, known)
    if not pa or not pb:
        return None
    weights = dict(pa[1])
    for p, w in pb[1].items():
        weights[p] = weights.get(p, 0.0) - w
    cov = known[1]
    var = sum(wi * wj * cov[i][j] for i, wi in weights.items() for j, wj in weights.items())
    return pa[0] - pb[0], math.sqrt(max(var, 0))  # the covariance is already scaled to 95%


def time_controls(results_path):
    """The time controls of a results file, fastest first."""
    tcs = {record["tc"] for record in map(json.loads, open(results_path))}
    return sorted(tcs, key=control_order)


def report(results_path, tc, known=None, show=True):
    """Prints the tables (pairs, then ratings) of the games at one time control and returns
    the ratings and their covariance; with known ratings from a calibration, the pairs also
    show the score they predict."""
    out = print if show else (lambda *a, **k: None)
    records, seen = [], set()
    for record in map(json.loads, open(results_path)):
        key = (record["pair"], record["game"], record["tc"])
        if record["tc"] == tc and key not in seen:  # overlapping runs played some games twice: the first counts
            seen.add(key)
            records.append(record)
    if not records:
        return
    tallies = {}  # (a, b) -> [wins, draws, losses] of a
    for r in records:
        a, b = r["pair"].split(":")
        t = tallies.setdefault((a, b), [0, 0, 0])
        if r["result"] == "1/2-1/2":
            t[1] += 1
        else:
            t[0 if (r["result"] == "1-0") == (r["white"] == a) else 2] += 1
    out(f"Time control {control_text(tc)}; games {len(records)}; "
          f"forfeits {sum(r['reason'] in ('time forfeit', 'no move in time') for r in records)}; "
          f"illegal or crashed {sum(r['reason'].startswith(('illegal', 'crash', 'no move:')) for r in records)}")
    out("\n| Pair | Games | +/=/- | Score | Elo difference |" + (" Predicted | Check |" if known else "")
        + "\n|---|---|---|---|---|" + ("---|---|" if known else ""))
    stats = {}
    for (a, b), (w, d, l) in tallies.items():
        s, diff, sigma = pair_stats(w, d, l)
        stats[(a, b)] = (diff, sigma)
        row = f"| {a} vs {b} | {w + d + l} | {w}/{d}/{l} | {100 * s:.1f}% | {diff:+.0f} ± {1.96 * sigma:.0f} |"
        predicted = predicted_difference(a, b, known) if known else None
        if predicted:
            d_ab, bar = predicted
            # The match's own error and the prediction's together.
            both = math.sqrt(bar**2 + (1.96 * sigma) ** 2)
            verdict = "within" if abs(diff - d_ab) <= both else "OUTSIDE"
            row += f" {100 / (1 + 10 ** (-d_ab / 400)):.1f}%, {d_ab:+.0f} ± {bar:.0f} | {verdict} ± {both:.0f} |"
        elif known:
            row += " | |"
        out(row)

    # Weighted least squares over all pairs; the anchors' mean is held at its published value.
    players = sorted(connected_to_anchors(stats))
    if not any(a in players for a in ANCHORS):
        return None
    index = {p: i for i, p in enumerate(players)}
    n = len(players)
    m = [[0.0] * n for _ in range(n)]
    v = [0.0] * n
    for (a, b), (diff, sigma) in stats.items():
        if a not in index or b not in index:
            continue
        i, j, w = index[a], index[b], 1 / sigma**2
        m[i][i] += w
        m[j][j] += w
        m[i][j] -= w
        m[j][i] -= w
        v[i] += w * diff
        v[j] -= w * diff
    anchors = [a for a in ANCHORS if a in index]
    big = 1e6
    mean = sum(ANCHORS[a] for a in anchors) / len(anchors)
    for a in anchors:
        for b in anchors:
            m[index[a]][index[b]] += big / len(anchors) ** 2
        v[index[a]] += big * mean / len(anchors)
    ratings, cov = solve(m, v)
    games = {p: sum(sum(t) for k, t in tallies.items() if p in k) for p in players}
    external = [p for p in players if not p.startswith(("skill", "elo"))]
    floor = min(ratings[index[p]] for p in external)
    out(f"\nRatings on the CCRL 40/15 scale, mean of {' and '.join(anchors)} held at {mean:.0f}; the error bar "
          "(95%) is relative to that mean.\n")
    out("| Player | Rating | ± | Games | Note |\n|---|---|---|---|---|")
    for p in sorted(players, key=lambda p: -ratings[index[p]]):
        i = index[p]
        note = "anchor" if p in ANCHORS else ("extrapolated" if ratings[i] < floor else "")
        out(f"| {p} | {ratings[i]:.0f} | {1.96 * math.sqrt(max(cov[i][i], 0)):.0f} | {games[p]} | {note} |")
    return ({p: ratings[index[p]] for p in players},
            {p: {q: 1.96**2 * cov[index[p]][index[q]] for q in players} for p in players})


def write_table(tc, ratings, faster):
    """Prints the engine's table for a control from its fit; a row without games there
    takes its rating from the next faster control's table (faster), and says so."""
    if tc.startswith("mt"):
        name = f"EloAtMove{tc[2:]}ms"
        print(f"\nconstexpr CalibratedSetting {name}[] = {{  // {control_text(tc)}")
    else:
        base, inc = (float(x) for x in tc.split("+"))
        name = f"EloAt{base:g}s"
        print(f"\nconstexpr CalibratedSetting {name}[] = {{  // {base:g} s + {inc:g} s")
    print("    // level  weakness  elo")
    rows = []  # [level, weakness, elo, note, player]
    for level, weakness, player in TABLE_ROWS:
        played_as = player
        if tc.startswith("mt") and player not in ratings:
            played_as = MOVETIME_ROW_PLAYERS.get(player, player)
        measured = played_as in ratings
        elo = round(ratings[played_as]) if measured else (faster or {}).get(player)
        if elo is None:
            print(f"    // {level}/{weakness}: no games at this control nor at a faster one")
            continue
        rows.append([level, weakness, elo, "" if measured else "  // not measured here: the faster control's",
                     player])
        # Rows must grow: a stronger setting the fit placed no higher than the row before
        # (within each other's error bars) shares their mean, one point apart.
        if len(rows) > 1 and rows[-1][2] <= rows[-2][2]:
            mean = (rows[-1][2] + rows[-2][2]) / 2
            rows[-2][2], rows[-1][2] = math.floor(mean), math.floor(mean) + 1
            rows[-1][3] += f"  // fitted {elo}, pooled with the row before"
    table = {}
    for level, weakness, elo, note, player in rows:
        table[player] = elo
        print(f"    {{{level},{' ' * (8 - len(str(level)))}{weakness},{' ' * (9 - len(str(weakness)))}{elo}}},{note}")
    print("};")
    if not tc.startswith("mt"):
        print(f"// EloCalibrations row: {{{base * 1000:.0f} + 40 * {inc * 1000:.0f}, {name}}}")
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", help="the Ormolith binary (plays and referees)")
    parser.add_argument("--results", required=True, help="JSON-lines file of games, appended to")
    parser.add_argument("--pair", action="append", default=[], help="a:b, e.g. skill20:toga2 (repeatable)")
    parser.add_argument("--games", type=int, default=100, help="games per pair (an even number)")
    parser.add_argument("--jobs", type=int, default=5, help="games at once")
    parser.add_argument("--base-ms", type=int, help="clock: base time (default 4000)")
    parser.add_argument("--inc-ms", type=int, help="clock: increment per move (default 50)")
    parser.add_argument("--movetime-ms", type=int,
                        help="a fixed time per move instead of a clock (not with --base-ms or --inc-ms)")
    parser.add_argument("--max-plies", type=int, default=400)
    parser.add_argument("--threads", type=int, default=1,
                        help="search threads of every engine that has the option (Ormolith, Toga II, Ethereal)")
    parser.add_argument("--predict-from", help="results file of a calibration: show the scores it predicts")
    parser.add_argument("--cpp", action="store_true",
                        help="also print each control's table as the engine's source holds it")
    args = parser.parse_args()
    if args.movetime_ms is not None:
        if args.base_ms is not None or args.inc_ms is not None:
            parser.error("--movetime-ms is a control of its own: give it without --base-ms and --inc-ms")
        if args.movetime_ms <= 0:
            parser.error("--movetime-ms must be positive")
    else:
        args.base_ms = 4000 if args.base_ms is None else args.base_ms
        args.inc_ms = 50 if args.inc_ms is None else args.inc_ms
    if args.pair:
        if not args.engine:
            parser.error("--engine is needed to play")
        run(args)
    # Ratings move with the clock, so every time control is fitted on its own, and a check
    # match is predicted by the calibration at its own control.
    faster, kind = None, None
    for tc in time_controls(args.results):
        if tc.startswith("mt") != kind:
            faster, kind = None, tc.startswith("mt")  # a time per move takes no rows from a clock's table
        if len(time_controls(args.results)) > 1:
            print(f"\n## {control_text(tc)}\n")
        known = None
        if args.predict_from and tc in time_controls(args.predict_from):
            known = report(args.predict_from, tc, show=False)
        fit = report(args.results, tc, known)
        if args.cpp and fit:
            faster = write_table(tc, fit[0], faster)


if __name__ == "__main__":
    main()
