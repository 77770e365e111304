#include "study/statistics/law_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "study/numerics/tails.h"
#include "study/statistics/binomial_tail.h"
#include "study/statistics/theory.h"

namespace study {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kLn10 = std::log(10.0);

PValue refutedP() { return PValue{0, -kInfinity}; }

PValue fromLog10(double log10) { return PValue{std::pow(10.0, log10), log10}; }

// A length's count given the R pieces at risk: binomial with the law's hazard h, which the cell
// holds as E = h R and V = h (1 - h) R.
Binomial binomialOf(const LengthCell& cell) {
  double h = 1 - cell.variance / cell.expected;
  return {std::round(cell.expected / h), h, 1 - h};
}

// The natural logarithm of the two-sided p-value of a count k, exact: twice the smaller tail, at
// most 1. The normal tail of z would understate the upper tail of a count that expects only a
// few: over a thousand lengths the scan would reject a true law three times too often.
// A tail below 1/2, by more than its rounding, is the smaller one: the two add up to 1 and the
// chance of k. The tail on k's side of the mean is taken first, and often alone.
double logCountP(const Binomial& law, double k) {
  if (k > law.n) return -kInfinity;
  auto lower = [&] { return law.logLower(k); };
  auto upper = [&] { return law.mirror().logLower(law.n - k); };
  const bool lowerFirst = k < law.n * law.h;
  const double first = lowerFirst ? lower() : upper();
  if (first < std::log(0.5) - 1e-7) return std::min(0.0, std::log(2.0) + first);
  double logUpper = lowerFirst ? upper() : first, logLower = lowerFirst ? first : lower();
  return std::min(0.0, std::log(2.0) + std::min(logUpper, logLower));
}

PValue countPValue(const LengthCell& cell) {
  return pValueFromLog(logCountP(binomialOf(cell), static_cast<double>(cell.observed)));
}

// log(e^a + e^b), either of them -infinity.
double logSum(double a, double b) {
  if (a < b) std::swap(a, b);
  return a == -kInfinity ? a : a + std::log1p(std::exp(b - a));
}

// log P(p <= e^logT) for one length: the size of its two-sided test at level t, at most t, from
// both tails. A count whose p is t to within rounding counts as at most t, as the worst one is.
// `starts` carry lowerTailWithin's from one length to the next, the lower tail's and the upper's.
double logTestSize(const Binomial& law, double logT, std::pair<TailStart, TailStart>& starts) {
  double c = logT - std::log(2.0);
  c += 1e-9 * (1 - c);
  return logSum(lowerTailWithin(law, c, starts.first), lowerTailWithin(law.mirror(), c, starts.second));
}

std::string lengthText(const LawCells& law, size_t i) { return std::to_string(law.first + i); }

ZTest refutedZ(const LengthCell& cell, std::string reason) {
  double sign = static_cast<double>(cell.observed) > cell.expected ? 1.0 : -1.0;
  return ZTest{sign * kInfinity, refutedP(), std::move(reason)};
}

std::optional<size_t> firstImpossible(const LawCells& law) {
  for (size_t i = 0; i < law.cells.size(); ++i)
    if (law.cells[i].variance <= 0 && !isCertain(law.cells[i])) return i;
  return std::nullopt;
}

std::string reasonAt(const LawCells& law, size_t i) {
  const LengthCell& cell = law.cells[i];
  std::string at = "length " + lengthText(law, i);
  if (cell.expected == 0) return "a " + law.piece + " ended at " + at + ", which the law makes impossible";
  if (static_cast<double>(cell.observed) < cell.expected)
    return "a " + law.piece + " went on past " + at + ", where the law ends every one";
  return "more " + law.piece + "s ended at " + at + " than reached it";
}

}  // namespace

PValue normalTwoSided(double z) {
  if (std::isnan(z)) return PValue{std::nan(""), std::nan("")};
  // The tail stays a normal double up to |z| of 37.5; past it, its logarithm.
  if (std::fabs(z) < 37.0) {
    double p = normalTwoSidedTail(z);
    return PValue{p, std::log10(p)};
  }
  if (std::isinf(z)) return refutedP();
  return pValueFromLog(logNormalTwoSidedTail(z));
}

std::optional<std::string> impossibleOutcome(const LawCells& law) {
  std::optional<size_t> i = firstImpossible(law);
  if (!i) return std::nullopt;
  return reasonAt(law, *i);
}

std::optional<ZTest> rateTest(const LawCells& law) {
  if (std::optional<size_t> i = firstImpossible(law)) return refutedZ(law.cells[*i], reasonAt(law, *i));
  double difference = 0, variance = 0;
  for (const LengthCell& cell : law.cells) {
    if (cell.variance <= 0) continue;
    difference += static_cast<double>(cell.observed) - cell.expected;
    variance += cell.variance;
  }
  if (variance <= 0) return std::nullopt;
  double z = difference / std::sqrt(variance);
  // One hazard at every length: the count that ended is binomial on all the spins at risk, and
  // its exact tail holds where few are expected, as a run of a thousand spins at 1/950 has. The
  // spins at risk are counted cell by cell and the hazard read off one cell: from the sums of a
  // few thousand cells, 1 - V / E loses three digits of the hazard, and a period's p-value four.
  // Cells of several hazards are taken as one binomial of their mean hazard.
  double trials = 0, observed = 0, hazard = 0, expected = 0;
  bool oneHazard = true;
  for (const LengthCell& cell : law.cells) {
    if (cell.variance <= 0) continue;
    const Binomial binomial = binomialOf(cell);
    if (hazard == 0) hazard = binomial.h;
    oneHazard = oneHazard && std::fabs(binomial.h - hazard) <= 1e-9 * hazard;
    trials += binomial.n;
    observed += static_cast<double>(cell.observed);
    expected += cell.expected;
  }
  const Binomial all = oneHazard ? Binomial{trials, hazard, 1 - hazard} : binomialOf(LengthCell{0, expected, variance});
  return ZTest{z, pValueFromLog(logCountP(all, observed)), std::nullopt};
}

std::optional<ZTest> shareTest(uint64_t variations, uint64_t jackpots, double share) {
  if (jackpots == 0) return std::nullopt;
  double n = static_cast<double>(jackpots);
  double z = (static_cast<double>(variations) - n * share) / std::sqrt(n * share * (1.0 - share));
  return ZTest{z, countPValue(LengthCell{variations, n * share, n * share * (1.0 - share)}), std::nullopt};
}

namespace {

bool isScanned(const LengthCell& cell) { return cell.variance > 0 && cell.expected >= 5.0; }

// P(the least p over the scanned lengths <= e^logT) = 1 - prod (1 - a_k(t)), a_k the size of
// length k's test at t. Each length's count is binomial on its pieces at risk given the lengths
// before it, and the lengths are taken as independent given their risk sets. While the sum of
// the a_k is below 1e-13 the product is that sum to 13 digits, which keeps the exponent.
PValue leastPValueSize(const LawCells& law, double logT) {
  if (logT >= 0) return PValue{};
  if (logT == -kInfinity) return refutedP();  // more ended than were at risk
  double logSizes = -kInfinity, logNone = 0;  // log sum a_k, log prod (1 - a_k)
  std::pair<TailStart, TailStart> starts;
  for (const LengthCell& cell : law.cells) {
    if (!isScanned(cell)) continue;
    double logSize = logTestSize(binomialOf(cell), logT, starts);
    logSizes = logSum(logSizes, logSize);
    logNone += std::log1p(-std::exp(logSize));
  }
  if (logSizes < std::log(1e-13)) return pValueFromLog(logSizes);
  return pValueFromLog(std::log(-std::expm1(logNone)));
}

}  // namespace

std::optional<ResidualScan> residualScan(const LawCells& law) {
  ResidualScan scan;
  std::optional<size_t> worst;
  for (size_t i = 0; i < law.cells.size(); ++i) {
    const LengthCell& cell = law.cells[i];
    if (!isScanned(cell)) continue;
    ++scan.scanned;
    PValue p = countPValue(cell);
    if (!worst || p.log10 < scan.p.log10) {
      worst = i;
      scan.p = p;
    }
  }
  if (std::optional<size_t> i = firstImpossible(law)) {
    ZTest refuted = refutedZ(law.cells[*i], reasonAt(law, *i));
    scan.length = law.first + *i;
    scan.z = refuted.z;
    scan.p = scan.adjusted = refutedP();
    scan.refuted = refuted.refuted;
    return scan;
  }
  if (!worst) return std::nullopt;
  scan.length = law.first + *worst;
  const LengthCell& cell = law.cells[*worst];
  scan.z = (static_cast<double>(cell.observed) - cell.expected) / std::sqrt(cell.variance);
  scan.adjusted = leastPValueSize(law, logCountP(binomialOf(cell), static_cast<double>(cell.observed)));
  return scan;
}

LawTests testLaw(const LawCells& law, bool constantHazard) {
  LawTests tests;
  tests.fit = fitTest(law.cells);
  if (constantHazard) tests.rate = rateTest(law);
  tests.scan = residualScan(law);
  for (const LengthCell& cell : law.cells)
    if (cell.variance > 0) ++tests.tested;
  tests.certain = tests.fit.certain;
  tests.refuted = impossibleOutcome(law);
  return tests;
}

namespace {

// The indices of `p` from the smallest p-value to the largest, ties in their order.
std::vector<size_t> smallestFirst(const std::vector<PValue>& p) {
  std::vector<size_t> order(p.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a].log10 < p[b].log10; });
  return order;
}

}  // namespace

std::vector<PValue> holmAdjusted(const std::vector<PValue>& p) {
  size_t m = p.size();
  std::vector<size_t> order = smallestFirst(p);
  // The i-th smallest (from 0) times m - i, capped at 1, and never below the one before it.
  std::vector<PValue> adjusted(m);
  double running = -kInfinity;
  for (size_t i = 0; i < m; ++i) {
    double scaled = std::min(0.0, std::log10(static_cast<double>(m - i)) + p[order[i]].log10);
    running = std::max(running, scaled);
    adjusted[order[i]] = running == -kInfinity ? refutedP() : fromLog10(running);
  }
  return adjusted;
}

std::vector<PValue> benjaminiHochbergAdjusted(const std::vector<PValue>& p) {
  size_t m = p.size();
  std::vector<size_t> order = smallestFirst(p);
  // The i-th smallest (from 1) times m / i, capped at 1, and never above the one after it.
  std::vector<PValue> adjusted(m);
  double running = 0;
  for (size_t i = m; i-- > 0;) {
    double scaled = std::log10(static_cast<double>(m) / static_cast<double>(i + 1)) + p[order[i]].log10;
    running = std::min(running, scaled);
    adjusted[order[i]] = running == -kInfinity ? refutedP() : fromLog10(running);
  }
  return adjusted;
}

}  // namespace study
