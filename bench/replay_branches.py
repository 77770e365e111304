#!/usr/bin/env python3
"""How often the quiet play's branches on the draws would be mispredicted, without hardware
counters: runs a counting build of dravo (-DDRAVO_QUIET_EVENTS=ON) on one workload, which records
each such branch's outcome in the order taken (src/engine/quiet_events.cpp), and replays the
record through two predictors:

- simple: a two-bit saturating counter for each branch, as a predictor without history;
- history: a two-bit counter for each branch and each pattern of the last H outcomes of all the
  recorded branches (a table without collisions, so the best such a predictor can do), for H of
  4, 8, 16 and 24.

It prints mispredictions a jackpot (all jackpots of the run, those the base pass scores among
them), in all and for each branch. The branches of the loops' own counts and the program's other
branches are not recorded: they are predicted well, but they also take a real predictor's
history and table room, so the figures are a lower bound for a history predictor.

Usage: bench/replay_branches.py [--core N] EVENTS_DRAVO ARGUMENT...
   eg: bench/replay_branches.py build/events/dravo -p -s1 -w2000000 -b
"""
import os
import re
import subprocess
import sys
import tempfile

BRANCHES = ["BaseStop", "WideStop", "WalkMore", "LotteryNext", "LotteryInView", "LotteryPast", "PassFirst",
            "RaisedStop", "RaisedWalk", "RaisedEnd",
            "RaisedMore"]
HISTORIES = [4, 8, 16, 24]


def record(dravo, core, args):
    """The run's branch record and its event counts."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "branches")
        run = subprocess.run(["taskset", "-c", core, dravo] + args, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, env=dict(os.environ, DRAVO_QUIET_BRANCHES=path), check=True)
        line = [l for l in run.stderr.decode("latin-1").splitlines() if l.startswith("quiet-play events:")]
        if not line:
            sys.exit(f"replay_branches.py: {dravo} reports no events: build it with -DDRAVO_QUIET_EVENTS=ON")
        with open(path, "rb") as f:
            return f.read(), {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", line[-1])}


def replay(trace, history_bits):
    """Mispredictions for each branch; history_bits 0 is the simple predictor."""
    counters = {}
    missed = [0] * len(BRANCHES)
    taken_by = [0] * len(BRANCHES)
    mask = (1 << history_bits) - 1
    history = 0
    for byte in trace:
        branch, taken = byte >> 1, byte & 1
        key = branch | (history << 4)
        c = counters.get(key, 1)
        if (c >= 2) != taken:
            missed[branch] += 1
        counters[key] = min(c + 1, 3) if taken else max(c - 1, 0)
        taken_by[branch] += 1
        if history_bits:
            history = ((history << 1) | taken) & mask
    return missed, taken_by


def main():
    argv = sys.argv[1:]
    core = os.environ.get("BENCH_CORE", "1")
    if len(argv) >= 2 and argv[0] == "--core":
        core, argv = argv[1], argv[2:]
    if len(argv) < 2:
        sys.exit(__doc__.split("\n\n")[-1])
    trace, counts = record(argv[0], core, argv[1:])
    jackpots = sum(counts.get(k, 0) for k in ("base_jackpots", "walk_jackpots", "raised_jackpots", "chain_starts"))
    print(f"{len(trace)} branches recorded, {jackpots} jackpots in the quiet play")
    names = " ".join(f"{b:>13}" for b in BRANCHES)
    print(f"{'predictor':<12} {'per jackpot':>11} {names}")
    for bits in [0] + HISTORIES:
        missed, seen = replay(trace, bits)
        cells = " ".join(f"{m / jackpots:13.4f}" for m in missed)
        print(f"{'simple' if bits == 0 else f'history {bits}':<12} {sum(missed) / jackpots:11.4f} {cells}")
    print(f"{'(seen)':<12} {len(trace) / jackpots:11.4f} " + " ".join(f"{s / jackpots:13.4f}" for s in seen))


if __name__ == "__main__":
    main()
