// The law tests: their p-values against independent references (scripts/check_law_tests.py
// computes them with scipy and mpmath), what refutes a law and what leaves nothing to test, and
// their calibration on samples drawn straight from the laws.
#include "study/statistics/law_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "law_samples.h"
#include "study/statistics/binomial_tail.h"
#include "study/formats/number_text.h"

namespace {

using study::LengthCell;
using study::PValue;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

PValue fromLog10(double log10) { return PValue{std::pow(10.0, log10), log10}; }

void expectLog10(const PValue& p, double reference) {
  EXPECT_NEAR(p.log10, reference, 1e-11 * std::max(1.0, std::fabs(reference)));
  // The value is the same number until it underflows, and 0 only then.
  if (reference > -300)
    EXPECT_NEAR(p.value, std::pow(10.0, reference), 1e-11 * std::pow(10.0, reference));
  else
    EXPECT_LT(p.value, 1e-299);
}

TEST(LawTests, TailsKeepTheirExponent) {
  // log10 P(chi-square on df >= x), by mpmath at 40 digits (scipy's logsf underflows past 1e-308).
  const std::tuple<double, int, double> chiSquare[] = {
      {3.841459, 1, -1.3010300421057352}, {4000, 3770, -2.3370386404968089},
      {1900, 10, -402.047244096809},      {10000, 3770, -556.4858913467345},
  };
  for (auto [x, df, reference] : chiSquare) {
    SCOPED_TRACE(x);
    expectLog10(study::chiSquareTail(x, df), reference);
  }
  // log10 P(|Z| >= z), by scipy's norm.logsf: erfc up to 37, its asymptotic series past.
  const std::pair<double, double> normal[] = {
      {8.2, -15.619088966703268},   {17.6, -68.608492859567011},  {-37.1, -300.55138272227706},
      {50, -544.66530586633267},    {1000, -217150.33901199872},
  };
  for (auto [z, reference] : normal) {
    SCOPED_TRACE(z);
    expectLog10(study::normalTwoSided(z), reference);
  }
  EXPECT_EQ(study::normalTwoSided(0).value, 1.0);
}

TEST(LawTests, HolmAndBenjaminiHochbergInTheInputOrder) {
  // A family with a tie, a p of 1 and one far below the smallest double; references by mpmath
  // from the textbook definitions.
  std::vector<PValue> family;
  for (double log10 : {-0.5, -2.0, -1.3, -400.0, -12.0, 0.0, -2.0}) family.push_back(fromLog10(log10));
  const double holm[] = {-0.198970004336019, -1.30102999566398, -0.822878745280338, -399.154901959986,
                         -11.2218487496164,  0,                 -1.30102999566398};
  const double hochberg[] = {-0.433053210369387, -1.75696195131371, -1.15387196432176, -399.154901959986,
                             -11.4559319556497,  0,                 -1.75696195131371};
  std::vector<PValue> byHolm = study::holmAdjusted(family), byHochberg = study::benjaminiHochbergAdjusted(family);
  ASSERT_EQ(byHolm.size(), family.size());
  ASSERT_EQ(byHochberg.size(), family.size());
  for (size_t i = 0; i < family.size(); ++i) {
    EXPECT_NEAR(byHolm[i].log10, holm[i], 1e-12 * std::max(1.0, std::fabs(holm[i]))) << i;
    EXPECT_NEAR(byHochberg[i].log10, hochberg[i], 1e-12 * std::max(1.0, std::fabs(hochberg[i]))) << i;
  }
  EXPECT_TRUE(study::holmAdjusted({}).empty());
}

TEST(LawTests, RateAndShareTests) {
  // One hazard, 0.2, on 125, 80 and 25 at risk: 44 ended of 230, 46 expected. The p-values are
  // twice the smaller binomial tail, as scipy's binom.cdf and binom.sf give them.
  study::LawCells law{"dry spell", 1, {{30, 25, 20}, {10, 16, 12.8}, {4, 5, 4}}};
  std::optional<study::ZTest> rate = study::rateTest(law);
  ASSERT_TRUE(rate);
  EXPECT_NEAR(rate->z, (44.0 - 46.0) / std::sqrt(36.8), 1e-15);
  EXPECT_NEAR(rate->p.value, 0.8168528664119977, 1e-12);
  // 3,340,000 variation jackpots out of 10^7.
  std::optional<study::ZTest> share = study::shareTest(3340000, 10000000);
  ASSERT_TRUE(share);
  EXPECT_NEAR(share->z, 4.47213595499958, 1e-9);
  EXPECT_NEAR(share->p.value, 7.782063472084379e-06, 1e-6 * 7.78e-06);
  EXPECT_FALSE(study::shareTest(0, 0));
}

TEST(LawTests, TheCountPValueIsTwiceTheSmallerTailToTheBit) {
  // Counts on either side of the mean, at its median, and at the ends: the share test's p-value
  // against both exact tails taken as the binomial it tests.
  const std::pair<uint64_t, uint64_t> counts[] = {{0, 10},     {3, 9},          {33, 100},  {34, 100},
                                                  {50, 100},   {333, 1000},     {1000, 1000}, {3340000, 10000000},
                                                  {3333322, 10000000}};
  for (auto [variations, jackpots] : counts) {
    SCOPED_TRACE(testing::Message() << variations << " of " << jackpots);
    const double n = static_cast<double>(jackpots), share = 1.0 / 3.0;
    const double e = n * share, v = n * share * (1.0 - share), h = 1 - v / e;
    const study::Binomial law{std::round(e / h), h, 1 - h};
    const double k = static_cast<double>(variations);
    const double logP = std::min(0.0, std::log(2.0) + std::min(law.mirror().logLower(law.n - k), law.logLower(k)));
    std::optional<study::ZTest> test = study::shareTest(variations, jackpots);
    ASSERT_TRUE(test);
    EXPECT_EQ(std::bit_cast<uint64_t>(test->p.log10), std::bit_cast<uint64_t>(study::pValueFromLog(logP).log10));
  }
}

TEST(LawTests, TheRateTestKeepsItsDigitsOnBillionsOfSpins) {
  // A whole period's base dry spells at 1/391 x7: 4,591,500 pieces over 5,160 lengths, 1.8e9
  // spins at risk. Its hazard taken from the sums of the cells (1 - V / E), and the beta
  // function's log-gammas of 4e10 apiece, left the p-value five digits; read off one cell, ten.
  // Reference: the binomial pmf summed with mpmath at 30 digits.
  const double h = 0.0025575442880830866;
  study::LawCells law{"dry spell", 1, {}};
  for (uint64_t atRisk = 4591500, length = 0; atRisk > 0; ++length) {
    uint64_t ended = std::min<uint64_t>(atRisk, static_cast<uint64_t>(std::floor(h * static_cast<double>(atRisk) + 0.5 + (length % 7 == 0 ? 1 : 0))));
    const double r = static_cast<double>(atRisk);
    law.cells.push_back({ended, h * r, h * (1 - h) * r});
    atRisk -= ended;
  }
  ASSERT_EQ(law.cells.size(), 5160u);
  std::optional<study::ZTest> rate = study::rateTest(law);
  ASSERT_TRUE(rate);
  EXPECT_NEAR(rate->p.log10, -0.07221286801793545, 1e-9);
}

TEST(LawTests, TheScanTakesTheWorstLengthThatExpectsFive) {
  // Hazard 1/2 on 200 at risk, but length 2 expects 2: not scanned however far off. Of the rest,
  // length 4 is worst: 80 of 200, twice the binomial tail 10^-2.24525761407240 (scipy).
  study::LawCells law{"chain", 1, {{100, 100, 50}, {4, 2, 1}, {95, 100, 50}, {80, 100, 50}, {5, 5, 2.5}}};
  std::optional<study::ResidualScan> scan = study::residualScan(law);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->length, 4u);
  EXPECT_EQ(scan->scanned, 4u);
  EXPECT_NEAR(scan->z, -20 / std::sqrt(50.0), 1e-14);
  EXPECT_NEAR(scan->p.log10, -2.24525761407240, 1e-12);
}

TEST(LawTests, TheScanAdjustsByTheLawOfTheLeastPValue) {
  // P(least p of the lengths scanned <= the one seen) under the law, by mpmath from each count's
  // binomial law (scripts/check_law_tests.py). Cells as (ended, at risk, hazard).
  struct Case {
    const char* name;
    std::vector<std::tuple<uint64_t, double, double>> cells;
    size_t length;
    double log10P, log10Adjusted;
  };
  const Case cases[] = {
      // 80 and 120 of 200 have the same p, and both are as unlikely: 0.0189 where Sidak's
      // 1 - (1 - p)^4 gives 0.0226.
      {"tie", {{100, 200, 0.5}, {4, 4, 0.5}, {95, 200, 0.5}, {80, 200, 0.5}, {5, 10, 0.5}}, 4, -2.2452576140724,
       -1.72402811484065},
      // Counts that expect 5 to 6, whose tests reach few sizes: 0.107 where Sidak gives 0.21.
      {"few", {{9, 2000, 1 / 391.0}, {3, 2040, 1 / 391.0}, {5, 2080, 1 / 391.0}, {6, 2120, 1 / 391.0},
               {1, 2160, 1 / 391.0}, {4, 2200, 1 / 391.0}, {12, 2240, 1 / 391.0}, {5, 2280, 1 / 391.0}},
       7, -1.53684903713171, -0.971778728101509},
      // None ended where 2557 were expected: far below the smallest double.
      {"none", {{0, 1e6, 1 / 391.0}, {2600, 1e6, 1 / 391.0}, {2500, 1e6 - 2600, 1 / 391.0}}, 1, -1111.84933937194,
       -1111.51441101562},
      // Every count near its expectation: the least p is 0.75, and nearly every sample has one as small.
      {"fits", {{295, 900, 1 / 3.0}, {200, 600, 1 / 3.0}, {136, 400, 1 / 3.0}}, 1, -0.12318259174472,
       -0.00962152052692662},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    study::LawCells law{"piece", 1, {}};
    for (auto [ended, atRisk, h] : c.cells) law.cells.push_back({ended, h * atRisk, h * (1 - h) * atRisk});
    std::optional<study::ResidualScan> scan = study::residualScan(law);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->length, c.length);
    expectLog10(scan->p, c.log10P);
    expectLog10(scan->adjusted, c.log10Adjusted);
  }
  // More ended than were at risk (12 of 10): p 0, and so the adjusted p.
  std::optional<study::ResidualScan> over = study::residualScan({"piece", 1, {{12, 5, 2.5}, {40, 40, 20}}});
  ASSERT_TRUE(over);
  EXPECT_EQ(over->length, 1u);
  EXPECT_EQ(over->adjusted.log10, -kInfinity);
  EXPECT_EQ(over->adjusted.value, 0.0);
}

TEST(LawTests, AnImpossibleOutcomeFailsEveryTest) {
  const std::tuple<study::LawCells, const char*> cases[] = {
      // Hazard 0 at lengths 1 and 2, yet a chain ended at 2.
      {{"chain", 1, {{0, 0, 0}, {1, 0, 0}, {40, 40, 20}}}, "a chain ended at length 2, which the law makes impossible"},
      // Hazard 1 at length 1 (a raised mode that always wins), yet 2 of 50 went on.
      {{"dry spell", 1, {{48, 50, 0}}}, "a dry spell went on past length 1, where the law ends every one"},
  };
  for (const auto& [law, reason] : cases) {
    SCOPED_TRACE(reason);
    study::LawTests tests = study::testLaw(law, true);
    ASSERT_TRUE(tests.refuted);
    EXPECT_EQ(*tests.refuted, reason);
    ASSERT_TRUE(tests.fit.pValue);
    ASSERT_TRUE(tests.rate);
    ASSERT_TRUE(tests.scan);
    for (const PValue& p : {*tests.fit.pValue, tests.rate->p, tests.scan->p, tests.scan->adjusted}) {
      EXPECT_EQ(p.value, 0.0);
      EXPECT_EQ(p.log10, -kInfinity);
    }
    EXPECT_EQ(tests.rate->refuted, reason);
    EXPECT_EQ(study::pValueText(tests.rate->p), "0");
  }
  // The certain cells that agree are left out and counted.
  EXPECT_EQ(study::testLaw(std::get<0>(cases[0]), false).certain, 1u);
}

TEST(LawTests, NothingToTestIsNoneNotAPerfectFit) {
  // A raised mode of factor 0: nothing ever ends, so every length is certain.
  study::LawTests never = study::testLaw({"dry spell", 1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, true);
  EXPECT_FALSE(never.refuted);
  EXPECT_FALSE(never.fit.pValue);
  EXPECT_FALSE(never.rate);
  EXPECT_FALSE(never.scan);
  EXPECT_EQ(never.tested, 0u);
  EXPECT_EQ(never.certain, 3u);
  // Lengths with variance but none that expects 5: a rate to test, no length to scan.
  study::LawTests few = study::testLaw({"dry spell", 1, {{1, 2, 1.5}, {1, 1, 0.8}}}, true);
  EXPECT_TRUE(few.rate);
  EXPECT_FALSE(few.scan);
  EXPECT_FALSE(few.fit.pValue);
}

TEST(LawTests, PValueText) {
  const std::pair<std::optional<PValue>, const char*> cases[] = {
      {PValue{0.41634, std::log10(0.41634)}, "0.4163"}, {PValue{1, 0}, "1.000"},
      {PValue{0.05, std::log10(0.05)}, "0.05000"},     {PValue{0.0012345, std::log10(0.0012345)}, "0.001234"},
      {fromLog10(std::log10(3.3e-11)), "3.3e-11"},     {fromLog10(std::log10(0.000996)), "1.0e-3"},
      {fromLog10(-411.37), "4.3e-412"},                 {fromLog10(-400), "1.0e-400"},
      {PValue{0, -kInfinity}, "0"},                     {std::nullopt, "not tested"},
  };
  for (const auto& [p, text] : cases) EXPECT_EQ(study::pValueText(p), text);
}

TEST(LawTests, TheKolmogorovSmirnovPValueOfTheCalibration) {
  // scipy's kstwo.sf for 200 draws, near the threshold of 1e-3: within 3%, and below it (the
  // stricter side).
  for (auto [distance, p] : {std::pair{0.1, 0.03411035080315383}, std::pair{0.135, 0.0012199446925109192}}) {
    EXPECT_LT(samples::ksPValue(distance, 200), p);
    EXPECT_GT(samples::ksPValue(distance, 200), 0.97 * p);
  }
}

// Replications of samples from the true laws: the omnibus fit and the rate test give uniform
// p-values, and the scan rejects at 0.05 in about 5% of them.
TEST(LawTests, TrueLawsGiveUniformPValues) {
  constexpr int kReplications = 200;
  std::mt19937_64 random(1);
  std::vector<double> dryFit, dryRate, chainFit;
  int dryScanRejects = 0, chainScanRejects = 0;
  for (int r = 0; r < kReplications; ++r) {
    study::LawTests dry = study::testLaw(samples::drySpells(random, 4000, 1 / 20.0, 60, 1 / 20.0), true);
    study::LawTests chain = study::testLaw(samples::chains(random, 4000), false);
    ASSERT_TRUE(dry.fit.pValue && dry.rate && dry.scan && chain.fit.pValue && chain.scan);
    EXPECT_EQ(chain.certain, 2u);
    dryFit.push_back(dry.fit.pValue->value);
    dryRate.push_back(dry.rate->p.value);
    chainFit.push_back(chain.fit.pValue->value);
    dryScanRejects += dry.scan->adjusted.value < 0.05;
    chainScanRejects += chain.scan->adjusted.value < 0.05;
  }
  for (const auto* sample : {&dryFit, &dryRate, &chainFit}) {
    double distance = samples::ksDistance(*sample);
    EXPECT_GT(samples::ksPValue(distance, kReplications), 1e-3) << "KS distance " << distance;
  }
  // Binomial(200, 0.05) exceeds 25 with chance 2e-5.
  EXPECT_LE(dryScanRejects, 25);
  EXPECT_LE(chainScanRejects, 25);
}

// The scan's adjusted p-values on 5000 samples of each of two true laws: dry spells (4000 at
// 1/20, about 55 lengths scanned) and chains (4000, about 9 lengths, the coarser). At 10^5
// samples their share below 0.01, 0.05, 0.2 and 0.5 is within 0.004 of the level and their
// Kolmogorov-Smirnov distance from uniform below 0.005; Sidak's bound put 3.5% of the dry
// spells' below 0.05 and 41% below 0.5. Binomial(5000, a) lies within 5 standard deviations of
// its mean with chance above 1 - 1e-6.
TEST(LawTests, TheScanIsAsUniformAsItsCountsAllow) {
  constexpr int kSamples = 5000;
  std::mt19937_64 random(30);
  std::vector<double> dry, chain;
  for (int r = 0; r < kSamples; ++r) {
    std::optional<study::ResidualScan> dryScan = study::residualScan(samples::drySpells(random, 4000, 1 / 20.0, 60, 1 / 20.0));
    std::optional<study::ResidualScan> chainScan = study::residualScan(samples::chains(random, 4000));
    ASSERT_TRUE(dryScan && chainScan);
    dry.push_back(dryScan->adjusted.value);
    chain.push_back(chainScan->adjusted.value);
  }
  for (const auto* sample : {&dry, &chain}) {
    SCOPED_TRACE(sample == &dry ? "dry spells" : "chains");
    for (double level : {0.01, 0.05, 0.2, 0.5}) {
      double below = static_cast<double>(std::count_if(sample->begin(), sample->end(), [&](double p) { return p <= level; }));
      EXPECT_NEAR(below, kSamples * level, 5 * std::sqrt(kSamples * level * (1 - level))) << "at " << level;
    }
    double distance = samples::ksDistance(*sample);
    EXPECT_GT(samples::ksPValue(distance, kSamples), 1e-3) << "KS distance " << distance;
  }
}

TEST(LawTests, TheRateTestSeesAWinChanceOf1In392) {
  // 10^7 dry spells at 1/391, a few cut off, tested as 1/392: z about sqrt(10^7) / 392 = 8.
  std::mt19937_64 random(391);
  study::LawCells law = samples::drySpells(random, 10000000, 1 / 391.0, 391.0 * 100, 1 / 392.0);
  study::LawTests tests = study::testLaw(law, true);
  ASSERT_TRUE(tests.rate && tests.fit.pValue);
  EXPECT_GT(tests.rate->z, 6.5);
  EXPECT_LT(tests.rate->z, 9.5);
  EXPECT_LT(tests.rate->p.log10, -10);
}

TEST(LawTests, TheScanFindsASpikeAtOneLength) {
  // Dry spells at 1/352 with 22% too many ending at 304 spins, as if the generator favoured it.
  std::mt19937_64 random(352);
  study::LawCells law = samples::drySpells(random, 2000000, 1 / 352.0, 352.0 * 50, 1 / 352.0);
  LengthCell& spike = law.cells[304 - 1];
  spike.observed += static_cast<uint64_t>(std::llround(0.22 * spike.expected));
  std::optional<study::ResidualScan> scan = study::residualScan(law);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->length, 304u);
  EXPECT_LT(scan->adjusted.log10, -6);
}

}  // namespace
