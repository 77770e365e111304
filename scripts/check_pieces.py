#!/usr/bin/python3
"""Checks the pieces' expectations (src/study/statistics/piece_law.cpp) against a Monte Carlo of the pieces.

Not part of CI: a check to run by hand after a change to the piece law, on a machine with the
Debian package python3-numpy. A probe built with g++ against the sources prints each seed's
draw budget (the cycle map's counted draws for all 65,536 seeds) and the exact expectations of
the pieces' spins per jackpot and mean finished chain at the machine's own chances. The Monte
Carlo plays the same pieces with numpy's PCG64: every draw of the machine independent and
uniform, each run stopped by its own limit or by the first spin that would start past its budget,
whichever comes first. It plays a dry spell at a time (its spins geometric, the rejected spin
draws among them negative binomial, and where the budget falls inside the spell, the spins
begun before it hypergeometric given those), so that a replication of 65,536 pieces takes seconds.
It prints, for each case, the exact figure beside the Monte Carlo's mean and standard error over
the replications, and exits 1 when one is more than 4 standard errors away.

It then checks --pairs' paired standard error: two settings of the same odds play the same
random draws, a spin at a time, each seed's two pieces a pair, and the error computed from one
replication's pieces as the study computes it must match the spread of the difference over the
replications (last run: 0.229 against 0.246 over 60; taken as independent, 0.918).

    scripts/check_pieces.py [--replications 40] [--build build/default]

The figures that tests/study/program/study_program_long_test.cpp pins (at the pieces' own chances, which
the study uses) came from such a Monte Carlo.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROBE = r"""
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include "study/play/cycle_map.h"
#include "study/statistics/piece_law.h"
int main(int argc, char** argv) {
  int odds = std::atoi(argv[1]), factor = std::atoi(argv[2]);
  study::OwnLimit limit{std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10)};
  double bound = 32767 / odds * odds;
  study::DrawChances c{(32768 - bound) / 32768, (32768 - 30000) / 32768.0, 1.0 / odds,
                       double(std::min(factor, odds)) / odds, 1.0 / 3};
  std::vector<int> seeds(65536);
  std::iota(seeds.begin(), seeds.end(), 0);
  std::vector<uint64_t> budgets = study::CycleMap().countedDraws(seeds);
  double n = 0, j = 0, f = 0, t = 0;
  for (const study::PieceMeans& m : study::pieceMeans(c, limit, budgets))
    n += m.spins, j += m.jackpots, f += m.chainsFinished, t += m.chainTotal;
  std::vector<study::PieceMeans> means = study::pieceMeans(c, limit, budgets);
  std::printf("%.12f %.12f\n", n / j, t / f);
  for (size_t i = 0; i < budgets.size(); ++i)
    std::printf("%llu %.12g %.12g\n", (unsigned long long)budgets[i], means[i].spins, means[i].jackpots);
}
"""

SOURCES = ["src/study/play/cycle_map.cpp", "src/study/statistics/piece_law.cpp", "src/study/numerics/fft.cpp"]


def build_probe(directory, build):
    source = os.path.join(directory, "probe.cpp")
    with open(source, "w") as out:
        out.write(PROBE)
    binary = os.path.join(directory, "probe")
    subprocess.run(["g++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "src"), source]
                   + [os.path.join(ROOT, s) for s in SOURCES]
                   + [os.path.join(build, "src/engine/libdravo_engine.a"), "-o", binary], check=True)
    return binary


def play_pieces(rng, budgets, odds, factor, spins, jackpots):
    """One replication: every piece played a dry spell at a time. Returns the sums of spins,
    jackpots, finished chains and their jackpots over the pieces."""
    bound = 32767 // odds * odds
    reject, lottery_reject = (32768 - bound) / 32768, (32768 - 30000) / 32768
    win = np.array([1 / odds, min(factor, odds) / odds])
    count = len(budgets)
    budget = budgets.astype(np.int64)
    drawn = np.zeros(count, np.int64)      # draws taken before the next spin
    played = np.zeros(count, np.int64)     # spins begun within the budget
    won = np.zeros(count, np.int64)
    left = np.zeros(count, np.int64)       # raised jackpots left
    chain = np.zeros(count, np.int64)
    finished = np.zeros(count, np.int64)
    total = np.zeros(count, np.int64)
    active = np.arange(count)
    limit_spins = spins if spins else np.iinfo(np.int64).max
    limit_jackpots = jackpots if jackpots else np.iinfo(np.int64).max
    while active.size:
        i = active
        chance = win[(left[i] > 0).astype(int)]
        spell = np.full(i.size, np.iinfo(np.int64).max)
        can = chance > 0
        spell[can] = rng.geometric(chance[can])   # spins to the win, the win among them
        rest = limit_spins - played[i]
        ends = spell > rest                        # the run's own end comes first
        k = np.minimum(spell, rest)
        # Rejected draws among the spins before the spell's last one.
        extra = rng.negative_binomial(np.maximum(k - 1, 1), 1 - reject) * (k > 1)
        room = budget[i] - drawn[i]
        whole = (k - 1) + extra < room             # the last spin begins within the budget
        begun = np.where(whole, k, 0)
        cut = ~whole
        if cut.any():
            # The spins begun within the room: one, and one for each accepted draw among the
            # room's first draws less one, of the k - 2 accepted and extra rejected before the last.
            kc, ec, sample = k[cut], extra[cut], room[cut] - 1
            more = np.zeros(kc.size, np.int64)
            some = sample > 0
            more[some] = rng.hypergeometric(kc[some] - 2, ec[some], sample[some])
            begun[cut] = 1 + more
        played[i] += begun
        scored = whole & ~ends
        s = i[scored]
        own = rng.geometric(1 - reject, s.size)  # the winning spin's own draws
        lot = rng.geometric(1 - lottery_reject, s.size)
        drawn[s] += (k[scored] - 1) + extra[scored] + own + lot
        won[s] += 1
        variation = rng.random(s.size) < 1 / 3
        in_chain = left[s] > 0
        chain[s] += np.where(variation | in_chain, 1, 0)
        ending = ~variation & (left[s] == 1)
        finished[s[ending]] += 1
        total[s[ending]] += chain[s[ending]]
        chain[s[ending]] = 0
        left[s] = np.where(variation, 2, np.maximum(left[s] - 1, 0))
        going = scored.copy()
        going[scored] = (drawn[s] < budget[s]) & (won[s] < limit_jackpots) & (played[s] < limit_spins)
        active = i[going]
    return played.sum(), won.sum(), finished.sum(), total.sum()


def play_on_streams(streams, budgets, odds, factor, spins):
    """Spin-limited runs of one setting on given draws, a spin at a time for every piece at once:
    each piece's spins and jackpots."""
    bound = 32767 // odds * odds
    count, length = streams.shape
    rows = np.arange(count)
    at = np.zeros(count, np.int64)
    played = np.zeros(count, np.int64)
    won = np.zeros(count, np.int64)
    left = np.zeros(count, np.int64)
    for _ in range(spins):
        live = at < budgets
        draw = streams[rows, at]
        at += 1
        while (redraw := (draw >= bound)).any():
            draw = np.where(redraw, streams[rows, np.minimum(at, length - 1)], draw)
            at += redraw
        threshold = np.where(left > 0, min(factor, odds), 1)
        win = (draw % odds) < threshold
        played += live
        won += live & win
        lottery = np.where(win, streams[rows, np.minimum(at, length - 1)], 0)
        at += win
        while (redraw := win & (lottery >= 30000)).any():
            lottery = np.where(redraw, streams[rows, np.minimum(at, length - 1)], lottery)
            at += redraw
        variation = win & (lottery % 3 == 0)
        left = np.where(variation, 2, np.where(win & (left > 0), left - 1, left))
    assert at.max() < length, "the streams are too short"
    return played, won


def check_pairs(probe, rng, replications):
    """--pairs' paired error: two settings of the same odds play the same draws, each seed's two
    pieces a pair. The spread of the difference of their spins per jackpot over the replications
    against the error the study computes from one replication's pieces (paired), and against the
    two taken as independent."""
    odds, factors, spins = 391, (7, 10), 1000
    means = []
    for factor in factors:
        lines = subprocess.run([probe, str(odds), str(factor), str(spins), "0"], check=True, capture_output=True,
                               text=True).stdout.split("\n")
        rows = np.array([[float(x) for x in v.split()] for v in lines[1:] if v])
        means.append(rows)
    budgets = means[0][:, 0].astype(np.int64)
    differences, paired, independent = [], [], []
    for _ in range(replications):
        streams = rng.integers(0, 32768, size=(len(budgets), spins * 11 // 10 + 64), dtype=np.uint16)
        shares = []  # each piece's share of the ratio's error, and the ratio, for each setting
        for factor, m in zip(factors, means):
            played, won = play_on_streams(streams, budgets, odds, factor, spins)
            r = m[:, 1].sum() / m[:, 2].sum()
            shares.append((((played - m[:, 1]) - r * (won - m[:, 2])) / m[:, 2].sum(), played.sum() / won.sum()))
        (a, ra), (b, rb) = shares
        differences.append(rb - ra)
        paired.append(np.sqrt(((b - a) ** 2).sum()))
        independent.append(np.sqrt((a ** 2).sum() + (b ** 2).sum()))
    spread = np.std(differences, ddof=1)
    print(f"1/{odds} x{factors[1]} against x{factors[0]}, {spins} spins: the difference's spread over "
          f"{replications} replications {spread:.4f}; paired error {np.mean(paired):.4f}, "
          f"independent {np.mean(independent):.4f}")
    # The paired error must match the spread within the sampling error of a standard deviation.
    return abs(np.mean(paired) / spread - 1) > 4 / np.sqrt(2 * (replications - 1))


CASES = [  # odds, factor, spins, jackpots: short runs that mostly escape the cut, long runs mostly cut
    (391, 7, 0, 5),
    (4, 7, 10000, 0),
    (391, 7, 100000, 0),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replications", type=int, default=40)
    parser.add_argument("--pair-replications", type=int, default=60)
    parser.add_argument("--build", default=os.path.join(ROOT, "build/default"), help="a build with the engine's library")
    args = parser.parse_args()
    rng = np.random.default_rng(20270102)
    failed = False
    with tempfile.TemporaryDirectory() as directory:
        probe = build_probe(directory, args.build)
        for odds, factor, spins, jackpots in CASES:
            lines = subprocess.run([probe, str(odds), str(factor), str(spins), str(jackpots)], check=True,
                                   capture_output=True, text=True).stdout.split("\n")
            exact = [float(v) for v in lines[0].split()]
            budgets = np.array([int(v.split()[0]) for v in lines[1:] if v])
            figures = np.array([play_pieces(rng, budgets, odds, factor, spins, jackpots)
                                for _ in range(args.replications)], dtype=float)
            for name, value, sample in (("spins per jackpot", exact[0], figures[:, 0] / figures[:, 1]),
                                        ("mean chain length", exact[1], figures[:, 3] / figures[:, 2])):
                mean, error = sample.mean(), sample.std(ddof=1) / np.sqrt(len(sample))
                z = (value - mean) / error
                failed |= abs(z) > 4
                print(f"1/{odds} x{factor} {spins or jackpots} {'spins' if spins else 'jackpots'}: {name} "
                      f"exact {value:.6f}, Monte Carlo {mean:.6f} +- {error:.6f} (z {z:+.2f})")
        failed |= check_pairs(probe, rng, args.pair_replications)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
