#!/usr/bin/python3
"""Checks the atlas's verdicts (dravo-study --period --odds 4-999 --factor 1-32 --format json)
against scipy and mpmath, on a sample of settings.

Not part of CI: a check to run by hand on a machine with the Debian packages python3-scipy and
python3-mpmath. ATLAS is the atlas's JSON; only its last 400 MB are read, for the fairness map.
Each SAMPLE is the JSON of one setting played alone with --period (with its per-length cells).
For every sample setting it computes again, from the cells, each law's fit (the chi-square over
the lengths pooled as the study pools them, and its tail), the rate test's exact two-sided
binomial p and the worst length's exact binomial p, with scipy (mpmath where a tail is below the
smallest double), and prints the largest difference in log10 p. It recomputes Holm's adjustment
of every failing test from the raw p-values, and checks that each sample test is named a failure
exactly when its raw p-value is below the bound that the failures leave. Exits 1 on a
difference above 1e-8 or a verdict that differs.

    scripts/check_atlas.py ATLAS SAMPLE...
"""
import json
import math
import os
import sys

import mpmath
from scipy import stats

mpmath.mp.dps = 30


def pool(cells):
    # Lengths with variance pooled from the shortest up into bins of expected >= 5, the last bin
    # merged into the one before when it falls short (the program's rule).
    remaining = sum(c["expected"] for c in cells if c["variance"] > 0)
    bins, o, e, v = [], 0.0, 0.0, 0.0
    for c in cells:
        if c["variance"] <= 0:
            continue
        o += c["ended"]; e += c["expected"]; v += c["variance"]; remaining -= c["expected"]
        if e >= 5 and remaining >= 5:
            bins.append((o, e, v)); o = e = v = 0.0
    if e > 0 or o > 0:
        if bins and e < 5:
            po, pe, pv = bins.pop(); bins.append((po + o, pe + e, pv + v))
        else:
            bins.append((o, e, v))
    return bins


def two_sided_binom(k, n, p):
    # log10 of twice the smaller tail, at most 0.
    low, up = stats.binom.logcdf(k, n, p), stats.binom.logsf(k - 1, n, p)
    if not math.isfinite(min(low, up)):  # below the smallest double: the pmf summed with mpmath
        q = mpmath.mpf(p)
        def tail(step):
            t = mpmath.exp(mpmath.loggamma(n + 1) - mpmath.loggamma(k + 1) - mpmath.loggamma(n - k + 1)
                           + k * mpmath.log(q) + (n - k) * mpmath.log(1 - q))
            total, j = t, k
            while 0 < j < n:
                t = t * j / (n - j + 1) * (1 - q) / q if step < 0 else t * (n - j) / (j + 1) * q / (1 - q)
                j += step
                total += t
                if t < total * mpmath.mpf(10) ** -25:
                    break
            return total
        return float(min(0, (mpmath.log(2) + mpmath.log(min(tail(-1), tail(+1)))) / mpmath.log(10)))
    return min(0.0, (math.log(2) + min(low, up)) / math.log(10))


def chi2_log10(x, df):
    value = stats.chi2.logsf(x, df)
    if math.isfinite(value):
        return value / math.log(10)
    return float(mpmath.log10(mpmath.gammainc(mpmath.mpf(df) / 2, mpmath.mpf(x) / 2, mpmath.inf, regularized=True)))


def check_law(name, law, chance=None):
    cells = law["lengths"]
    if law.get("chi_square") is None:
        return []
    bins = pool(cells)
    x2 = sum((o - e) ** 2 / v for o, e, v in bins)
    out = [(name, "fit chi-square", law["chi_square"], x2),
           (name, "fit log10 p", law["log10_p_value"], chi2_log10(law["chi_square"], law["degrees_of_freedom"]))]
    if chance is not None and law.get("rate_test"):
        k = sum(c["ended"] for c in cells); n = sum(c["at_risk"] for c in cells if c["length"] < law["bound"])
        out.append((name, "rate log10 p", law["rate_test"]["log10_p_value"], two_sided_binom(k, n, chance)))
    r = law.get("largest_residual")
    if r:
        c = next(c for c in cells if c["length"] == r["length"])
        h = 1 - c["variance"] / c["expected"]
        out.append((name, "worst length log10 p", r["log10_unadjusted_p_value"], two_sided_binom(c["ended"], round(c["expected"] / h), h)))
    return out


def check(study):
    rows = check_law("chains", study["chain_length"])
    for mode in ("base", "raised"):
        law = study["dry_spell"][mode]
        rows += check_law(mode + " dry spells", law, law["win_chance"])
    return rows


def fairness_of(path):
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        f.seek(max(0, size - 400_000_000))
        tail = f.read().decode("utf-8", "replace")
    start, end = tail.rfind('\n  "fairness": {'), tail.rfind('\n  "comparisons"')
    return json.loads(tail[start + len('\n  "fairness": '):end].rstrip().rstrip(","))


def holm_difference(failures, tests):
    """The largest difference between the failures' adjusted log10 p and Holm's, recomputed."""
    worst, running = 0.0, -math.inf
    for i, t in enumerate(sorted(failures, key=lambda t: t["log10_p_value"])):
        running = max(running, min(0.0, math.log10(tests - i) + t["log10_p_value"]))
        worst = max(worst, abs(running - t["log10_adjusted_p_value"]) / max(1.0, abs(running)))
    return worst


def sample_tests(study):
    """Each test of a study: (law, test, raw log10 p), as the fairness map names them."""
    laws = [("chain length", study["chain_length"]), ("base dry spells", study["dry_spell"]["base"]),
            ("raised dry spells", study["dry_spell"]["raised"])]
    for law, fit in laws:
        if fit.get("log10_p_value") is not None:
            yield law, "fit", fit["log10_p_value"]
        if fit.get("rate_test"):
            yield law, "rate", fit["rate_test"]["log10_p_value"]
        if fit.get("largest_residual"):
            yield law, "largest residual", fit["largest_residual"]["log10_p_value"]
    if study.get("lottery_share_test"):
        yield "lottery", "share", study["lottery_share_test"]["log10_p_value"]


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    fairness = fairness_of(sys.argv[1])
    failures, tests = fairness["failures"], fairness["tests"]
    bound = math.log10(0.05 / (tests - len(failures)))
    listed = {(t["odds"], t["factor"], t["law"], t["test"]) for t in failures}
    worst, differing, checked = 0.0, 0, 0
    for path in sys.argv[2:]:
        for study in json.load(open(path))["studies"]:
            for law, what, program, reference in check(study):
                difference = abs(program - reference) / max(abs(reference), 1.0)
                worst = max(worst, difference) if math.isfinite(reference) else worst
                print(f'1/{study["odds"]} x{study["factor"]:<3} {law:18} {what:20} program {program:.10g}  '
                      f'reference {reference:.10g}')
            for law, test, log10p in sample_tests(study):
                checked += 1
                if (log10p < bound) != ((study["odds"], study["factor"], law, test) in listed):
                    differing += 1
                    print(f'verdict differs: 1/{study["odds"]} x{study["factor"]} {law} {test}')
    holm = holm_difference(failures, tests)
    print(f"largest difference in log10 p, relative to max(1, |log10 p|): {worst:.1e}")
    print(f"Holm's adjustment of the {len(failures)} failures among {tests} tests, recomputed: {holm:.1e}")
    print(f"{checked} tests of the samples, {differing} verdicts differ")
    return 0 if worst < 1e-8 and holm < 1e-12 and differing == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
