#!/usr/bin/python3
"""Checks dravo-study's p-values (src/study/statistics/chi_square.cpp, law_tests.cpp, on
src/study/numerics/tails.cpp) against scipy and mpmath.

Not part of CI: a check to run by hand after a change to those files, on a machine with the
Debian packages python3-scipy and python3-mpmath. It builds a small probe against the sources
with g++, feeds it a table of cases and compares its answers with scipy where scipy keeps the
exponent, and with mpmath at 40 digits where scipy's own logsf underflows (chi-square tails
below about 1e-308). It also prints the references that tests/study/statistics/law_tests_test.cpp holds.

The residual scan's adjusted p-value is checked on its definition (mpmath, a few laws), and its
size on laws drawn with numpy's generator, where each length's count depends on the lengths before
it: the share of adjusted p-values at most a level is the level, within 4 standard errors, from
400 dry spells to 10^6 (about two minutes).

    scripts/check_law_tests.py            # from the worktree's root
"""
import math
import os
import subprocess
import sys
import tempfile

import mpmath
import numpy
from scipy import stats

mpmath.mp.dps = 40
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROBE = r"""
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "study/statistics/law_tests.h"
int main() {
  char kind[16];
  while (std::scanf("%15s", kind) == 1) {
    std::string k = kind;
    if (k == "chi") {
      double x; int f; std::scanf("%lf %d", &x, &f);
      study::PValue p = study::chiSquareTail(x, f);
      std::printf("%.17g %.17g\n", p.value, p.log10);
    } else if (k == "norm") {
      double z; std::scanf("%lf", &z);
      study::PValue p = study::normalTwoSided(z);
      std::printf("%.17g %.17g\n", p.value, p.log10);
    } else if (k == "scan") {
      int m; std::scanf("%d", &m);
      study::LawCells law{"piece", 1, {}};
      for (int i = 0; i < m; ++i) {
        unsigned long o, n; double h; std::scanf("%lu %lu %lf", &o, &n, &h);
        law.cells.push_back({o, h * n, h * (1 - h) * n});
      }
      auto scan = study::residualScan(law);
      std::printf("%zu %.17g %.17g\n", scan->length, scan->p.log10, scan->adjusted.log10);
    } else if (k == "count") {
      unsigned long o, n; double h; std::scanf("%lu %lu %lf", &o, &n, &h);
      study::LawCells law{"piece", 1, {{o, h * n, h * (1 - h) * n}}};
      study::PValue p = study::residualScan(law)->p;
      std::printf("%.17g %.17g\n", p.value, p.log10);
    } else if (k == "holm" || k == "bh") {
      int n; std::scanf("%d", &n);
      std::vector<study::PValue> ps(n);
      for (auto& p : ps) { std::scanf("%lf", &p.log10); p.value = std::pow(10.0, p.log10); }
      auto out = k == "holm" ? study::holmAdjusted(ps) : study::benjaminiHochbergAdjusted(ps);
      for (auto& p : out) std::printf("%.17g ", p.log10);
      std::printf("\n");
    }
  }
}
"""


def scan_line(cells):
    return "scan %d %s" % (len(cells), " ".join(f"{o} {n} {h!r}" for o, n, h in cells))


def run_probe(probe, lines):
    return subprocess.run([probe], input="\n".join(lines), capture_output=True, text=True, check=True).stdout.splitlines()


def build_probe(directory):
    source = os.path.join(directory, "probe.cpp")
    with open(source, "w") as f:
        f.write(PROBE.replace("#include <cstdio>", "#include <cmath>\n#include <cstdio>"))
    binary = os.path.join(directory, "probe")
    sources = [os.path.join(ROOT, "src/study", name)
               for name in ("statistics/law_tests.cpp", "statistics/chi_square.cpp", "numerics/tails.cpp")]
    subprocess.run(["g++", "-std=c++20", "-O2", "-I" + os.path.join(ROOT, "src"), source, *sources, "-o", binary],
                   check=True)
    return binary


def chi_log10(x, df):
    """log10 P(X >= x) by mpmath, and by scipy where its logsf keeps the exponent (else None)."""
    exact = float(mpmath.log10(mpmath.gammainc(mpmath.mpf(df) / 2, mpmath.mpf(x) / 2, mpmath.inf, regularized=True)))
    value = stats.chi2.logsf(x, df)
    return exact, value / math.log(10) if math.isfinite(value) else None


def norm_log10(z):
    """log10 of the two-sided normal tail by scipy, checked against mpmath."""
    by_scipy = (math.log(2) + stats.norm.logsf(abs(z))) / math.log(10)
    exact = float(mpmath.log10(mpmath.erfc(abs(mpmath.mpf(z)) / mpmath.sqrt(2))))
    assert abs(by_scipy - exact) <= 1e-12 * max(1.0, abs(exact)), (z, by_scipy, exact)
    return by_scipy


def count_log10(o, n, h):
    """Twice the smaller binomial tail of a length's count, at most 1."""
    tails = min(stats.binom.logcdf(o, n, h), stats.binom.logsf(o - 1, n, h))
    return min(0.0, math.log(2) + tails) / math.log(10)


def tail_sum(n, h, x, step):
    """P(X <= x) (step -1) or P(X >= x) (step +1) for X binomial(n, h), the side away from the mean,
    summed term by term from x outward in mpmath until the rest is below 1e-45 of the sum."""
    h = mpmath.mpf(h)
    q = 1 - h
    term = mpmath.exp(mpmath.loggamma(n + 1) - mpmath.loggamma(x + 1) - mpmath.loggamma(n - x + 1) +
                      x * mpmath.log(h) + (n - x) * mpmath.log(q))
    total, j = term, x
    while 0 < j if step < 0 else j < n:
        ratio = j / (n - j + 1) * q / h if step < 0 else (n - j) / mpmath.mpf(j + 1) * h / q
        term *= ratio
        j += step
        total += term
        if ratio < 1 and term * ratio / (1 - ratio) < total * mpmath.mpf(10) ** -45:
            break
    return total


def binomial_tails(n, h, x):
    """P(X <= x) and P(X >= x) for X binomial(n, h), each from the sum of the smaller side."""
    if x > n or x < 0:
        return (mpmath.mpf(x > n), mpmath.mpf(x < 0))
    if x <= n * h:
        lower = tail_sum(n, h, x, -1)
        return lower, 1 - (tail_sum(n, h, x - 1, -1) if x > 0 else 0)
    upper = tail_sum(n, h, x, +1)
    return 1 - (tail_sum(n, h, x + 1, +1) if x < n else 0), upper


def test_size(n, h, t):
    """P(p <= t) for the two-sided count p of one length: the chance of the lower tail up to the
    largest x with P(X <= x) <= t/2, and of the upper tail from the smallest x with P(X >= x) <= t/2,
    each found by bisection (a count whose p is t to 30 digits counts as at most t)."""
    level = t / 2 * (1 + mpmath.mpf(10) ** -30)
    below, above = -1, n  # the largest x with P(X <= x) <= level lies in [below, above)
    while above - below > 1:
        middle = (below + above) // 2
        below, above = (middle, above) if binomial_tails(n, h, middle)[0] <= level else (below, middle)
    lower = binomial_tails(n, h, below)[0] if below >= 0 else mpmath.mpf(0)
    below, above = 0, n + 1  # the smallest x with P(X >= x) <= level lies in (below, above]
    while above - below > 1:
        middle = (below + above) // 2
        below, above = (below, middle) if binomial_tails(n, h, middle)[1] <= level else (middle, above)
    upper = binomial_tails(n, h, above)[1] if above <= n else mpmath.mpf(0)
    return lower + upper


def scan_log10(cells):
    """The residual scan by its definition: over the lengths that expect at least 5, the least
    two-sided p, and the chance 1 - prod (1 - P(p_k <= t)) that the least is at most it."""
    scanned = [(i, o, n, h) for i, (o, n, h) in enumerate(cells) if 0 < h < 1 and n * h >= 5]
    ps = [(min(mpmath.mpf(1), 2 * min(binomial_tails(n, h, o))), i) for i, o, n, h in scanned]
    t, worst = min(ps, key=lambda pair: pair[0])
    if t >= 1:
        return worst + 1, 0.0, 0.0
    none = mpmath.fsum(mpmath.log1p(-test_size(n, h, t)) for _, _, n, h in scanned)
    return worst + 1, float(mpmath.log10(t)), float(mpmath.log10(-mpmath.expm1(none)))


def holm_log10(ls):
    m = len(ls)
    ps = [mpmath.power(10, l) for l in ls]
    order = sorted(range(m), key=lambda i: ls[i])
    out, running = [None] * m, mpmath.mpf(0)
    for rank, i in enumerate(order):
        running = max(running, min(mpmath.mpf(1), (m - rank) * ps[i]))
        out[i] = float(mpmath.log10(running))
    return out


def bh_log10(ls):
    m = len(ls)
    ps = [mpmath.power(10, l) for l in ls]
    order = sorted(range(m), key=lambda i: ls[i])
    out, running = [None] * m, mpmath.mpf(1)
    for rank in range(m - 1, -1, -1):
        i = order[rank]
        running = min(running, mpmath.mpf(m) / (rank + 1) * ps[i])
        out[i] = float(mpmath.log10(running))
    return out


def dry_spell_cells(random, count, chance, cut_mean, spike=None):
    """(ended, at risk, hazard) at each length of `count` geometric dry spells at `chance`, each cut
    at a geometric point of mean `cut_mean`; `spike` = (length, extra) adds pieces ending there."""
    lengths, cuts = random.geometric(chance, count), random.geometric(1 / cut_mean, count)
    top = numpy.minimum(lengths, cuts)
    ended = numpy.bincount(top[lengths <= cuts], minlength=top.max() + 1)
    reached = numpy.cumsum(numpy.bincount(top, minlength=top.max() + 1)[::-1])[::-1]
    cells = [[int(ended[k]), int(reached[k]), chance] for k in range(1, len(ended))]
    if spike:
        cells[spike[0] - 1][0] += spike[1]
    return cells


def scan_cases():
    """Laws to scan: ties at hazard 1/2, a sample at 1/20, one at 1/391 with a spike, lengths that
    expect barely 5, one count far below 1e-300, and a sample that fits too well to fail."""
    random = numpy.random.default_rng(30)
    return [
        ("hazard 1/2, a tie in both tails", [(100, 200, 0.5), (4, 4, 0.5), (95, 200, 0.5), (80, 200, 0.5), (5, 10, 0.5)]),
        ("4000 dry spells at 1/20", dry_spell_cells(random, 4000, 1 / 20, 60)),
        ("20000 at 1/391, spike at 300", dry_spell_cells(random, 20000, 1 / 391, 391, (300, 30))),
        ("counts that expect 5 to 6", [(o, 2000 + 40 * i, 1 / 391) for i, o in enumerate([9, 3, 5, 6, 1, 4, 12, 5])]),
        ("a count of 0 where 2557 expect", [(0, 10 ** 6, 1 / 391), (2600, 10 ** 6, 1 / 391), (2500, 10 ** 6 - 2600, 1 / 391)]),
        ("chains that fit well", [(295, 900, 1 / 3), (200, 600, 1 / 3), (136, 400, 1 / 3)]),
    ]


def chain_hazards(top):
    """The chain walk's end hazard at lengths 1 to top: from 2 jackpots left, a variation jackpot
    (1 in 3) leaves 2, any other one fewer; the chain ends at 0."""
    left2, left1, hazards = 1.0, 0.0, [0.0]
    for _ in range(top - 1):
        hazards.append(2 / 3 * left1 / (left1 + left2))
        left2, left1 = (left2 + left1) / 3, 2 / 3 * left2
    return hazards


def chain_cells(random, count):
    """Cells of `count` chains by the walk, each cut at a point uniform on 1 to 12 jackpots."""
    left, lengths = numpy.full(count, 2), numpy.ones(count, dtype=numpy.int64)
    while (alive := left > 0).any():
        lengths[alive] += 1
        variation = random.integers(0, 3, alive.sum()) == 0
        left[alive] = numpy.where(variation, 2, left[alive] - 1)
    cuts = random.integers(1, 13, count)
    top = numpy.minimum(lengths, cuts)
    ended = numpy.bincount(top[lengths <= cuts], minlength=top.max() + 1)
    reached = numpy.cumsum(numpy.bincount(top, minlength=top.max() + 1)[::-1])[::-1]
    hazards = chain_hazards(len(ended))
    return [[int(ended[k]), int(reached[k]), hazards[k - 1]] for k in range(1, len(ended))]


def scipy_sizes(n, h, t):
    """P(p <= t) for each length's two-sided count p, in doubles with scipy (t above 1e-300): the
    lower tail to the largest x with P(X <= x) <= t/2 and the upper from the smallest x with
    P(X >= x) <= t/2, both found by bisection on all the lengths at once. A count whose p is t
    to 9 digits counts as at most t."""
    n, h, level = numpy.asarray(n, dtype=float), numpy.asarray(h, dtype=float), t / 2 * (1 + 1e-9)
    below, above = numpy.full(n.shape, -1.0), n.copy()  # the lower boundary lies in [below, above)
    while (above - below > 1).any():
        middle = numpy.floor((below + above) / 2)
        inside = stats.binom.cdf(middle, n, h) <= level
        below, above = numpy.where(inside, middle, below), numpy.where(inside, above, middle)
    lower = numpy.where(below >= 0, stats.binom.cdf(below, n, h), 0)
    below, above = numpy.zeros(n.shape), n + 1  # the upper boundary lies in (below, above]
    while (above - below > 1).any():
        middle = numpy.floor((below + above) / 2)
        inside = stats.binom.sf(middle - 1, n, h) <= level
        below, above = numpy.where(inside, below, middle), numpy.where(inside, middle, above)
    return lower + numpy.where(above <= n, stats.binom.sf(above - 1, n, h), 0)


def scipy_adjusted(cells):
    """The scan's adjusted p in doubles with scipy, from (ended, at risk, hazard) at each length."""
    o, n, h = (numpy.array(column, dtype=float) for column in zip(*cells))
    scanned = (0 < h) & (h < 1) & (n * h >= 5)
    o, n, h = o[scanned], n[scanned], h[scanned]
    t = numpy.minimum(1, 2 * numpy.minimum(stats.binom.cdf(o, n, h), stats.binom.sf(o - 1, n, h))).min()
    return -numpy.expm1(numpy.sum(numpy.log1p(-scipy_sizes(n, h, t)))) if t < 1 else 1.0


def check_scan_size(probe):
    """The scan's size on laws drawn with numpy's generator, where each length's count depends on
    those before it through the pieces at risk: the share of adjusted p-values at most a level
    should be the level. The probe's values are checked against scipy_adjusted on the first ones.
    Returns the number of shares more than 4 standard errors off, and of disagreements."""
    random = numpy.random.default_rng(391)
    configurations = [  # name, samples, of which scipy checks, the draw
        ("4000 dry spells at 1/20, cut at 60", 20000, 100, lambda: dry_spell_cells(random, 4000, 1 / 20, 60)),
        ("4000 chains, cut at 1 to 12", 20000, 100, lambda: chain_cells(random, 4000)),
        ("400 dry spells at 1/20, cut at 60", 20000, 100, lambda: dry_spell_cells(random, 400, 1 / 20, 60)),
        ("40000 dry spells at 1/391, cut at 1173", 5000, 10, lambda: dry_spell_cells(random, 40000, 1 / 391, 1173)),
        ("10^6 dry spells at 1/391, cut at 10^4", 1000, 2, lambda: dry_spell_cells(random, 10 ** 6, 1 / 391, 10 ** 4)),
    ]
    failures = 0
    for name, count, checked, draw in configurations:
        adjusted, error = [], 0.0
        for start in range(0, count, 100):
            samples = [draw() for _ in range(min(100, count - start))]
            answers = run_probe(probe, [scan_line(cells) for cells in samples])
            adjusted += [10 ** float(line.split()[2]) for line in answers]
            for i in range(max(0, min(checked - start, len(samples)))):
                error = max(error, abs(adjusted[start + i] - scipy_adjusted(samples[i])) / adjusted[start + i])
        print(f"scan size, {name}: {count} samples, scipy agrees on {checked} to {error:.1e}")
        failures += error > 1e-8
        adjusted = numpy.array(adjusted)
        for level in (0.001, 0.01, 0.05, 0.2, 0.5):
            share, deviation = (adjusted <= level).mean(), math.sqrt(level * (1 - level) / count)
            z = (share - level) / deviation
            failures += abs(z) > 4
            print(f"  at {level}: {share:.5f} ({z:+.1f} standard errors)")
    return failures


def main():
    chi_cases = [(3.841459, 1), (50, 1), (0.5, 1), (4000, 3770), (3770, 3770), (10000, 3770), (1900, 10),
                 (1e5, 3770), (1000, 2), (3000, 20), (1850, 2)]
    norm_cases = [0.1, 1.959964, 8.2, 17.6, 36.9, 37.1, 50, 1000, 1e150]
    count_cases = [(80, 200, 0.5), (14, 2000, 1 / 391), (1, 2000, 1 / 391), (7540, 2165000, 1 / 352),
                   (3000, 9000, 1 / 3), (2400, 1000000, 1 / 391), (0, 100000, 1 / 391)]
    family = [-0.5, -2, -1.3, -400, -12, 0, -2]
    with tempfile.TemporaryDirectory() as directory:
        probe = build_probe(directory)
        lines = [f"chi {x!r} {df}" for x, df in chi_cases] + [f"norm {z!r}" for z in norm_cases]
        lines += [f"count {o} {n} {h!r}" for o, n, h in count_cases]
        lines += [scan_line(cells) for _, cells in scan_cases()]
        lines += ["holm %d %s" % (len(family), " ".join(map(repr, family))),
                  "bh %d %s" % (len(family), " ".join(map(repr, family)))]
        answers = run_probe(probe, lines)
        size_failures = check_scan_size(probe)
    worst = 0.0

    def compare(name, mine, reference):
        nonlocal worst
        error = abs(mine - reference) / max(1.0, abs(reference))
        worst = max(worst, error)
        print(f"{name:32s} log10 p {mine:.15g}  reference {reference:.15g}  error {error:.1e}")

    i = 0
    for x, df in chi_cases:
        exact, by_scipy = chi_log10(x, df)
        compare(f"chi-square {x} on {df}", float(answers[i].split()[1]), exact)
        if by_scipy is not None:
            compare("  the same by scipy", float(answers[i].split()[1]), by_scipy)
        i += 1
    for z in norm_cases:
        compare(f"normal two-sided z {z}", float(answers[i].split()[1]), norm_log10(z))
        i += 1
    for o, n, h in count_cases:
        compare(f"count {o} of {n} at {h:.4g}", float(answers[i].split()[1]), count_log10(o, n, h))
        i += 1
    for name, cells in scan_cases():
        length, p, adjusted = answers[i].split()
        reference = scan_log10(cells)
        if int(length) != reference[0]:
            print(f"scan of {name}: worst length {length}, reference {reference[0]}")
            worst = math.inf
        compare(f"scan of {name}: p", float(p), reference[1])
        compare(f"  adjusted, length {length}", float(adjusted), reference[2])
        i += 1
    for name, reference in (("Holm", holm_log10(family)), ("Benjamini-Hochberg", bh_log10(family))):
        for j, (mine, ref) in enumerate(zip(map(float, answers[i].split()), reference)):
            compare(f"{name} [{j}]", mine, ref)
        i += 1
    print(f"KS p-value of D = 0.1 over 200: {stats.kstwo.sf(0.1, 200)!r}")
    print(f"KS p-value of D = 0.06 over 200: {stats.kstwo.sf(0.06, 200)!r}")
    print(f"binomial two-sided, 3340000 of 10^7 at 1/3: {stats.binomtest(3340000, 10 ** 7, 1 / 3).pvalue!r}")
    print(f"worst relative error of log10 p: {worst:.1e}")
    return 0 if worst < 1e-9 and size_failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
