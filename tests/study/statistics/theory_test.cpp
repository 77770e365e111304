// The closed forms against values worked out by hand from the rules, and loosely against a
// long run of the machine.
#include "study/statistics/theory.h"

#include <gtest/gtest.h>

#include "study/play/study_runner.h"

namespace {

using namespace study;

TEST(Theory, ChainLengthLaw) {
  // From raised-2 (after the variation jackpot that begins the chain): the shortest chain is two
  // other jackpots, 2/3 * 2/3; one more length needs one variation jackpot more on the way.
  EXPECT_DOUBLE_EQ(chainLengthChance(1), 0.0);
  EXPECT_DOUBLE_EQ(chainLengthChance(2), 0.0);
  EXPECT_DOUBLE_EQ(chainLengthChance(3), 4.0 / 9);
  EXPECT_DOUBLE_EQ(chainLengthChance(4), 4.0 / 27);
  EXPECT_DOUBLE_EQ(chainLengthChance(5), 4.0 / 27);
  EXPECT_DOUBLE_EQ(chainLengthChance(6), 20.0 / 243);
  double total = 0, mean = 0;
  for (size_t k = 1; k < 400; ++k) {
    total += chainLengthChance(k);
    mean += static_cast<double>(k) * chainLengthChance(k);
  }
  EXPECT_NEAR(total, 1.0, 1e-14);
  EXPECT_NEAR(mean, 19.0 / 4, 1e-13);
  // The hazard is the law's own: P(L = k) / P(L >= k); its limit is 1/3.
  for (size_t k = 3; k < 200; ++k) {
    double atLeast = 0;
    for (size_t j = 1000; j >= k; --j) atLeast += chainLengthChance(j);
    EXPECT_NEAR(chainEndHazard(k), chainLengthChance(k) / atLeast, 1e-12) << k;
  }
  EXPECT_DOUBLE_EQ(chainEndHazard(3), 4.0 / 9);
  EXPECT_DOUBLE_EQ(chainEndHazard(4), (4.0 / 27) / (5.0 / 9));
  EXPECT_NEAR(chainEndHazard(127), 1.0 / 3, 1e-16);
  EXPECT_DOUBLE_EQ(chainEndHazard(1000), 1.0 / 3);
}

TEST(Theory, WinChances) {
  EXPECT_DOUBLE_EQ(winChance(391, 1), 1.0 / 391);
  EXPECT_DOUBLE_EQ(winChance(391, 7), 7.0 / 391);
  EXPECT_DOUBLE_EQ(winChance(10, 20), 1.0);
  EXPECT_DOUBLE_EQ(winChance(10, 0), 0.0);
}

TEST(Theory, AgreesWithALongRunOfTheMachine) {
  Request request;
  for (int seed = 0; seed < 64; ++seed) request.seeds.push_back(seed * 1021);
  request.limit = RunLimit{1000000, 0, false};
  request.threads = 2;
  StudyRunner runner(request, PlaySetup{bestSpinEngine()});
  StudyProgress progress;
  std::atomic<bool> stop{false};
  StudyResult result;
  std::vector<RunFigures> runs;
  ASSERT_TRUE(runner.run({391, 7}, result, runs, progress, stop));
  EXPECT_NEAR(*result.spinsPerJackpot.observed / *result.spinsPerJackpot.expected, 1.0, 0.01);
  EXPECT_NEAR(*result.variationShare.observed, 1.0 / 3, 0.005);
  EXPECT_NEAR(*result.meanChainLength.observed, 19.0 / 4, 0.05);
  EXPECT_EQ(progress.runsDone.load(), 64u);
  EXPECT_EQ(progress.spinsDone.load(), 64u * 1000000);
}

}  // namespace
