#include "study/statistics/binomial_tail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "study/numerics/tails.h"

namespace study {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How far the masses may walk from the first exact tail; a guess further off is rare, and the
// probes' gallop is made for it.
constexpr int kLongestWalk = 64;

// log(e^a + e^b), a finite.
double logSum(double a, double b) {
  if (a < b) std::swap(a, b);
  return a + std::log1p(std::exp(b - a));
}

// The count where log P(X <= x) is c, before it is rounded down: the normal quantile from the
// tail's asymptote, Phi(-z) ~ phi(z) / z, with the Cornish-Fisher term of the skewness.
double quantileBeforeFloor(const Binomial& law, double c) {
  const double pi = std::acos(-1.0);
  double u = -2 * c, z = std::sqrt(std::max(0.0, u - std::log(u) - std::log(2 * pi)));
  double sigma = std::sqrt(law.n * law.h * law.q), skew = (law.q - law.h) / sigma;
  return law.n * law.h + sigma * (skew * (z * z - 1) / 6 - z);
}

// A tail summed from an exact one and masses is off by the rounding of a few logarithms, some
// 1e-13 of the tail's size: one that clears c by this much is above c as the exact tail is too.
double clearance(double c) { return 1e-7 * (1 - c); }

// Where the masses put the crossing: the largest x whose tail, summed from the exact one at the
// start, is at most c (-1 when even x = 0 is above it), and log P(X = x + 1).
struct Walk {
  double x;
  double logMassAbove;
};

// Each mass from the one before by their ratio. None when the walk runs long or the sums stop
// making sense.
std::optional<Walk> walkedCount(const Binomial& law, double c, double start, const Binomial::Tail& exact) {
  double x = start, log = exact.log, logMass = exact.logMass;
  if (log <= c) {
    for (int i = 0; i < kLongestWalk && x + 1 < law.n; ++i) {
      const double above = logMass + law.logMassRatio(x), next = logSum(log, above);
      if (!(next <= c)) return Walk{x, above};
      x += 1, log = next, logMass = above;
    }
    return x + 1 < law.n ? std::nullopt : std::optional<Walk>(Walk{x, 0});
  }
  // Downwards the tail loses the mass at x; it may cancel to nothing, and then it is NaN.
  for (int i = 0; i < kLongestWalk && x > 0; ++i) {
    log += std::log1p(-std::exp(logMass - log));
    x -= 1;
    const double above = logMass;
    logMass -= law.logMassRatio(x);
    if (!(log > c)) return std::isnan(log) ? std::nullopt : std::optional<Walk>(Walk{x, above});
  }
  return x == 0 ? std::optional<Walk>(Walk{-1, logMass}) : std::nullopt;
}

}  // namespace

double Binomial::logLower(double x) const { return x >= n ? 0 : logIncompleteBeta(q, n - x, x + 1); }

// The fraction's term is q^(n - x) h^(x + 1) / B(n - x, x + 1), which is h (n - x) P(X = x).
Binomial::Tail Binomial::lowerTail(double x) const {
  const IncompleteBeta tail = logIncompleteBetaWithTerm(q, n - x, x + 1);
  return {tail.log, tail.logTerm - std::log(h) - std::log(n - x)};
}

double Binomial::logMassRatio(double x) const { return std::log((n - x) / (x + 1) * (h / q)); }

double lowerTailWithin(const Binomial& law, double c, TailStart& start) {
  const double quantile = quantileBeforeFloor(law, c), guess = std::floor(quantile);
  const double first = std::clamp(std::floor(quantile + start.drift), 0.0, law.n - 1);
  const Binomial::Tail tail = law.lowerTail(first);
  const double logFirst = tail.log;
  std::optional<Walk> walked = std::isnan(logFirst) ? std::nullopt : walkedCount(law, c, first, tail);
  auto byProbes = [&] {
    const double log = lowerTailWithinByProbes(law, c, start.offset);
    start.drift = guess + start.offset + 0.5 - quantile;
    return log;
  };
  if (!walked) return byProbes();
  const double x = walked->x;
  if (x < 0) return (first == 0 || law.logLower(0) > c) ? -kInfinity : byProbes();
  // The exact tail at x must be at most c, and the one at x + 1 above it: exact, or summed from
  // the exact one at x and clear of c.
  const double logX = x == first ? logFirst : law.logLower(x);
  if (!(logX <= c)) return byProbes();
  double logNext = x + 1 == first ? logFirst : x + 1 >= law.n ? 0 : logSum(logX, walked->logMassAbove);
  if (!(logNext > c + clearance(c)) && x + 1 != first && x + 1 < law.n) {
    logNext = law.logLower(x + 1);
    if (!(logNext > c)) return byProbes();
  }
  // The crossing between x and x + 1, as the tails' logarithms put it.
  const double share = (c - logX) / (logNext - logX);
  start.offset = x - guess;
  start.drift = x + (std::isfinite(share) ? share : 0.5) - quantile;
  return logX;
}

// From the guess moved by `offset`, how far the guess was off at the length before (and left
// there for the next), it gallops to a bracket and halves it, so that a start a few counts off
// costs a handful of tails.
double lowerTailWithinByProbes(const Binomial& law, double c, double& offset) {
  // The largest x known to have log P(X <= x) <= c (-1: none), and the smallest known above c.
  double below = -1, above = law.n, logBelow = -kInfinity;
  auto probe = [&](double x) {
    double log = law.logLower(x);
    if (log > c) {
      above = x;
      return false;
    }
    below = x;
    logBelow = log;
    return true;
  };
  double guess = std::floor(quantileBeforeFloor(law, c)), start = std::clamp(guess + offset, 0.0, law.n - 1);
  if (probe(start)) {
    for (double step = 1; start + step < law.n && probe(start + step);) step *= 2;
  } else {
    for (double step = 1; start - step >= 0 && !probe(start - step);) step *= 2;
    if (above == 0 || (below < 0 && !probe(0))) return -kInfinity;
  }
  while (above - below > 1) probe(std::floor((below + above) / 2));
  offset = below - guess;
  return logBelow;
}

}  // namespace study
