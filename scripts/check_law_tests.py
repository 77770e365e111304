#!/usr/bin/python3
"""Checks dravo-study's p-values (src/study/chi_square.cpp, law_tests.cpp) against scipy and mpmath.

Not part of CI: a check to run by hand after a change to those files, on a machine with the
Debian packages python3-scipy and python3-mpmath. It builds a small probe against the sources
with g++, feeds it a table of cases and compares its answers with scipy where scipy keeps the
exponent, and with mpmath at 40 digits where scipy's own logsf underflows (chi-square tails
below about 1e-308). It also prints the references that tests/study/law_tests_test.cpp holds.

    scripts/check_law_tests.py            # from the worktree's root
"""
import math
import os
import subprocess
import sys
import tempfile

import mpmath
from scipy import stats

mpmath.mp.dps = 40
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROBE = r"""
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "study/law_tests.h"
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
    } else if (k == "sidak") {
      double l; unsigned long m; std::scanf("%lf %lu", &l, &m);
      study::PValue p = study::sidak(study::PValue{std::pow(10.0, l), l}, m);
      std::printf("%.17g %.17g\n", p.value, p.log10);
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


def build_probe(directory):
    source = os.path.join(directory, "probe.cpp")
    with open(source, "w") as f:
        f.write(PROBE.replace("#include <cstdio>", "#include <cmath>\n#include <cstdio>"))
    binary = os.path.join(directory, "probe")
    sources = [os.path.join(ROOT, "src/study", name) for name in ("law_tests.cpp", "chi_square.cpp")]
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


def sidak_log10(l, m):
    p = mpmath.power(10, l)
    return float(mpmath.log10(-mpmath.expm1(m * mpmath.log1p(-p))))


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


def main():
    chi_cases = [(3.841459, 1), (50, 1), (0.5, 1), (4000, 3770), (3770, 3770), (10000, 3770), (1900, 10),
                 (1e5, 3770), (1000, 2), (3000, 20), (1850, 2)]
    norm_cases = [0.1, 1.959964, 8.2, 17.6, 36.9, 37.1, 50, 1000, 1e150]
    sidak_cases = [(math.log10(0.01), 100), (-12, 3770), (-320, 3770), (-400, 10 ** 6), (-0.5, 20)]
    count_cases = [(80, 200, 0.5), (14, 2000, 1 / 391), (1, 2000, 1 / 391), (7540, 2165000, 1 / 352),
                   (3000, 9000, 1 / 3), (2400, 1000000, 1 / 391), (0, 100000, 1 / 391)]
    family = [-0.5, -2, -1.3, -400, -12, 0, -2]
    with tempfile.TemporaryDirectory() as directory:
        probe = build_probe(directory)
        lines = [f"chi {x!r} {df}" for x, df in chi_cases] + [f"norm {z!r}" for z in norm_cases]
        lines += [f"count {o} {n} {h!r}" for o, n, h in count_cases]
        lines += [f"sidak {l!r} {m}" for l, m in sidak_cases]
        lines += ["holm %d %s" % (len(family), " ".join(map(repr, family))),
                  "bh %d %s" % (len(family), " ".join(map(repr, family)))]
        out = subprocess.run([probe], input="\n".join(lines), capture_output=True, text=True, check=True)
    answers = out.stdout.splitlines()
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
    for l, m in sidak_cases:
        compare(f"Sidak p 1e{l:.3g} over {m}", float(answers[i].split()[1]), sidak_log10(l, m))
        i += 1
    for name, reference in (("Holm", holm_log10(family)), ("Benjamini-Hochberg", bh_log10(family))):
        for j, (mine, ref) in enumerate(zip(map(float, answers[i].split()), reference)):
            compare(f"{name} [{j}]", mine, ref)
        i += 1
    print(f"KS p-value of D = 0.1 over 200: {stats.kstwo.sf(0.1, 200)!r}")
    print(f"KS p-value of D = 0.06 over 200: {stats.kstwo.sf(0.06, 200)!r}")
    print(f"binomial two-sided, 3340000 of 10^7 at 1/3: {stats.binomtest(3340000, 10 ** 7, 1 / 3).pvalue!r}")
    print(f"worst relative error of log10 p: {worst:.1e}")
    return 0 if worst < 1e-9 else 1


if __name__ == "__main__":
    sys.exit(main())
