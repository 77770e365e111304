#!/usr/bin/python3
"""Checks FiniteRunModel (src/study/statistics/finite_run.cpp) against the same moments found other ways.

The C++ figures come from the test program's printer (finite_run_test, DISABLED_PrintCases). They
are compared with:
  1. exact enumeration in fractions, from the machine's rules as the engine applies them
     (raisedLeft, chainLength), for short runs of spins and jackpots;
  2. recursions over the whole distribution of each figure (not its moments), in floating point,
     for runs of a few thousand spins or a few hundred jackpots, past where the model settles;
  3. the long-run rates and variance growth, from the Poisson equation of the chain on (state,
     open chain length), against the model's growth between 2^31 and 2^32 spins;
  4. a seeded Monte-Carlo of many runs.
Run it by hand: scripts/check_finite_run.py [--binary build/default/tests/finite_run_test].
It prints each comparison and exits 1 when one fails.
"""
import argparse
import json
import os
import subprocess
import sys
from collections import defaultdict
from fractions import Fraction

import numpy as np

TABLE = 64  # chainsAtLeast entries
failures = []


def check(label, got, want, tolerance):
    """Relative (or, near 0, absolute) agreement."""
    scale = max(abs(want), 1e-300)
    error = abs(got - want) / scale if abs(want) > 1e-12 else abs(got - want)
    ok = error <= tolerance
    if not ok:
        failures.append(label)
    print(f"{'ok  ' if ok else 'FAIL'} {label}: model {got:.15g} other {want:.15g} (error {error:.2g})")


def model_figures(binary, cases):
    cases_text = ";".join(f"{kind} {odds} {factor} {length}" for kind, odds, factor, length in cases)
    out = subprocess.run([binary, "--gtest_also_run_disabled_tests", "--gtest_filter=*PrintCases"],
                         env=dict(os.environ, DRAVO_FINITE_RUN_CASES=cases_text), capture_output=True, text=True,
                         check=True).stdout
    rows = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    return {(r["kind"], r["odds"], r["factor"], r["length"]): r for r in rows}


def chances(odds, factor):
    return Fraction(1, odds), Fraction(min(max(factor, 0), odds), odds)


def moments_of(dist, index):
    mean = sum(q * key[index] for key, q in dist.items())
    return mean, sum(q * key[index] ** 2 for key, q in dist.items()) - mean ** 2


def enumerate_spins(odds, factor, n):
    """Every path of n spins, grouped by (raisedLeft, chainLength, J, F, T)."""
    base, raised = chances(odds, factor)
    dist = {(0, 0, 0, 0, 0): Fraction(1)}
    ended = defaultdict(Fraction)
    begun = Fraction(0)
    for _ in range(n):
        new = defaultdict(Fraction)
        for (left, length, j, f, t), q in dist.items():
            win = base if left == 0 else raised
            if win < 1:
                new[(left, length, j, f, t)] += q * (1 - win)
            variation, other = q * win / 3, q * win * 2 / 3
            if win == 0:
                continue
            if left == 0:
                begun += variation
            new[(2, length + 1, j + 1, f, t)] += variation
            if left == 0:
                new[(0, 0, j + 1, f, t)] += other
            elif left == 2:
                new[(1, length + 1, j + 1, f, t)] += other
            else:
                ended[length + 1] += other
                new[(0, 0, j + 1, f + 1, t + length + 1)] += other
        dist = new
    result = {"jackpots": moments_of(dist, 2), "finished": moments_of(dist, 3), "total": moments_of(dist, 4),
              "spins": (n, 0), "begun": begun}
    mf, mt = result["finished"][0], result["total"][0]
    result["covariance"] = sum(q * k[3] * k[4] for k, q in dist.items()) - mf * mt
    result["atLeast"] = [sum(q for length, q in ended.items() if length >= L) for L in range(TABLE)]
    return result


def enumerate_jackpots(odds, factor, m):
    """Every sequence of m jackpot kinds; the spins are geometric dry spells given the modes."""
    base, raised = chances(odds, factor)
    total = defaultdict(Fraction)
    ended = defaultdict(Fraction)
    for code in range(2 ** m):
        kinds = [(code >> i) & 1 for i in range(m)]  # 1: variation
        weight = Fraction(1, 3) ** sum(kinds) * Fraction(2, 3) ** (m - sum(kinds))
        left = length = f = t = begun = inBase = 0
        for variation in kinds:
            inBase += left == 0
            if variation:
                begun += left == 0
                left, length = 2, length + 1
            elif left > 0:
                left, length = left - 1, length + 1
                if left == 0:
                    ended[length] += weight
                    f, t, length = f + 1, t + length, 0
        mean = inBase / base + (m - inBase) / raised
        spread = inBase * (1 - base) / base ** 2 + (m - inBase) * (1 - raised) / raised ** 2
        for name, value in (("s", mean), ("ss", spread + mean ** 2), ("f", f), ("ff", f * f), ("t", t),
                            ("tt", t * t), ("ft", f * t), ("b", begun)):
            total[name] += weight * value
    return {"spins": (total["s"], total["ss"] - total["s"] ** 2), "jackpots": (m, 0),
            "finished": (total["f"], total["ff"] - total["f"] ** 2),
            "total": (total["t"], total["tt"] - total["t"] ** 2), "covariance": total["ft"] - total["f"] * total["t"],
            "begun": total["b"],
            "atLeast": [sum(q for length, q in ended.items() if length >= L) for L in range(TABLE)]}


def distribution_run(odds, factor, steps, jackpot_steps=False, longest=150):
    """The laws of J (or, for runs of jackpots, of the dry spells in base mode), F, T and F + T
    over (state, open chain length, value), stepped; the moments come from the laws."""
    base, raised = (float(x) for x in chances(odds, factor))
    win = [1.0, 1.0, 1.0] if jackpot_steps else [base, raised, raised]
    size = steps + 2
    # counter[s, k]: the counted figure; sums[i][s, c, x]: the finished-chain sums by reward i.
    rewards = [lambda length: 1, lambda length: length, lambda length: length + 1]
    counter = np.zeros((3, size + 1))
    counter[0, 0] = 1
    sums = []
    for _ in rewards:
        a = np.zeros((3, longest + 2, 4 * size // 3 + 3))
        a[0, 0, 0] = 1
        sums.append(a)
    ended = np.zeros(longest + 3)
    begun = 0.0
    for _ in range(steps):
        gain = [1.0, 0.0, 0.0] if jackpot_steps else [1.0, 1.0, 1.0]
        new = np.zeros_like(counter)
        for s, nxt in ((0, 0), (1, 1), (2, 2)):
            new[s] += counter[s] * (1 - win[s])
        for s in range(3):
            shifted = np.roll(counter[s], 1) if gain[s] else counter[s]
            if gain[s]:
                shifted[0] = 0
            new[1] += shifted * win[s] / 3
            new[{0: 0, 1: 2, 2: 0}[s]] += shifted * win[s] * 2 / 3
        counter = new
        begun += sums[0][0, 0].sum() * win[0] / 3
        ended[3:longest + 2] += sums[0][2, 2:longest + 1].sum(axis=1) * win[2] * 2 / 3
        for i, reward in enumerate(rewards):
            a = sums[i]
            b = a * 0
            b[0] += a[0] * (1 - win[0])
            b[1] += a[1] * (1 - win[1])
            b[2] += a[2] * (1 - win[2])
            b[1, 1] += a[0, 0] * win[0] / 3
            b[0, 0] += a[0, 0] * win[0] * 2 / 3
            b[1, 2:] += a[1, 1:-1] * win[1] / 3 + a[2, 1:-1] * win[2] / 3
            b[2, 2:] += a[1, 1:-1] * win[1] * 2 / 3
            for c in range(2, longest + 1):
                r = reward(c + 1)
                b[0, 0, r:] += a[2, c, :a.shape[2] - r] * win[2] * 2 / 3
            assert a[:, -1].sum() < 1e-15, "chains outgrew the table"
            sums[i] = b

    def moments(law):
        x = np.arange(law.size)
        mean = (law * x).sum()
        return mean, (law * (x - mean) ** 2).sum()

    laws = [a.sum(axis=(0, 1)) for a in sums]
    finished, total, both = (moments(law) for law in laws)
    result = {"counter": moments(counter.sum(axis=0)), "finished": finished, "total": total,
              "covariance": (both[1] - finished[1] - total[1]) / 2, "begun": begun,
              "atLeast": [ended[max(L, 0):].sum() for L in range(TABLE)]}
    if jackpot_steps:
        b_mean, b_var = result["counter"]
        apart = 1 / base - 1 / raised
        result["spins"] = (b_mean / base + (steps - b_mean) / raised,
                           b_mean * (1 - base) / base ** 2 + (steps - b_mean) * (1 - raised) / raised ** 2
                           + apart ** 2 * b_var)
        result["jackpots"] = (steps, 0)
    else:
        result["jackpots"] = result["counter"]
        result["spins"] = (steps, 0)
    return result


def chain_at_least(longest=400):
    """P(chain length >= L) from the chain's two-state walk."""
    two, one, ends = 1.0, 0.0, np.zeros(longest)
    for length in range(2, longest):
        ends[length] = one * 2 / 3
        two, one = (two + one) / 3, two * 2 / 3
    return [ends[L:].sum() for L in range(TABLE)]


def long_run_growth(odds, factor, longest=300):
    """Per spin, the stationary mean and the variance growth of J, F, T and Cov(F, T): the Markov
    chain on (state, open chain length) with each step's outcomes, its Poisson equation solved."""
    base, raised = (float(x) for x in chances(odds, factor))
    states = [(0, 0)] + [(2, c) for c in range(1, longest)] + [(1, c) for c in range(2, longest)]
    index = {s: i for i, s in enumerate(states)}
    outcomes = []  # per state: (chance, next, J, F, T)
    for left, c in states:
        win = base if left == 0 else raised
        here = [(1 - win, (left, c), 0, 0, 0)]
        cap = min(c + 1, longest - 1)
        here.append((win / 3, (2, max(cap, 1)), 1, 0, 0))
        if left == 0:
            here.append((win * 2 / 3, (0, 0), 1, 0, 0))
        elif left == 2:
            here.append((win * 2 / 3, (1, max(cap, 2)), 1, 0, 0))
        else:
            here.append((win * 2 / 3, (0, 0), 1, 1, c + 1))
        outcomes.append([(w, index[s], j, f, t) for w, s, j, f, t in here if w > 0])
    size = len(states)
    P = np.zeros((size, size))
    for i, out in enumerate(outcomes):
        for w, k, *_ in out:
            P[i, k] += w
    A = P.T - np.eye(size)
    A[-1] = 1
    pi = np.linalg.solve(A, np.r_[np.zeros(size - 1), 1])
    # The Poisson equation (I - P) h = g - mu, pinned by pi h = 0: h = (I - P + 1 pi)^-1 (g - mu).
    fundamental = np.eye(size) - P + np.outer(np.ones(size), pi)
    growth = {}
    h = []
    for r in range(3):
        g = np.array([sum(x[0] * x[2 + r] for x in out) for out in outcomes])
        mu = pi @ g
        h.append(np.linalg.solve(fundamental, g - mu))
        growth[r] = mu
    def cross(r, q):
        total = 0.0
        for i, out in enumerate(outcomes):
            for w, k, *rw in out:
                total += pi[i] * w * (rw[r] - growth[r] + h[r][k] - h[r][i]) * (rw[q] - growth[q] + h[q][k] - h[q][i])
        return total
    return {"jackpots": (growth[0], cross(0, 0)), "finished": (growth[1], cross(1, 1)),
            "total": (growth[2], cross(2, 2)), "covariance": cross(1, 2)}


def monte_carlo_spins(odds, factor, n, runs, seed):
    rng = np.random.default_rng(seed)
    base, raised = (float(x) for x in chances(odds, factor))
    left = np.zeros(runs, np.int64)
    length = np.zeros(runs, np.int64)
    j, f, t = (np.zeros(runs, np.int64) for _ in range(3))
    at_least_5 = np.zeros(runs, np.int64)
    for _ in range(n):
        win = rng.random(runs) < np.where(left == 0, base, raised)
        variation = rng.random(runs) < 1 / 3
        j += win
        other = win & ~variation
        finishing = other & (left == 1)
        length = np.where(win & (variation | (left > 0)), length + 1, length)
        f += finishing
        t += np.where(finishing, length, 0)
        at_least_5 += finishing & (length >= 5)
        length = np.where(finishing, 0, length)
        left = np.where(win & variation, 2, np.where(other & (left > 0), left - 1, left))
    return {"jackpots": j, "finished": f, "total": t, "at_least_5": at_least_5}


def compare_sample(label, sample, mean, variance):
    """The sample's mean and variance against the law's, within 5 standard errors."""
    x = sample.astype(float)
    runs = x.size
    z = (x.mean() - mean) / np.sqrt(variance / runs)
    fourth = ((x - x.mean()) ** 4).mean()
    zv = (x.var() - variance) / np.sqrt(max(fourth - x.var() ** 2, 1e-300) / runs)
    ok = abs(z) < 5 and abs(zv) < 5
    if not ok:
        failures.append(label)
    print(f"{'ok  ' if ok else 'FAIL'} {label}: sample mean {x.mean():.6g} (law {mean:.6g}, z {z:+.2f}), "
          f"variance {x.var():.6g} (law {variance:.6g}, z {zv:+.2f})")


def compare(label, model, other, tolerance):
    for name in ("spins", "jackpots", "finished", "total"):
        check(f"{label} {name} mean", model[name][0], float(other[name][0]), tolerance)
        check(f"{label} {name} variance", model[name][1], float(other[name][1]), tolerance)
    check(f"{label} Cov(F, T)", model["covariance"], float(other["covariance"]), tolerance)
    check(f"{label} chains begun", model["begun"], float(other["begun"]), tolerance)
    for L in (0, 3, 4, 5, 8, 12, 20, 40, 63):
        check(f"{label} chains >= {L}", model["atLeast"][L], float(other["atLeast"][L]), tolerance)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default="build/default/tests/finite_run_test")
    parser.add_argument("--runs", type=int, default=100000, help="Monte-Carlo runs")
    args = parser.parse_args()

    exact_spins = [(4, 2, n) for n in (1, 2, 3, 5, 9)] + [(5, 8, 7), (4, 0, 8), (391, 7, 6), (7, 3, 10)]
    exact_jackpots = [(391, 7, m) for m in (1, 2, 3, 4, 6)] + [(4, 2, 11), (5, 9, 8), (999, 1, 5)]
    distribution_spins = [(4, 2, 1500), (391, 7, 1000), (999, 32767, 1000), (391, 0, 1000), (20, 3, 2500)]
    distribution_jackpots = [(391, 7, 300), (4, 2, 250)]
    growth = [(391, 7), (4, 2), (999, 32767), (37, 5)]
    cases = ([("spins", o, k, n) for o, k, n in exact_spins + distribution_spins]
             + [("jackpots", o, k, m) for o, k, m in exact_jackpots + distribution_jackpots]
             + [("spins", o, k, n) for o, k in growth for n in (2 ** 31, 2 ** 32)]
             + [("jackpots", 391, 7, 2 ** 31 - 1), ("spins", 391, 0, 2 ** 32)])
    model = model_figures(args.binary, cases)

    print("# Exact enumeration")
    for odds, factor, n in exact_spins:
        compare(f"{n} spins at 1/{odds} factor {factor}", model[("spins", odds, factor, n)],
                enumerate_spins(odds, factor, n), 1e-12)
    for odds, factor, m in exact_jackpots:
        compare(f"{m} jackpots at 1/{odds} factor {factor}", model[("jackpots", odds, factor, m)],
                enumerate_jackpots(odds, factor, m), 1e-12)

    print("# Distribution recursions")
    for odds, factor, n in distribution_spins:
        row = model[("spins", odds, factor, n)]
        print(f"  (1/{odds} factor {factor}: the model settles after {row['settled']} spins)")
        compare(f"{n} spins at 1/{odds} factor {factor}", row, distribution_run(odds, factor, n), 1e-10)
    for odds, factor, m in distribution_jackpots:
        row = model[("jackpots", odds, factor, m)]
        print(f"  (runs of jackpots settle after {row['settled']})")
        compare(f"{m} jackpots at 1/{odds} factor {factor}", row, distribution_run(odds, factor, m, True), 1e-10)

    print("# Long-run growth per spin, and the figures the study shows")
    for odds, factor in growth:
        low, high = model[("spins", odds, factor, 2 ** 31)], model[("spins", odds, factor, 2 ** 32)]
        want = long_run_growth(odds, factor)
        for name in ("jackpots", "finished", "total"):
            for i, what in ((0, "mean"), (1, "variance")):
                check(f"1/{odds} factor {factor} {name} {what} a spin", (high[name][i] - low[name][i]) / 2 ** 31,
                      want[name][i], 1e-11)
        check(f"1/{odds} factor {factor} Cov(F, T) a spin", (high["covariance"] - low["covariance"]) / 2 ** 31,
              want["covariance"], 1e-11)
        shares = chain_at_least()
        for L in (4, 6, 10, 30, 63):
            check(f"1/{odds} factor {factor} P(chain >= {L}) in the long run",
                  (high["atLeast"][L] - low["atLeast"][L]) / (high["finished"][0] - low["finished"][0]), shares[L], 1e-11)
    row = model[("spins", 391, 7, 1000)]
    check("1/391 factor 7, 1000 spins: spins per jackpot", 1000 / row["jackpots"][0], 220.47, 0.005 / 220.47)
    check("1/391 factor 7, 1000 spins: mean finished chain", row["total"][0] / row["finished"][0], 4.36, 0.005 / 4.36)
    row = model[("spins", 391, 7, 2 ** 32)]
    check("1/391 factor 7, 2^32 spins: spins per jackpot", 2 ** 32 / row["jackpots"][0], 391 * (4 / 9 + 5 / 9 / 7), 1e-6)
    row = model[("jackpots", 391, 7, 3)]
    check("1/391 factor 7, 3 jackpots: mean finished chain", row["total"][0] / row["finished"][0], 3.0, 1e-15)
    row = model[("jackpots", 391, 7, 2 ** 31 - 1)]
    check("1/391 factor 7, 2^31-1 jackpots: spins per jackpot", row["spins"][0] / (2 ** 31 - 1), 391 * (4 / 9 + 5 / 9 / 7), 1e-8)
    check("1/391 factor 7, 2^31-1 jackpots: mean finished chain", row["total"][0] / row["finished"][0], 4.75, 1e-8)
    row = model[("spins", 391, 0, 2 ** 32)]
    check("1/391 factor 0, 2^32 spins: jackpots (geometric, p 1/3)", row["jackpots"][0], 3.0, 1e-15)
    check("1/391 factor 0, 2^32 spins: their variance", row["jackpots"][1], 6.0, 1e-14)

    print(f"# Monte-Carlo, {args.runs} runs of 1000 spins at 1/391 factor 7 (seed 20240611)")
    sample = monte_carlo_spins(391, 7, 1000, args.runs, 20240611)
    row = model[("spins", 391, 7, 1000)]
    for name in ("jackpots", "finished", "total"):
        compare_sample(f"1000 spins {name}", sample[name], *row[name])
    x = sample["finished"] + sample["total"]
    compare_sample("1000 spins F + T", x, row["finished"][0] + row["total"][0],
                   row["finished"][1] + row["total"][1] + 2 * row["covariance"])
    five = sample["at_least_5"].astype(float)
    z = (five.mean() - row["atLeast"][5]) / np.sqrt(five.var() / five.size)
    print(f"{'ok  ' if abs(z) < 5 else 'FAIL'} 1000 spins chains >= 5: sample {five.mean():.6g} law {row['atLeast'][5]:.6g} (z {z:+.2f})")
    if abs(z) >= 5:
        failures.append("chains >= 5")

    print("all agree" if not failures else f"{len(failures)} FAILED: {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
