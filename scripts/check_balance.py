#!/usr/bin/python3
"""Checks dravo-study's night's balance (src/study/statistics/night_balance.cpp) against a Monte Carlo.

For each case, dravo-study is run on one seed with --balls and --rotation, and its expected
balance for a night of the length asked for (with its standard deviation where it gives one),
the border and their long-run figures are compared with a seeded Monte Carlo of many nights,
drawn with numpy's PCG64 from the machine's rules alone, not from dravo's engine or its
finite-run model: a spin wins with chance 1/odds in the base mode and min(factor, odds)/odds in
the raised mode; a jackpot is a variation jackpot with chance 1/3; a variation jackpot in the
base mode or with one raised jackpot left sets two raised jackpots, another jackpot uses one up.
Every spin costs 1000 / (yen a ball x rotation) balls.
Run it by hand: scripts/check_balance.py [--binary build/default/dravo-study]. It prints each
comparison and exits 1 when one fails.
"""
import argparse
import json
import subprocess
import sys

import numpy as np

failures = []


def night_counts(rng, odds, factor, nights, spins=None, jackpots=None):
    """Jackpots, variation jackpots and spins of each of `nights` nights, from a fresh start."""
    chance = {0: 1 / odds, 1: min(factor, odds) / odds, 2: min(factor, odds) / odds}
    state = np.zeros(nights, dtype=np.int8)  # 0 base, 2 or 1 raised jackpots left
    played = np.zeros(nights, dtype=np.int64)
    won = np.zeros(nights, dtype=np.int64)
    variations = np.zeros(nights, dtype=np.int64)
    alive = np.ones(nights, dtype=bool)
    while alive.any():
        wait = np.full(nights, np.iinfo(np.int64).max // 4, dtype=np.int64)
        for s, p in chance.items():
            here = alive & (state == s)
            if p > 0 and here.any():
                wait[here] = rng.geometric(p, here.sum())
        if spins is not None:
            ends = alive & (played + wait > spins)
            played[ends] = spins
            alive &= ~ends
        played[alive] += wait[alive]
        variation = rng.random(nights) < 1 / 3
        won[alive] += 1
        variations[alive & variation] += 1
        state = np.where(alive, np.where(variation, 2, np.where(state == 2, 1, 0)), state).astype(np.int8)
        if jackpots is not None:
            alive &= won < jackpots
    return won, variations, played


def check(label, got, want, error):
    """Within five standard errors of the Monte Carlo (or a relative 1e-9 for an exact figure)."""
    ok = abs(got - want) <= 5 * error
    if not ok:
        failures.append(label)
    print(f"{'ok  ' if ok else 'FAIL'} {label}: dravo-study {got:.6f}, other {want:.6f} +- {error:.2g}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/default/dravo-study")
    parser.add_argument("--nights", type=int, default=400000)
    args = parser.parse_args()
    rng = np.random.Generator(np.random.PCG64(20270102))
    cases = [  # odds, factor, --spins or --jackpots, balls, variation balls, rotation, yen a ball
        (391, 7, ("spins", 1000), 1500, 1500, 18.0, 4.0),
        (391, 7, ("spins", 30000), 1500, 2000, 17.5, 4.0),
        (352, 10, ("spins", 3000), 400, 400, 21.0, 1.0),
        (100, 0, ("spins", 3000), 1500, 1500, 18.0, 4.0),
        (391, 7, ("jackpots", 10), 1500, 1500, 18.0, 4.0),
        (200, 20, ("jackpots", 40), 1000, 2400, 30.0, 2.5),
    ]
    for odds, factor, (kind, length), balls, variation_balls, rotation, yen in cases:
        name = f"1/{odds} factor {factor}, {length} {kind}, {balls}:{variation_balls} balls, {rotation} spins, {yen} yen"
        out = subprocess.run([args.binary, "--pairs", f"{odds}:{factor}", "--seeds", "0", f"--{kind}", str(length),
                              "--balls", f"{balls}:{variation_balls}", "--rotation", str(rotation),
                              "--yen-per-ball", str(yen), "--format", "json", "--progress", "never"],
                             check=True, capture_output=True, text=True).stdout
        study = json.loads(out)["studies"][0]
        balance = study["balance"]
        nights = args.nights if length * 1000 <= 4e9 else args.nights // 10
        won, variations, played = night_counts(rng, odds, factor, nights, **{kind: length})
        cost = 1000 / (yen * rotation)
        night = balls * (won - variations) + variation_balls * variations - cost * played
        check(f"{name}: expected balls", balance["balls"]["expected_mean"], night.mean(), night.std() / np.sqrt(nights))
        deviation = balance["balls"]["expected_standard_deviation"]
        if deviation is not None:
            # The sample deviation's standard error, from the fourth moment.
            centred = night - night.mean()
            error = np.sqrt(max(np.mean(centred ** 4) - np.mean(centred ** 2) ** 2, 0) / nights) / (2 * night.std())
            check(f"{name}: expected standard deviation", deviation, night.std(), error)
        # The border: the rotation at which the mean payout pays for the mean spins.
        payout = balls * (won - variations) + variation_balls * variations
        border = 1000 * played.mean() / (yen * payout.mean())
        ratio = np.cov(played, payout) / np.outer([played.mean(), payout.mean()], [played.mean(), payout.mean()])
        error = border * np.sqrt(max(ratio[0, 0] + ratio[1, 1] - 2 * ratio[0, 1], 0) / nights)
        check(f"{name}: border", balance["border"], border, error)
        if factor > 0:
            # The long run's spins per jackpot, in closed form from the chain's stationary law.
            raised = min(factor, odds) / odds
            # Base: 1 jackpot on average before a variation leaves it for 1 + E[raised jackpots].
            # A chain from two left: jackpots until two non-variation ones in a row... its mean
            # length is 19/4 with the variation jackpot that began it.
            chain = 19 / 4
            per_cycle_jackpots = 3 + (chain - 1)  # three base jackpots per variation, then the chain
            per_cycle_spins = 3 * odds + (chain - 1) / raised
            spj = per_cycle_spins / per_cycle_jackpots
            mean_payout = balls + (variation_balls - balls) / 3
            check(f"{name}: long-run border", balance["long_run_border"], 1000 * spj / (yen * mean_payout),
                  1e-9 * spj)
            long_spins = length if kind == "spins" else length * spj
            long_run = mean_payout * long_spins / spj - cost * long_spins
            check(f"{name}: long-run balls", balance["balls"]["long_run_mean"], long_run, 1e-9 * abs(long_run))
    print(f"{len(failures)} failed" if failures else "all agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
