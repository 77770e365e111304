#!/usr/bin/env python3
"""Where the quiet play's time goes, without hardware counters: the fastest whole-process times
of a table of workloads, fitted against the events that a counting build of dravo reports
(-DDRAVO_QUIET_EVENTS=ON, src/engine/quiet_events.h), give the cost of each event.

Usage: bench/fit_costs.py EVENTS_DRAVO TIMED_DRAVO [--core N] [--rounds R] [--fit EVENT,...] [--times FILE]

EVENTS_DRAVO is the counting build, TIMED_DRAVO the build to time (a normal release build).
Each workload is run once by the counting build for its counts, then all of them in R rounds
(default 9) by the timed build, pinned to one core (default 1) with taskset, a round running
every workload once in turn; each workload's time is its fastest run. The fit is least squares
with a constant for the process's start and end, over the events named by --fit (default:
base_blocks, base_jackpots, wide_blocks, wide_exits, walked_blocks, walk_jackpots; the base
pass's exits go with its jackpots, nearly one for one, and cannot be told apart from them).
--times FILE keeps the times in FILE, or takes them from it when it is there, to fit other
events to the same runs. It prints
the cost of each event in ns, each workload's misfit, and each workload's cost a jackpot beyond
the base pass's blocks: (time - constant - base blocks x their cost) / jackpots.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time

WORKLOADS = [
    "-p -s1 -w2000000 -b",
    "-p -s1 -w1000000 -b",
    "-p -s1 -n409416911 -b",
    "-p -s1 -x999 -u10 -n409416911 -b",
    "-p -s1 -x999 -u10 -w400000 -b",
    "-p -s1 -x999 -u7 -w400000 -b",
    "-p -s1 -u2 -w1000000 -b",
    "-p -s1 -u4 -w1000000 -b",
    "-p -s1 -u14 -w1500000 -b",
    "-p -s1 -u28 -w2000000 -b",
    "-p -s1 -u56 -w2000000 -b",
    "-p -s1 -x700 -u7 -w800000 -b",
    "-p -s1 -x200 -u4 -w1500000 -b",
]
DEFAULT_FIT = ["base_blocks", "base_jackpots", "wide_blocks", "wide_exits", "walked_blocks", "walk_jackpots"]


def counts_of(dravo, core, args):
    """The counting build's events for one workload, on one core, where a long run is not shared."""
    run = subprocess.run(["taskset", "-c", core, dravo] + args.split(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    line = [l for l in run.stderr.decode("latin-1").splitlines() if l.startswith("quiet-play events:")]
    if not line:
        sys.exit(f"fit_costs.py: {dravo} reports no events: build it with -DDRAVO_QUIET_EVENTS=ON")
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", line[-1])}


def seconds_of(command):
    """The wall time of one run, its output thrown away."""
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def solve(rows, values):
    """Least squares by the normal equations, Gaussian elimination with partial pivoting."""
    n = len(rows[0])
    a = [[sum(r[i] * r[j] for r in rows) for j in range(n)] + [sum(r[i] * v for r, v in zip(rows, values))]
         for i in range(n)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        if a[c][c] == 0:
            sys.exit("fit_costs.py: the events do not vary independently over the workloads; fit fewer")
        for r in range(n):
            if r != c:
                f = a[r][c] / a[c][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [a[i][n] / a[i][i] for i in range(n)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("events_dravo")
    parser.add_argument("timed_dravo")
    parser.add_argument("--core", default="1")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--fit", default=",".join(DEFAULT_FIT))
    parser.add_argument("--times")
    opts = parser.parse_args()
    fit = opts.fit.split(",")
    counts = [counts_of(opts.events_dravo, opts.core, w) for w in WORKLOADS]
    for name in fit:
        if name not in counts[0]:
            sys.exit(f"fit_costs.py: no event {name}; the build counts {', '.join(counts[0])}")
    if opts.times and os.path.isfile(opts.times):
        with open(opts.times) as f:
            fastest = json.load(f)
    else:
        fastest = [float("inf")] * len(WORKLOADS)
        for _ in range(opts.rounds):
            for i, w in enumerate(WORKLOADS):
                fastest[i] = min(fastest[i], seconds_of(["taskset", "-c", opts.core, opts.timed_dravo] + w.split()))
        if opts.times:
            with open(opts.times, "w") as f:
                json.dump(fastest, f)
    rows = [[1.0] + [float(c[name]) for name in fit] for c in counts]
    ns = [s * 1e9 for s in fastest]
    cost = solve(rows, ns)
    print(f"{'event':<16} {'ns each':>10}")
    print(f"{'(constant)':<16} {cost[0] / 1e6:10.3f} ms")
    for name, c in zip(fit, cost[1:]):
        print(f"{name:<16} {c:10.3f}")
    base = cost[1 + fit.index("base_blocks")] if "base_blocks" in fit else 0.0
    print(f"\n{'workload':<36} {'ms':>8} {'misfit ms':>10} {'jackpots':>10} {'ns/jackpot':>11} {'beyond pass':>12}")
    for w, c, r, t in zip(WORKLOADS, counts, rows, ns):
        misfit = t - sum(x * y for x, y in zip(r, cost))
        jackpots = sum(c.get(k, 0) for k in ("base_jackpots", "walk_jackpots", "raised_jackpots", "chain_starts"))
        beyond = (t - cost[0] - base * c["base_blocks"]) / jackpots
        print(f"{w:<36} {t / 1e6:8.2f} {misfit / 1e6:10.3f} {jackpots:10d} {(t - cost[0]) / jackpots:11.2f} {beyond:12.2f}")


if __name__ == "__main__":
    main()
