/*
 * Checks two statistics against figures worked out separately: the mean difference of a sorted
 * list against a plain double loop, and the survival at one length against both the report's curve
 * and powers of 0.75. The survival test runs on a small hand-made law with cut pieces, so what was
 * observed and what the law expects are different numbers, each with its own check.
 */
#include "study/formats/answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "study/html/report_charts.h"

namespace {

TEST(Answers, MeanPairDifferenceIsTheAverageOverEveryPair) {
  const std::vector<std::vector<uint64_t>> cases{{}, {5}, {5, 5}, {1, 4}, {0, 1, 2, 10}, {3, 3, 7, 8, 8, 20, 41}};
  for (const auto& sorted : cases) {
    double sum = 0, pairs = 0;
    // The casts come before the subtraction because 1 - 4 in uint64_t would wrap. {0, 1, 2, 10}
    // sums to 31 over 6 pairs; {} and {5} have no pair and must give 0.
    for (size_t i = 0; i < sorted.size(); ++i)
      for (size_t j = i + 1; j < sorted.size(); ++j, ++pairs)
        sum += std::fabs(static_cast<double>(sorted[i]) - static_cast<double>(sorted[j]));
    EXPECT_DOUBLE_EQ(study::meanPairDifference(sorted), pairs > 0 ? sum / pairs : 0) << sorted.size();
  }
}

// A geometric law of win chance 1/4 over lengths 1 to 5, with pieces cut off at 3.
study::LawFit geometricLaw() {
  study::LawFit law;
  law.chance = 0.25;
  law.first = 1;
  double atRisk = 1000;
  for (int length = 1; length <= 5; ++length) {
    // At risk runs 1000, 750, 562, 321, 241: lround takes 187.5 to 188 and 140.5 to 141, and the
    // 100 cut pieces leave after length 3.
    uint64_t ended = static_cast<uint64_t>(std::lround(atRisk * 0.25));
    uint64_t cut = length == 3 ? 100 : 0;
    law.atRisk.push_back(static_cast<uint64_t>(atRisk));
    law.observed.push_back(ended);
    law.cutAt.push_back(cut);
    law.expected.push_back(atRisk * 0.25);
    atRisk -= static_cast<double>(ended + cut);
  }
  return law;
}

double geometricHazard(const study::LawFit& law, size_t) { return law.chance; }

TEST(Answers, SurvivalIsKaplanMeierBesideTheLawAndTheReportsCurve) {
  study::LawFit law = geometricLaw();
  study::SurvivalCurve curve = study::survivalCurve(law);
  for (size_t i = 0; i < curve.length.size(); ++i) {
    study::SurvivalAt at = study::survivalAt(law, curve.length[i], geometricHazard);
    ASSERT_TRUE(at.observed);
    EXPECT_DOUBLE_EQ(*at.observed, curve.observed[i]) << curve.length[i];
    // Reaching length n takes n - 1 spins without a win, so length 1 has survival 1.
    EXPECT_NEAR(at.expected, std::pow(0.75, static_cast<double>(curve.length[i] - 1)), 1e-12);
  }
  // Past the cells: the law's hazard goes on, and what was seen cannot tell.
  study::SurvivalAt beyond = study::survivalAt(law, 9, geometricHazard);
  EXPECT_NEAR(beyond.expected, std::pow(0.75, 8), 1e-12);
  EXPECT_FALSE(beyond.observed);
}

}  // namespace
