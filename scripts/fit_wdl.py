#!/usr/bin/env python3
"""Win/draw/loss model: plays Ormolith's own games and fits the chances to them.

Plays Ormolith (full strength, one thread, 16 MB of hash, no pondering) against
itself with scripts/calibrate_strength.py's machinery: every opening line of
scripts/data/openings.txt in turn, each with both colours, refereed by a third
process. Each game's record (one JSON line, appended; a rerun resumes) keeps, for
every move, the ply, the last score the mover reported (its own view) and the
material on the board.

Then it fits, by maximum likelihood over every position with a centipawn score,
    win(s)  = 1 / (1 + exp((a - s) / b))
    loss(s) = 1 / (1 + exp((a + s) / b)),   draw = 1 - win - loss
with the midpoint a and the scale b each a cubic in a phase variable, once with
the material left and once with the move number, keeps the one with the higher
likelihood, prints its constants as the C++ table of src/search/win_chances.cpp
and the calibration check: predicted against observed chances per score bucket
and per phase band.

Usage:
  scripts/fit_wdl.py --engine build/release/ormolith --results build/wdl/games.jsonl --games 3200 --jobs 6
  scripts/fit_wdl.py --results build/wdl/games.jsonl        # the fit only
"""

import argparse
import json
import math

import calibrate_strength

PAIR = "skill20:skill20"
SCORE_LIMIT = 4000  # larger scores count as this much: the chances are certain long before
# Phase variables: name, value of a position (from its ply and material), the range it is
# clamped to and the divisor that maps that range into 0..1.
PHASES = {
    "material": (lambda ply, material: material, 0, 78, 78),
    "move number": (lambda ply, material: ply // 2 + 1, 1, 120, 120),
}
SCORE_BUCKETS = [-400, -250, -150, -100, -60, -30, -10, 10, 30, 60, 100, 150, 250, 400]
COARSE_BUCKETS = [-150, -50, 50, 150]
PHASE_BANDS = {"material": [13, 26, 39, 52, 65], "move number": [20, 40, 60, 80, 100, 120]}


def play(args):
    args.pair = [PAIR]
    calibrate_strength.run(args, extra=lambda game: {"scores": game.scores_of_last_game})


def positions(results_path, tc):
    """(centipawns, ply, material, outcome) for every scored move of every game;
    outcome 0, 1, 2 = win, draw, loss for the side to move. Mates are left out: the
    chances of a mate score are certain by rule. Returns them and the game count."""
    out, games, seen = [], 0, set()
    for record in map(json.loads, open(results_path)):
        if record["tc"] != tc or record["game"] in seen or "scores" not in record:
            continue
        seen.add(record["game"])
        games += 1
        white = {"1-0": 0, "1/2-1/2": 1, "0-1": 2}[record["result"]]
        for ply, score, material in record["scores"]:
            if isinstance(score, int):
                outcome = white if ply % 2 == 0 else 2 - white
                out.append((max(-SCORE_LIMIT, min(SCORE_LIMIT, score)), ply, material, outcome))
    return out, games


class Model:
    """Midpoint a(p) and scale b(p), each a cubic in the phase p in 0..1; theta holds
    a's coefficients (constant first), then b's."""

    DEGREE = 3

    def __init__(self, theta):
        self.theta = theta

    def curve(self, p):
        n = self.DEGREE + 1
        powers = [p**k for k in range(n)]
        a = sum(c * x for c, x in zip(self.theta[:n], powers))
        b = sum(c * x for c, x in zip(self.theta[n:], powers))
        return a, b, powers

    def chances(self, score, p):
        a, b, _ = self.curve(p)
        u, v = (score - a) / b, (-score - a) / b
        w, l = logistic(u), logistic(v)
        return w, draw_chance(u, v, w, l), l


def logistic(x):
    return 1 / (1 + math.exp(-x)) if x > -700 else 0.0


def draw_chance(u, v, w, l):
    """1 - w - l, from the smaller of the two chances so that the tails do not cancel."""
    return logistic(-u) - l if u > v else logistic(-v) - w


def log_likelihood(theta, data, want_gradient=True):
    """Sum of log P(outcome) over data [(score, p, counts)], and its gradient."""
    model = Model(theta)
    n = Model.DEGREE + 1
    total, grad = 0.0, [0.0] * len(theta)
    for score, p, counts in data:
        a, b, powers = model.curve(p)
        if b <= 0:
            return -math.inf, None
        u, v = (score - a) / b, (-score - a) / b
        w, l = logistic(u), logistic(v)
        d = draw_chance(u, v, w, l)
        probabilities = (w, d, l)
        if any(c and q <= 0 for c, q in zip(counts, probabilities)):
            return -math.inf, None
        total += sum(c * math.log(q) for c, q in zip(counts, probabilities) if c)
        if not want_gradient:
            continue
        sw, sl = w * (1 - w), l * (1 - l)
        # derivatives of w and l by a and b
        wa, wb, la, lb = -sw / b, -sw * u / b, -sl / b, -sl * v / b
        ga = sum(c * da / q for c, da, q in zip(counts, (wa, -wa - la, la), probabilities) if c)
        gb = sum(c * db / q for c, db, q in zip(counts, (wb, -wb - lb, lb), probabilities) if c)
        for k in range(n):
            grad[k] += ga * powers[k]
            grad[n + k] += gb * powers[k]
    return total, grad


def solve(matrix, vector):
    return calibrate_strength.solve(matrix, vector)[0]


def fit(data):
    """Maximum likelihood by Newton's method: the Hessian from differences of the
    gradient, steps halved until the likelihood rises, damped where it is not concave."""
    theta = [60.0, 0.0, 0.0, 0.0, 60.0, 0.0, 0.0, 0.0]
    value, grad = log_likelihood(theta, data)
    for _ in range(100):
        h = 1e-4
        hessian = []
        for j in range(len(theta)):
            moved = theta[:]
            moved[j] += h
            g = log_likelihood(moved, data)[1] or grad
            hessian.append([(gi - g0) / h for gi, g0 in zip(g, grad)])
        hessian = [[(hessian[i][j] + hessian[j][i]) / 2 for j in range(len(theta))] for i in range(len(theta))]
        damping = 0.0
        while True:
            m = [[-hessian[i][j] + (damping * abs(hessian[i][i]) if i == j else 0) for j in range(len(theta))]
                 for i in range(len(theta))]
            step = solve(m, grad)
            if sum(s * g for s, g in zip(step, grad)) > 0:
                break
            damping = damping * 10 or 1e-3
        t = 1.0
        while t > 1e-9:
            trial = [x + t * s for x, s in zip(theta, step)]
            trial_value = log_likelihood(trial, data, want_gradient=False)[0]
            if trial_value > value:
                break
            t /= 2
        else:
            break
        gain = trial_value - value
        theta = trial
        value, grad = log_likelihood(theta, data)
        if gain < 1e-7:
            break
    return theta, value


def aggregate(rows, phase):
    """Counts of the outcomes per (score, phase value), with p = the clamped phase in 0..1."""
    value_of, low, high, scale = PHASES[phase]
    table = {}
    for score, ply, material, outcome in rows:
        x = max(low, min(high, value_of(ply, material)))
        table.setdefault((score, x), [0, 0, 0])[outcome] += 1
    return [(score, x / scale, counts) for (score, x), counts in table.items()]


def bucket_label(edges, i):
    if i == 0:
        return f"< {edges[0]}"
    if i == len(edges):
        return f">= {edges[-1]}"
    return f"{edges[i - 1]} .. {edges[i] - 1}"


def calibration(rows, model, phase, edges, title, band_edges=None):
    """Observed against predicted W/D/L in percent, per score bucket (and per phase band)."""
    value_of, low, high, scale = PHASES[phase]
    cells = {}
    for score, ply, material, outcome in rows:
        x = value_of(ply, material)
        key = (sum(x >= e for e in band_edges) if band_edges else 0, sum(score >= e for e in edges))
        cell = cells.setdefault(key, [0, [0, 0, 0], [0.0, 0.0, 0.0]])
        cell[0] += 1
        cell[1][outcome] += 1
        for k, c in enumerate(model.chances(score, max(low, min(high, x)) / scale)):
            cell[2][k] += c
    print(f"\n{title}\n")
    print((f"| {phase.capitalize()} " if band_edges else "")
          + "| Score (cp) | Positions | Observed W / D / L % | Predicted W / D / L % |")
    print(("|---" if band_edges else "") + "|---|---|---|---|")
    for band, i in sorted(cells):
        n, seen, predicted = cells[(band, i)]
        observed = " / ".join(f"{100 * c / n:.1f}" for c in seen)
        expected = " / ".join(f"{100 * c / n:.1f}" for c in predicted)
        print((f"| {bucket_label(band_edges, band)} " if band_edges else "")
              + f"| {bucket_label(edges, i)} | {n} | {observed} | {expected} |")


def cpp_table(theta, phase, games, positions_used, tc):
    _, low, high, scale = PHASES[phase]
    n = Model.DEGREE + 1
    row = lambda cs: ", ".join(f"{c:9.3f}" for c in reversed(cs))  # noqa: E731
    kind = "WinPhaseMaterial" if phase == "material" else "WinPhaseMoveNumber"
    base, inc = tc.split("+")
    return (f"// Fitted by scripts/fit_wdl.py to {games} games ({positions_used} positions) at {base} s + {inc} s\n"
            "// per move.\n"
            "// clang-format off\n"
            "constexpr WinModel WinModelTable = {\n"
            f"    {kind}, {low}, {high}, {scale},\n"
            "    //" + " " * 20 + "p^3" + " " * 8 + "p^2" + " " * 10 + "p" + " " * 10 + "1\n"
            f"    /* midpoint */ {{{row(theta[:n])}}},\n"
            f"    /* scale    */ {{{row(theta[n:])}}},\n"
            "};\n"
            "// clang-format on")


def report(args):
    tc = f"{args.base_ms / 1000:g}+{args.inc_ms / 1000:g}"
    rows, games = positions(args.results, tc)
    if not rows:
        print(f"no scored positions at {tc} in {args.results}")
        return
    results = {}
    for phase in PHASES:
        theta, value = fit(aggregate(rows, phase))
        results[phase] = (theta, value)
        print(f"phase = {phase}: log-likelihood {value:.1f} over {len(rows)} positions, "
              f"{value / len(rows):.5f} per position")
    best = max(results, key=lambda k: results[k][1])
    theta = results[best][0]
    model = Model(theta)
    print(f"\nKept: phase = {best}. Time control {tc} s, {games} games.\n")
    _, low, high, scale = PHASES[best]
    for x in range(low, high + 1):
        a, b, _ = model.curve(x / scale)
        if a <= 0 or b <= 0:
            print(f"WARNING: at phase {x} the midpoint {a:.1f} or the scale {b:.1f} is not positive")
    print(cpp_table(theta, best, games, len(rows), tc))
    calibration(rows, model, best, SCORE_BUCKETS, "Calibration per score bucket, all phases:")
    calibration(rows, model, best, COARSE_BUCKETS, "Calibration per phase band:", PHASE_BANDS[best])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", help="the Ormolith binary (plays and referees); without it, only the fit")
    parser.add_argument("--results", required=True, help="JSON-lines file of games, appended to")
    parser.add_argument("--games", type=int, default=3200, help="games to play (an even number)")
    parser.add_argument("--jobs", type=int, default=6, help="games at once")
    parser.add_argument("--base-ms", type=int, default=2000)
    parser.add_argument("--inc-ms", type=int, default=20)
    parser.add_argument("--max-plies", type=int, default=400)
    args = parser.parse_args()
    if args.engine:
        play(args)
    report(args)


if __name__ == "__main__":
    main()
