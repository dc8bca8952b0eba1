#!/usr/bin/env python3
"""Fits the win, draw and loss model of src/wdl.cpp to the engine's own games, and describes them.

The games come from the match program's record (build the `match` target, then for example
`build/tests/match --games 3000 --jobs 12 --time 200 --inc 20 --record wdl.txt`): one line per move
an engine made, "game ply material cp result", with the plies played before the move, the material
of the position (pawn 1, minor 3, rook 5, queen 9, both sides, at most 78), the exact score the
engine reported last, in centipawns, and the game's result from the mover's side (1, 0.5, 0).

The model: at score s and x = material / 78, a win has the chance W = 1 / (1 + exp(-(s - a(x)) / b(x))),
a loss L = 1 / (1 + exp(-(-s - a(x)) / b(x))), a draw 1 - W - L, with a and b cubic in x. The fit is
the maximum likelihood one, by Fisher scoring (Newton's method with the expected Hessian) from a flat
start; positions with a score beyond --max-cp are left out, since a game still lost from there says
more about a blunder than about the score. Prints a summary of the data, the fit's quality, beside
that of the same model with the game's ply (up to 200) as its stage and that of one without a
stage, and the constants as src/wdl.cpp takes them. A tool run by hand, never by CTest or CI; standard library only.

  tests/fit_wdl.py wdl.txt > tests/data/wdl_fit_summary.txt
"""

import argparse
import collections
import math
import sys

MAX_MATERIAL = 78
MAX_PLY = 200
DEGREE = 3
STAGE_BUCKETS = [(0, 9), (10, 19), (20, 29), (30, 39), (40, 49), (50, 59), (60, 69), (70, 78)]


def read_record(path):
    """The record's lines as (game, ply, material, cp, result) tuples, and the count of lines cut
    short, as the last one of a match stopped while it wrote may be."""
    rows, broken = [], 0
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            if len(fields) != 5 or not line.endswith("\n"):
                broken += 1
                continue
            game, ply, material, cp, result = fields
            rows.append((int(game), int(ply), min(int(material), MAX_MATERIAL), int(cp), float(result)))
    return rows, broken


def material_stage(row):
    return row[2] / MAX_MATERIAL


def ply_stage(row):
    return min(row[1], MAX_PLY) / MAX_PLY


def outcome_index(result):
    """0 a win, 1 a draw, 2 a loss."""
    return 0 if result == 1 else 2 if result == 0 else 1


def aggregate(rows, max_cp, stage):
    """The positions within the score bound, as (x, cp, [wins, draws, losses]) by stage x and score."""
    counts = collections.defaultdict(lambda: [0, 0, 0])
    for row in rows:
        cp, result = row[3], row[4]
        if abs(cp) <= max_cp:
            counts[(stage(row), cp)][outcome_index(result)] += 1
    return [(x, cp, n) for (x, cp), n in sorted(counts.items())]


def poly(coefficients, x):
    return sum(c * x**k for k, c in enumerate(coefficients))


def sigmoid(z):
    if z < -700:
        return 0.0
    return 1 / (1 + math.exp(-z))


def chances(a, b, cp):
    """W, D, L and their derivatives by a and by b."""
    w, l = sigmoid((cp - a) / b), sigmoid((-cp - a) / b)
    dw = (-w * (1 - w) / b, -w * (1 - w) * (cp - a) / b**2)
    dl = (-l * (1 - l) / b, -l * (1 - l) * (-cp - a) / b**2)
    dd = (-dw[0] - dl[0], -dw[1] - dl[1])
    return (w, 1 - w - l, l), (dw, dd, dl)


def split(theta):
    return theta[: DEGREE + 1], theta[DEGREE + 1 :]


def log_loss(theta, data):
    """Mean negative log-likelihood per position; infinite where a chance is not positive."""
    offsets, spreads = split(theta)
    total, positions = 0.0, 0
    for x, cp, n in data:
        a, b = poly(offsets, x), poly(spreads, x)
        if b <= 0:
            return math.inf
        p, _ = chances(a, b, cp)
        for count, chance in zip(n, p):
            if count:
                if chance <= 0:
                    return math.inf
                total -= count * math.log(chance)
        positions += sum(n)
    return total / positions


def gradient_and_fisher(theta, data):
    """The gradient of the summed negative log-likelihood and the Fisher information matrix."""
    offsets, spreads = split(theta)
    size = len(theta)
    grad = [0.0] * size
    fisher = [[0.0] * size for _ in range(size)]
    for x, cp, n in data:
        a, b = poly(offsets, x), poly(spreads, x)
        p, dp = chances(a, b, cp)
        total = sum(n)
        g = [0.0, 0.0]  # by a and by b
        f = [[0.0, 0.0], [0.0, 0.0]]
        for count, chance, d in zip(n, p, dp):
            if chance < 1e-300:  # an outcome never seen here, whose chance has underflowed
                continue
            for i in range(2):
                g[i] -= count * d[i] / chance
                for j in range(2):
                    f[i][j] += total * d[i] * d[j] / chance
        powers = [x**k for k in range(DEGREE + 1)]
        basis = [(0, pw) for pw in powers] + [(1, pw) for pw in powers]
        for i, (pi, xi) in enumerate(basis):
            grad[i] += g[pi] * xi
            for j, (pj, xj) in enumerate(basis):
                fisher[i][j] += f[pi][pj] * xi * xj
    return grad, fisher


def solve(matrix, vector):
    """matrix^-1 vector, by Gaussian elimination with partial pivoting."""
    size = len(vector)
    m = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(size):
        pivot = max(range(col, size), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(col + 1, size):
            factor = m[r][col] / m[col][col]
            for c in range(col, size + 1):
                m[r][c] -= factor * m[col][c]
    result = [0.0] * size
    for r in reversed(range(size)):
        result[r] = (m[r][size] - sum(m[r][c] * result[c] for c in range(r + 1, size))) / m[r][r]
    return result


def fit(data, degree_used, iterations=50):
    """Fisher scoring on the first degree_used + 1 coefficients of a and of b, the rest kept at 0."""
    theta = [0.0] * (2 * (DEGREE + 1))
    theta[0], theta[DEGREE + 1] = 150.0, 100.0
    free = [k for k in range(DEGREE + 1) if k <= degree_used]
    free += [DEGREE + 1 + k for k in free]
    loss = log_loss(theta, data)
    for _ in range(iterations):
        grad, fisher = gradient_and_fisher(theta, data)
        step = solve([[fisher[i][j] for j in free] for i in free], [grad[i] for i in free])
        scale = 1.0
        while scale > 1e-6:
            trial = theta[:]
            for i, s in zip(free, step):
                trial[i] -= scale * s
            trial_loss = log_loss(trial, data)
            if trial_loss <= loss:
                break
            scale /= 2
        else:
            break
        theta, improvement, loss = trial, loss - trial_loss, trial_loss
        if improvement < 1e-10:
            break
    return theta, loss


def shares(n):
    total = sum(n)
    return "  ".join(f"{100 * c / total:5.1f}%" for c in n) if total else "    -"


def print_summary(rows, broken, data, max_cp):
    games = {}
    for game, _, _, _, result in rows:
        games[game] = result != 0.5
    decisive = sum(games.values())
    print(f"Games: {len(games)}, {decisive} decisive ({100 * decisive / len(games):.1f}%), "
          f"{len(games) - decisive} drawn")
    n = [0, 0, 0]
    for row in rows:
        n[outcome_index(row[4])] += 1
    print(f"Positions: {len(rows)} (exact centipawn scores; mate scores are not recorded)"
          + (f", {broken} line(s) cut short left out" if broken else ""))
    print(f"Positions fitted: {sum(sum(c) for _, _, c in data)} (|score| <= {max_cp} cp)")
    print(f"Results from the mover's side (win  draw  loss): {shares(n)}")
    print()
    print("Positions by material (win  draw  loss from the mover's side):")
    for low, high in STAGE_BUCKETS:
        bucket = [0, 0, 0]
        for row in rows:
            if low <= row[2] <= high:
                bucket[outcome_index(row[4])] += 1
        print(f"  {low:2d}-{high:2d}: {sum(bucket):7d}   {shares(bucket)}")


def observed_and_predicted(data, offsets, spreads, selected):
    """The win/draw/loss counts seen in the positions `selected(x, cp)` picks, and those the model
    predicts for them."""
    seen, expected = [0, 0, 0], [0.0, 0.0, 0.0]
    for x, cp, n in data:
        if selected(x, cp):
            p, _ = chances(poly(offsets, x), poly(spreads, x), cp)
            for i in range(3):
                seen[i] += n[i]
                expected[i] += sum(n) * p[i]
    return seen, expected


def print_quality(theta, data, loss):
    offsets, spreads = split(theta)
    positions = sum(sum(n) for _, _, n in data)
    overall = [sum(n[i] for _, _, n in data) for i in range(3)]
    base = -sum(c * math.log(c / positions) for c in overall if c) / positions
    print(f"Log loss per position: {loss:.4f} (result shares alone: {base:.4f})")
    print()
    print("By material: positions, observed and predicted win/draw/loss shares")
    for low, high in STAGE_BUCKETS:
        seen, expected = observed_and_predicted(
            data, offsets, spreads, lambda x, cp: low <= round(x * MAX_MATERIAL) <= high)
        if sum(seen):
            print(f"  {low:2d}-{high:2d}: {sum(seen):7d}   seen {shares(seen)}   model {shares(expected)}")
    print()
    print("By score (all stages): positions, observed and predicted win/draw/loss shares")
    for low, high in [(-10000, -301), (-300, -151), (-150, -51), (-50, 50), (51, 150), (151, 300), (301, 10000)]:
        seen, expected = observed_and_predicted(data, offsets, spreads, lambda x, cp: low <= cp <= high)
        if sum(seen):
            print(f"  {low:6d} to {high:5d}: {sum(seen):7d}   seen {shares(seen)}   model {shares(expected)}")
    print()
    print("The fitted curve: a and b in cp, and the per mille win/draw/loss at a few scores")
    for material in (78, 60, 40, 20, 8):
        x = material / MAX_MATERIAL
        a, b = poly(offsets, x), poly(spreads, x)
        cells = []
        for cp in (0, 50, 100, 200, 400):
            p, _ = chances(a, b, cp)
            cells.append(f"{cp:3d}: {round(1000 * p[0])}/{1000 - round(1000 * p[0]) - round(1000 * p[2])}"
                         f"/{round(1000 * p[2])}")
        print(f"  material {material:2d}: a {a:6.1f} b {b:6.1f}   " + "  ".join(cells))


def check_positive(theta):
    offsets, spreads = split(theta)
    low_a = min(poly(offsets, m / MAX_MATERIAL) for m in range(MAX_MATERIAL + 1))
    low_b = min(poly(spreads, m / MAX_MATERIAL) for m in range(MAX_MATERIAL + 1))
    print(f"Smallest a and b over the material 0 to 78: {low_a:.1f}, {low_b:.1f} "
          f"({'both positive, as the model needs' if low_a > 0 and low_b > 0 else 'NOT POSITIVE'})")
    return low_a > 0 and low_b > 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("record", help="the record file of the match program's --record")
    parser.add_argument("--max-cp", type=int, default=1000, help="leave out positions scored beyond this")
    args = parser.parse_args()

    rows, broken = read_record(args.record)
    if not rows:
        sys.exit(f"{args.record}: no positions")
    data = aggregate(rows, args.max_cp, material_stage)
    print(f"Record: {args.record}")
    print_summary(rows, broken, data, args.max_cp)
    print()

    flat, flat_loss = fit(data, 0)
    print(f"Without a stage (a and b the same throughout): a {flat[0]:.1f}, b {flat[DEGREE + 1]:.1f}, "
          f"log loss {flat_loss:.4f}")
    _, ply_loss = fit(aggregate(rows, args.max_cp, ply_stage), DEGREE)
    print(f"Stage the game's ply (cubic in ply / {MAX_PLY}, at most 1): log loss {ply_loss:.4f}")
    theta, loss = fit(data, DEGREE)
    print("Stage the material (cubic in material / 78), the model of src/wdl.cpp:")
    print_quality(theta, data, loss)
    print()
    positive = check_positive(theta)
    print()
    offsets, spreads = split(theta)
    print("For src/wdl.cpp:")
    print("constexpr double OffsetByStage[] = {" + ", ".join(f"{c:.3f}" for c in offsets) + "};")
    print("constexpr double SpreadByStage[] = {" + ", ".join(f"{c:.3f}" for c in spreads) + "};")
    if not positive:
        sys.exit(1)


if __name__ == "__main__":
    main()
