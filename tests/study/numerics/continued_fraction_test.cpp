#include "study/numerics/continued_fraction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "study/numerics/tails.h"

namespace {

using study::FractionValue;
using study::LentzStart;

// 1 / (1 + 1 / (1 + ...)) is the golden ratio's reciprocal; it gains a digit every few terms.
FractionValue golden(int maxGroups) {
  return study::lentzFraction(LentzStart{1.0 / study::kFractionTiny, 1.0},
                              [](int, double& a, double& b) { a = 1, b = 1; }, 1, 1e-15, maxGroups);
}

TEST(ContinuedFraction, ConvergesAndSaysWhenItDidNot) {
  FractionValue full = golden(1000);
  EXPECT_TRUE(full.converged);
  EXPECT_NEAR(full.value, (std::sqrt(5.0) - 1) / 2, 1e-15);
  FractionValue cut = golden(5);
  EXPECT_FALSE(cut.converged);
  EXPECT_GT(std::fabs(cut.value - full.value), 1e-3);
}

TEST(ContinuedFraction, TheTailsAgreeWhereTheyMeet) {
  // P(|Z| >= z) is Q(1/2, z^2 / 2), and P(X <= k) for X binomial (n, p) is I_{1-p}(n - k, k + 1):
  // references by mpmath.
  EXPECT_NEAR(study::logUpperGammaQ(0.5, 30.0 * 30.0 / 2), study::logNormalTwoSidedTail(30.0), 1e-9);
  EXPECT_NEAR(study::logNormalTwoSidedTail(40.0), -803.915294833193843, 1e-9);
  EXPECT_NEAR(study::logIncompleteBeta(0.7, 8, 3), std::log(0.3827827864), 1e-9);
}

}  // namespace

namespace {

TEST(ContinuedFraction, ABinomialTailOfTwoBillionTrialsKeepsItsDigits) {
  // P(X <= k), X binomial: I_{1-p}(n - k, k + 1). At 1.8e9 trials the log-gammas of the beta
  // function are 4e10 apiece; their difference kept five digits of this tail (the trials and the
  // chance, rounded to doubles, leave it ten). References: the
  // pmf summed with mpmath at 30 digits, and a small case beside it.
  EXPECT_NEAR(study::logIncompleteBeta(1 - 0.0025575442880830866, 1794729122.0 - 4591499, 4591500),
              -0.29625729314045322, 1e-10);
  EXPECT_NEAR(study::logIncompleteBeta(0.95, 197, 4), -4.7051699411107654, 1e-12);
}

}  // namespace
