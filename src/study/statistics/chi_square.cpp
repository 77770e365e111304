/*
 * Pools a law's lengths into bins, sums their squared deviations over their variances and turns
 * the sum into a p-value. P-values are carried as logarithms throughout, so very small ones keep
 * their size.
 */
#include "study/statistics/chi_square.h"

#include <cmath>
#include <limits>

#include "study/numerics/tails.h"

namespace study {

// A logP of -1000 underflows to a value of 0, while log10 still holds about -434.3.
PValue pValueFromLog(double logP) { return PValue{std::exp(logP), logP / std::log(10.0)}; }

PValue chiSquareTail(double statistic, int freedom) {
  if (freedom <= 0) return PValue{};
  return pValueFromLog(logUpperGammaQ(freedom / 2.0, statistic / 2.0));
}

bool isCertain(const LengthCell& cell) {
  return cell.variance <= 0 && static_cast<double>(cell.observed) == cell.expected;
}

FitTest fitTest(const std::vector<LengthCell>& cells) {
  struct Bin {
    double observed = 0, expected = 0, variance = 0;
  };
  double remaining = 0;
  for (const LengthCell& cell : cells)
    if (cell.variance > 0) remaining += cell.expected;
  FitTest test;
  std::vector<Bin> bins;
  Bin open;
  for (size_t i = 0; i < cells.size(); ++i) {
    const LengthCell& cell = cells[i];
    if (cell.variance <= 0) {
      if (isCertain(cell))
        ++test.certain;
      else if (!test.impossible)
        test.impossible = i;
      continue;
    }
    open.observed += static_cast<double>(cell.observed);
    open.expected += cell.expected;
    open.variance += cell.variance;
    remaining -= cell.expected;
    // A bin closes only if enough expectation is left to fill another. Expected counts 3, 3, 4
    // reach 6 with 4 remaining, so all three end in one bin of 10.
    if (open.expected >= 5.0 && remaining >= 5.0) {
      bins.push_back(open);
      open = Bin{};
    }
  }
  if (open.variance > 0) {
    // A total below 5 with no earlier bin to join is dropped, which can leave nothing to test.
    if (open.expected < 5.0 && !bins.empty()) {
      bins.back().observed += open.observed;
      bins.back().expected += open.expected;
      bins.back().variance += open.variance;
    } else if (open.expected >= 5.0) {
      bins.push_back(open);
    }
  }
  for (const Bin& bin : bins) {
    double difference = bin.observed - bin.expected;
    test.chiSquare += difference * difference / bin.variance;
  }
  test.freedom = static_cast<int>(bins.size());
  // One ruled-out length settles the p-value whatever the bins say; chiSquare and freedom still
  // describe the other lengths.
  if (test.impossible)
    test.pValue = PValue{0, -std::numeric_limits<double>::infinity()};
  else if (test.freedom > 0)
    test.pValue = chiSquareTail(test.chiSquare, test.freedom);
  return test;
}

}  // namespace study
