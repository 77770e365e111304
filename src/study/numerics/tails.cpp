#include "study/numerics/tails.h"

#include <cmath>
#include <limits>

#include "study/numerics/continued_fraction.h"
#include "study/numerics/log_gamma.h"

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// log(2 pi) / 2, of Stirling's approximation.
const double kHalfLogTwoPi = 0.5 * std::log(2 * std::acos(-1.0));

// The lower series: P(a, x) = x^a e^-x / Gamma(a + 1) * sum x^n / ((a+1)...(a+n)).
double lowerSeries(double a, double x) {
  constexpr int kMaxTerms = 100000;
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < kMaxTerms; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * 1e-16) return sum * std::exp(-x + a * std::log(x) - logGamma(a));
  }
  return kNaN;
}

// log Q(a, x) by its continued fraction; the prefactor x^a e^-x / Gamma(a) is kept as a
// logarithm so that a tail of 1e-400 does not underflow.
double logUpperFraction(double a, double x) {
  double b = x + 1.0 - a;
  const LentzStart start{1.0 / kFractionTiny, 1.0 / b};
  FractionValue h = lentzFraction(
      start,
      [&](int i, double& an, double& bn) {
        an = -i * (i - a);
        bn = b += 2.0;
      },
      1, 1e-16, 100000);
  return h.converged ? -x + a * std::log(x) - logGamma(a) + std::log(h.value) : kNaN;
}

// lgamma(z) less its Stirling approximation (z - 1/2) log z - z + log(2 pi) / 2: about 1 / (12 z),
// from its series where z is large enough for the series, else from lgamma itself.
double stirlingError(double z) {
  if (z < 15) return logGamma(z) - (z - 0.5) * std::log(z) + z - kHalfLogTwoPi;
  const double u = 1 / (z * z);
  return (1.0 / 12 - u * (1.0 / 360 - u * (1.0 / 1260 - u * (1.0 / 1680 - u / 1188)))) / z;
}

// x log(x / m) + m - x, the deviance of a count x from its mean m, without the cancellation of
// its two terms where x is near m.
double deviance(double x, double m) {
  if (std::fabs(x - m) < 0.1 * (x + m)) {
    const double v = (x - m) / (x + m), v2 = v * v;
    double sum = (x - m) * v, term = 2 * x * v;
    for (int j = 1; j < 1000; ++j) {
      term *= v2;
      const double next = sum + term / (2 * j + 1);
      if (next == sum) return sum;
      sum = next;
    }
    return sum;
  }
  return x * std::log(x / m) + m - x;
}

// log(x^a (1 - x)^b / (a B(a, b))), the continued fraction's prefactor. Its log-gammas are some
// 4e10 apiece at a binomial of 2e9 trials, whose differences would keep only five digits: it is
// taken as deviances and Stirling's errors instead, which cancel nothing.
double logBetaPrefactor(double x, double a, double b) {
  const double n = a + b;
  return -deviance(a, x * n) - deviance(b, (1 - x) * n) + 0.5 * std::log(a * b / n) -
         kHalfLogTwoPi + stirlingError(n) - stirlingError(a) - stirlingError(b) - std::log(a);
}

// log I_x(a, b) by its continued fraction, which converges fast for x below (a + 1) / (a + b + 2),
// and the logarithm of the prefactor it is made of.
// Its terms come in pairs for m = 1, 2, ...: m (b - m) x / ((a + 2m - 1)(a + 2m)), then
// -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)); the first denominator is the second form at m 0.
struct FractionTail {
  double log = kNaN;
  double logPrefactor = kNaN;
};
FractionTail betaFractionTail(double x, double a, double b) {
  const double first = 1 - (a + b) * x / (a + 1);
  const LentzStart start{1.0, 1.0 / (std::fabs(first) < 1e-300 ? 1e-300 : first)};
  FractionValue h = lentzFraction(
      start,
      [&](int j, double& aj, double& bj) {
        const int m = (j + 1) / 2;
        aj = j % 2 == 1 ? m * (b - m) * x / ((a - 1 + 2 * m) * (a + 2 * m))
                        : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 1 + 2 * m));
        bj = 1.0;
      },
      2, 1e-15, 1000000);
  if (!h.converged) return {};
  const double prefactor = logBetaPrefactor(x, a, b);
  return {prefactor + std::log(h.value), prefactor};
}

double logBetaFraction(double x, double a, double b) { return betaFractionTail(x, a, b).log; }

}  // namespace

double logUpperGammaQ(double a, double x) {
  if (x <= 0) return 0.0;
  // Below a + 1, Q is not small (above 0.08 for a >= 1/2, every chi-square): 1 - P loses little.
  if (x < a + 1.0) return std::log1p(-lowerSeries(a, x));
  return logUpperFraction(a, x);
}

double logIncompleteBeta(double x, double a, double b) {
  if (x <= 0) return -kInfinity;
  if (x >= 1) return 0;
  if (x < (a + 1) / (a + b + 2)) return logBetaFraction(x, a, b);
  return std::log1p(-std::exp(logBetaFraction(1 - x, b, a)));
}

IncompleteBeta logIncompleteBetaWithTerm(double x, double a, double b) {
  if (x <= 0) return {-kInfinity, -kInfinity};
  if (x >= 1) return {0, -kInfinity};
  if (x < (a + 1) / (a + b + 2)) {
    const FractionTail tail = betaFractionTail(x, a, b);
    return {tail.log, tail.logPrefactor + std::log(a)};
  }
  const FractionTail tail = betaFractionTail(1 - x, b, a);
  return {std::log1p(-std::exp(tail.log)), tail.logPrefactor + std::log(b)};
}

double normalTwoSidedTail(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

double logNormalTwoSidedTail(double z) {
  // erfc stays a normal double up to |z| of 37.5; past it, Q(1/2, z^2 / 2), which it equals.
  if (std::fabs(z) < 37.0) return std::log(normalTwoSidedTail(z));
  return logUpperGammaQ(0.5, z * z / 2);
}

}  // namespace study
