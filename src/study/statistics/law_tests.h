// Sharp tests of a length law beside the omnibus fit (chi_square.h), and the corrections for
// testing many laws at once.
//
// The omnibus fit spreads its power over thousands of degrees of freedom: it cannot tell a win
// chance of 1/392 from 1/391, nor see one length that ends far too often. The rate test puts
// every length's evidence into one degree of freedom, and the residual scan looks at each length
// alone and pays for the number it looks at. All of them take the per-length cells of fitTest,
// so each piece counts once in each test.
//
// A cell with no variance (hazard 0 or 1) is certain: when its outcome is the certain one it is
// left out and counted; when it is not, the law cannot have made the data, and every test of
// the law fails with p = 0 (log10 -infinity) and a reason. A law with nothing to test gives none,
// never a perfect fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/statistics/chi_square.h"

namespace study {

// P(|Z| >= |z|) for Z standard normal, with its exponent kept out to |z| of 1e150 and more.
PValue normalTwoSided(double z);

// One law's cells: cells[i] is length first + i. `piece` names what ends ("chain", "dry
// spell") in the reasons.
struct LawCells {
  std::string piece;
  size_t first = 1;
  std::vector<LengthCell> cells;
};

// Why the law cannot have made these cells: the first length where a piece ended that the law
// never ends, or went on where the law ends every piece. None when nothing is impossible.
std::optional<std::string> impossibleOutcome(const LawCells& law);

// A one-degree-of-freedom normal test.
struct ZTest {
  double z = 0;    // +-infinity when the law is refuted
  PValue p;        // two-sided
  std::optional<std::string> refuted;  // why p is 0
};

// The rate test of a law with one hazard at every length (a dry spell's win chance), the most
// powerful test of that hazard: z = (sum O - sum E) / sqrt(sum V) over all lengths, and the exact
// two-sided p-value of sum O, binomial on all the spins at risk (the normal tail of z is far off
// where few are expected). None when no length has variance.
std::optional<ZTest> rateTest(const LawCells& law);

// The lottery's share: `variations` variation jackpots out of `jackpots` against `share`, its z
// and its exact two-sided binomial p-value. None without jackpots.
std::optional<ZTest> shareTest(uint64_t variations, uint64_t jackpots, double share = 1.0 / 3.0);

// The residual scan: over the lengths whose E_k >= 5 (and V_k > 0), the one whose count is least
// likely, with z_k = (O_k - E_k) / sqrt(V_k) and its own two-sided p. The p of a length is exact,
// twice the smaller binomial tail of O_k on R_k at risk: the normal tail of z_k understates a
// small count's upper tail, and over the thousand lengths of a dry-spell law at 1/391 that made
// a true law fail at 0.05 in 17% of samples.
// `adjusted` is the chance under the law that the least p of the lengths scanned is at most this
// one, 1 - prod (1 - a_k(p)), where a_k(p) <= p is the size of length k's test at level p: the
// chance of the counts on R_k at risk whose p is at most p. The lengths are taken as independent
// given their pieces at risk (each count is binomial on them whatever came before); on samples
// drawn from the laws, from 400 pieces to 10^6, the share of adjusted p-values below a level is
// the level, a little less where the lengths are few (scripts/check_law_tests.py). Sidak's
// 1 - (1 - p)^m, which takes every a_k as p, counts as if any p could come out of a discrete
// count, and put only 2.8-4.5% of them below 0.05.
// None when no length qualifies.
struct ResidualScan {
  size_t length = 0;
  double z = 0;
  PValue p;
  PValue adjusted;
  size_t scanned = 0;
  std::optional<std::string> refuted;  // the impossible length is then the worst, at p 0
};
std::optional<ResidualScan> residualScan(const LawCells& law);

// Every test of one law. The rate test only for a law of one hazard (`constantHazard`).
struct LawTests {
  FitTest fit;
  std::optional<ZTest> rate;
  std::optional<ResidualScan> scan;
  size_t tested = 0;   // lengths with variance
  size_t certain = 0;  // lengths left out: the law made their outcome certain, and it happened
  std::optional<std::string> refuted;
};
LawTests testLaw(const LawCells& law, bool constantHazard);

// Adjusted p-values over a family of tests, in the input order and computed on the logarithms,
// so that underflowed p-values keep their order and exponent. Holm bounds the chance of any
// false rejection; Benjamini-Hochberg the expected share of false ones among the rejections.
std::vector<PValue> holmAdjusted(const std::vector<PValue>& p);
std::vector<PValue> benjaminiHochbergAdjusted(const std::vector<PValue>& p);

}  // namespace study
