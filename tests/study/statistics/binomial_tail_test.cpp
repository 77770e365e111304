// The search for the count where a binomial's lower tail crosses a level: the one that takes its
// way from the masses against the one that probes the exact tail alone, to the bit, on laws from
// a few trials to two billion and levels from near 1 to far below the smallest double.
#include "study/statistics/binomial_tail.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "study/numerics/tails.h"

namespace {

using study::Binomial;
using study::TailStart;

Binomial law(double n, double h) { return {n, h, 1 - h}; }

// Both searches from the same start, for one law and one level: the same tail to the bit, and the
// same offset left for the next length.
void expectSameSearch(const Binomial& b, double c, TailStart& fast, double& probes) {
  const double byProbes = study::lowerTailWithinByProbes(b, c, probes);
  const double found = study::lowerTailWithin(b, c, fast);
  EXPECT_EQ(std::bit_cast<uint64_t>(found), std::bit_cast<uint64_t>(byProbes)) << found << " " << byProbes;
  EXPECT_EQ(fast.offset, probes);
}

const Binomial kLaws[] = {
    law(5, 0.5),      law(12, 0.9),       law(40, 0.02),     law(1000, 0.3),  law(20000, 1.0 / 391),
    law(1e6, 0.1),    law(3e6, 1.0 / 999), law(1e9, 1.0 / 391), law(2e9, 0.5), law(4.2e9, 1.0 / 999),
};
// log(t / 2) for p-values from 1 down to 1e-2000, and a level below every count's tail of the
// smallest laws.
const double kLevels[] = {-0.6931471805599453, -1.5, -4.0, -12.0, -45.0, -700.0, -4605.0};

TEST(BinomialTail, TheSearchesAgreeOnEveryLawAndLevel) {
  for (const Binomial& b : kLaws)
    for (double c : kLevels)
      for (const Binomial& side : {b, b.mirror()}) {
        SCOPED_TRACE(testing::Message() << "n " << side.n << " h " << side.h << " c " << c);
        TailStart fast;
        double probes = 0;
        expectSameSearch(side, c, fast, probes);
      }
}

TEST(BinomialTail, TheSearchesAgreeWhereTheLevelIsATailItself) {
  // At the tail of a count x the answer is x, just below it x - 1, and just below the tail of
  // x + 1 it is x again, where the sum of masses cannot tell which side it is on.
  for (const Binomial& b : kLaws)
    for (double sigmas : {1.0, 4.0}) {
      const double x = std::max(1.0, std::floor(b.n * b.h - sigmas * std::sqrt(b.n * b.h * b.q)));
      const double at = b.logLower(x), next = b.logLower(x + 1);
      for (double c : {at, std::nextafter(at, -INFINITY), std::nextafter(next, -INFINITY)}) {
        SCOPED_TRACE(testing::Message() << "n " << b.n << " h " << b.h << " x " << x << " c " << c);
        TailStart fast;
        double probes = 0;
        expectSameSearch(b, c, fast, probes);
      }
    }
}

TEST(BinomialTail, TheStartCarriedFromLengthToLengthFindsTheSameCounts) {
  // A dry spell's lengths: the pieces at risk thin out by the hazard at each, the level stays. A
  // jump in the law at length 40 sends the guess far off, where the walk gives way to the probes.
  const double levels[] = {-3.2, -20.0};
  for (double c : levels) {
    TailStart lowerFast, upperFast;
    double lowerProbes = 0, upperProbes = 0;
    double n = 4e6, h = 1.0 / 391;
    for (int length = 1; length <= 80; ++length) {
      if (length == 40) n /= 7, h *= 3;
      const Binomial b = law(std::round(n), h);
      SCOPED_TRACE(testing::Message() << "length " << length << " c " << c);
      expectSameSearch(b, c, lowerFast, lowerProbes);
      expectSameSearch(b.mirror(), c, upperFast, upperProbes);
      n -= n * h * 8;
    }
  }
}

TEST(BinomialTail, TheTailAndItsLastTerm) {
  // P(X = x) by the product of the ratios from P(X = 0) = q^n, and the tail to the bit as
  // logLower has it.
  const Binomial b = law(60, 0.15);
  double logMass = 60 * std::log1p(-0.15);
  for (double x = 0; x < 60; ++x) {
    const Binomial::Tail tail = b.lowerTail(x);
    EXPECT_EQ(std::bit_cast<uint64_t>(tail.log), std::bit_cast<uint64_t>(b.logLower(x))) << x;
    EXPECT_NEAR(tail.logMass, logMass, 1e-12 * std::max(1.0, std::fabs(logMass))) << x;
    logMass += std::log((60 - x) / (x + 1) * (0.15 / 0.85));
  }
  // Where the fraction runs from the other side, the term is the same count's.
  const study::IncompleteBeta near = study::logIncompleteBetaWithTerm(0.3, 2, 9);
  const study::IncompleteBeta far = study::logIncompleteBetaWithTerm(0.7, 9, 2);
  EXPECT_EQ(std::bit_cast<uint64_t>(near.log), std::bit_cast<uint64_t>(study::logIncompleteBeta(0.3, 2, 9)));
  EXPECT_EQ(std::bit_cast<uint64_t>(far.log), std::bit_cast<uint64_t>(study::logIncompleteBeta(0.7, 9, 2)));
  EXPECT_NEAR(near.logTerm, far.logTerm, 1e-13);
}

}  // namespace
