#!/usr/bin/python3
"""Checks dravo-study's whole-period figures by an independent computation (scipy).

Runs `dravo-study --period` at the odds given (default 352 and 391, factor 7), then from the JSON's
per-length cells alone recomputes the risk sets, the expectations, the win-chance (rate) test's z and exact p-value, the
largest residual's exact binomial p-value with its adjustment for the lengths scanned (by
check_law_tests.py's scipy_adjusted, which brings in mpmath too), and the fit's p-value from its
chi-square, and compares them with what the program printed. Not part of CI: a full period takes
a few seconds a setting. Usage: scripts/check_period.py [path/to/dravo-study] [odds ...]
"""
import json
import math
import subprocess
import sys

from scipy import stats

from check_law_tests import scipy_adjusted

program = sys.argv[1] if len(sys.argv) > 1 else "build/default/dravo-study"
odds = sys.argv[2:] or ["352", "391"]
out = subprocess.run([program, "--period", "--seeds", "0", "--odds", ",".join(odds), "--format", "json",
                      "--progress", "never"], check=True, capture_output=True, text=True).stdout
document = json.loads(out)
worst = 0.0


def close(name, ours, theirs, tolerance=1e-9):
    global worst
    error = abs(ours - theirs) / max(abs(theirs), 1e-300)
    worst = max(worst, error)
    flag = "" if error <= tolerance else "   <-- differs"
    print(f"  {name:36s} {ours:.10g} {theirs:.10g}{flag}")


for study in document["studies"]:
    print(f"1/{study['odds']} factor {study['factor']}: {study['draws']} draws")
    for mode in ("base", "raised"):
        law = study["dry_spell"][mode]
        h = law["win_chance"]
        cells = law["lengths"]
        # The risk set from the counts alone: every piece that reached a length.
        risk, total = [], 0
        for cell in reversed(cells):
            total += cell["ended"] + cell["cut_off"]
            risk.append(total)
        risk.reverse()
        for cell, r in zip(cells, risk):
            if cell.get("and_longer"):
                continue  # the tail bin counts each piece once for every length past the bound
            assert cell["at_risk"] == r, (mode, cell["length"])
        observed = sum(c["ended"] for c in cells)
        expected = sum(h * c["at_risk"] for c in cells)
        variance = sum(h * (1 - h) * c["at_risk"] for c in cells)
        z = (observed - expected) / math.sqrt(variance)
        close(f"{mode}: rate z", law["rate_test"]["z"], z)
        # The exact binomial count on every spin at risk: twice the smaller tail.
        n = sum(c["at_risk"] for c in cells)
        tail = min(stats.binom.logcdf(observed, n, h), stats.binom.logsf(observed - 1, n, h)) + math.log(2)
        # lgamma's cancellation over 10^9 spins at risk leaves about 1e-5 of log10 p.
        close(f"{mode}: rate log10 p", law["rate_test"]["log10_p_value"], min(tail, 0.0) / math.log(10), 1e-4)
        fit_p = stats.chi2.logsf(law["chi_square"], law["degrees_of_freedom"]) / math.log(10)
        close(f"{mode}: fit log10 p", law["log10_p_value"], fit_p, 1e-6)
        scan = law["largest_residual"]
        cell = next(c for c in cells if c["length"] == scan["length"])
        n, k = cell["at_risk"], cell["ended"]
        tail = min(stats.binom.logcdf(k, n, h), stats.binom.logsf(k - 1, n, h)) + math.log(2)
        print(f"  {mode}: largest residual at length {scan['length']}: {k} ended of {n} at risk, "
              f"{h * n:.1f} expected")
        close(f"{mode}: residual z", scan["z"], (k - h * n) / math.sqrt(h * (1 - h) * n))
        close(f"{mode}: residual log10 p", scan["log10_unadjusted_p_value"], min(tail, 0.0) / math.log(10), 1e-6)
        if tail < math.log(1e-290):
            print(f"  {mode}: residual adjusted p below doubles, not checked")
            continue
        adjusted = scipy_adjusted([(c["ended"], c["at_risk"], h) for c in cells])
        close(f"{mode}: residual adjusted log10 p", scan["log10_p_value"], math.log10(adjusted), 1e-6)
print(f"largest relative difference: {worst:.2e}")
sys.exit(0 if worst < 1e-4 else 1)
