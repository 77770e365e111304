// The law tests' calibration at the machine's own scale: dry spells at 1/391 in base mode and
// 7/391 in raised mode, tens of thousands a sample, and chains, over 500 samples each: the fit,
// the rate test and the scan give uniform p-values.
#include "study/statistics/law_tests.h"

#include <gtest/gtest.h>

#include "law_samples.h"

namespace {

TEST(LawTestsLong, TrueLawsGiveUniformPValuesAtTheMachinesScale) {
  constexpr int kReplications = 500;
  std::mt19937_64 random(391007);
  for (double chance : {1 / 391.0, 7 / 391.0}) {
    SCOPED_TRACE(chance);
    std::vector<double> fit, rate, scan, chainFit, chainRate, chainScan;
    int scanRejects = 0, chainScanRejects = 0;
    for (int r = 0; r < kReplications; ++r) {
      study::LawTests dry = study::testLaw(samples::drySpells(random, 40000, chance, 3 / chance, chance), true);
      study::LawTests chain = study::testLaw(samples::chains(random, 40000), true);
      ASSERT_TRUE(dry.fit.pValue && dry.rate && dry.scan && chain.fit.pValue && chain.rate && chain.scan);
      fit.push_back(dry.fit.pValue->value);
      rate.push_back(dry.rate->p.value);
      chainFit.push_back(chain.fit.pValue->value);
      chainRate.push_back(chain.rate->p.value);
      scan.push_back(dry.scan->adjusted.value);
      chainScan.push_back(chain.scan->adjusted.value);
      scanRejects += dry.scan->adjusted.value < 0.05;
      chainScanRejects += chain.scan->adjusted.value < 0.05;
    }
    for (const auto* sample : {&fit, &rate, &scan, &chainFit, &chainRate, &chainScan})
      EXPECT_GT(samples::ksPValue(samples::ksDistance(*sample), kReplications), 1e-3);
    // Binomial(500, 0.05) exceeds 45 with chance 3e-5.
    EXPECT_LE(scanRejects, 45);
    EXPECT_LE(chainScanRejects, 45);
  }
}

}  // namespace
