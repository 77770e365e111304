#include "study/statistics/chi_square.h"

#include <cmath>
#include <limits>

#include "study/numerics/log_gamma.h"

namespace study {

namespace {

constexpr int kMaxIterations = 100000;
constexpr double kEpsilon = 1e-16;

// The lower series: P(a, x) = x^a e^-x / Gamma(a + 1) * sum x^n / ((a+1)...(a+n)).
double lowerSeries(double a, double x) {
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < kMaxIterations; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
  }
  return sum * std::exp(-x + a * std::log(x) - logGamma(a));
}

// log Q(a, x) by its continued fraction, evaluated with the modified Lentz method; the prefactor
// x^a e^-x / Gamma(a) is kept as a logarithm so that a tail of 1e-400 does not underflow.
double logUpperFraction(double a, double x) {
  const double tiny = std::numeric_limits<double>::min() / kEpsilon;
  double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
  for (int i = 1; i < kMaxIterations; ++i) {
    double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < kEpsilon) break;
  }
  return -x + a * std::log(x) - logGamma(a) + std::log(h);
}

}  // namespace

PValue pValueFromLog(double logP) { return PValue{std::exp(logP), logP / std::log(10.0)}; }

double logUpperGammaQ(double a, double x) {
  if (x <= 0) return 0.0;
  // Below a + 1, Q is not small (above 0.08 for a >= 1/2, every chi-square): 1 - P loses little.
  if (x < a + 1.0) return std::log1p(-lowerSeries(a, x));
  return logUpperFraction(a, x);
}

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
    if (open.expected >= 5.0 && remaining >= 5.0) {
      bins.push_back(open);
      open = Bin{};
    }
  }
  if (open.variance > 0) {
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
  if (test.impossible)
    test.pValue = PValue{0, -std::numeric_limits<double>::infinity()};
  else if (test.freedom > 0)
    test.pValue = chiSquareTail(test.chiSquare, test.freedom);
  return test;
}

}  // namespace study
