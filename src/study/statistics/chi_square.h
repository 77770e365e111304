// The chi-square goodness-of-fit test the study uses for every law, and its p-value.
//
// Each length k (of a dry spell or a chain) has an observed count O_k of pieces that ended at k,
// and a count R_k of pieces still at risk at k: those that reached k, cut-off ones included up to
// where they were cut. With h_k the law's chance of ending at k once k is reached, each piece at
// risk ends there with chance h_k whatever came before, so E_k = h_k R_k is the exact expectation
// and h_k (1 - h_k) R_k the variance, and a piece cut off by the stop biases nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace study {

// A p-value with its decimal logarithm, which keeps the exponent where the double underflows:
// value is 0 only then (log10 finite) or for an outcome the law rules out (log10 -infinity).
struct PValue {
  double value = 1;
  double log10 = 0;
};

// The p-value whose natural logarithm is `logP`.
PValue pValueFromLog(double logP);

// P(X >= statistic) for X chi-square with `freedom` degrees of freedom (1 for freedom 0).
PValue chiSquareTail(double statistic, int freedom);

// One length of a law: what ended there, and the expectation and variance given the risk set.
struct LengthCell {
  uint64_t observed = 0;
  double expected = 0;
  double variance = 0;
};

struct FitTest {
  double chiSquare = 0;
  int freedom = 0;   // the number of pooled bins; nothing is fitted, so none is lost
  std::optional<PValue> pValue;  // none when there is no bin: nothing to test
  size_t certain = 0;            // lengths left out: no variance, and what the law makes sure of happened
  std::optional<size_t> impossible;  // the index of the first length the law rules out (p 0)
};

// Pools lengths from the shortest up into bins whose expected count is at least 5 (the last bin
// takes the tail, merged into the one before when it would fall short), and sums
// (O - E)^2 / V over the bins. Lengths with no variance (a certain outcome) are left out and
// counted when their outcome is the certain one; when it is not, the law is refuted: p is 0.
FitTest fitTest(const std::vector<LengthCell>& cells);

// Whether a length with no variance saw what the law makes certain (O = E).
bool isCertain(const LengthCell& cell);

}  // namespace study
