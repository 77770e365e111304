/*
 * Turns length cells into a chi-square p-value. fitTest pools neighbouring cells into bins, sums
 * each bin's squared deviation over its variance, and passes that sum to chiSquarePValue with the
 * bin count as freedom. Both are halved there for upperGammaQ, which picks a series or a continued
 * fraction by the size of x.
 */
#include "study/chi_square.h"

#include <cmath>
#include <limits>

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
  return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Q(a, x) by its continued fraction, evaluated with the modified Lentz method.
double upperFraction(double a, double x) {
  const double tiny = std::numeric_limits<double>::min() / kEpsilon;
  double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
  for (int i = 1; i < kMaxIterations; ++i) {
    double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    // Keeps the inversion of d below from dividing by zero, as the guard on c does for the next
    // round.
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < kEpsilon) break;
  }
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double upperGammaQ(double a, double x) {
  if (x <= 0) return 1.0;
  // The series converges quickly below a + 1, the fraction above it. x is positive here, so both
  // can take its logarithm.
  if (x < a + 1.0) return 1.0 - lowerSeries(a, x);
  return upperFraction(a, x);
}

double chiSquarePValue(double statistic, int freedom) {
  if (freedom <= 0) return 1.0;
  return upperGammaQ(freedom / 2.0, statistic / 2.0);
}

FitTest fitTest(const std::vector<LengthCell>& cells) {
  struct Bin {
    double observed = 0, expected = 0, variance = 0;
  };
  double remaining = 0;
  for (const LengthCell& cell : cells)
    if (cell.variance > 0) remaining += cell.expected;
  std::vector<Bin> bins;
  Bin open;
  for (const LengthCell& cell : cells) {
    if (cell.variance <= 0) continue;
    open.observed += static_cast<double>(cell.observed);
    open.expected += cell.expected;
    open.variance += cell.variance;
    remaining -= cell.expected;
    // A bin closes only while the cells still to come expect at least 5 as well, enough for
    // another bin: expectations 3, 4, 6, 2 give bins of 7 and 8.
    if (open.expected >= 5.0 && remaining >= 5.0) {
      bins.push_back(open);
      open = Bin{};
    }
  }
  // When all cells together expect less than 5, no bin is made: freedom is 0 and the p-value 1.
  if (open.variance > 0) {
    if (open.expected < 5.0 && !bins.empty()) {
      bins.back().observed += open.observed;
      bins.back().expected += open.expected;
      bins.back().variance += open.variance;
    } else if (open.expected >= 5.0) {
      bins.push_back(open);
    }
  }
  FitTest test;
  for (const Bin& bin : bins) {
    double difference = bin.observed - bin.expected;
    test.chiSquare += difference * difference / bin.variance;
  }
  test.freedom = static_cast<int>(bins.size());
  test.pValue = chiSquarePValue(test.chiSquare, test.freedom);
  return test;
}

}  // namespace study
