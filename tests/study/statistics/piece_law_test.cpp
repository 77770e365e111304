/*
 * Checks pieceMeans against a slower step-by-step calculation within a small tolerance, and
 * against itself on one and four threads to the bit. Both tests get their draw chances from
 * machineAt and compare results index by index, so the means must come back in the order of the
 * budgets.
 */
#include "study/statistics/piece_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace study {
namespace {

// The chances of a machine at 1/odds whose raised mode wins `factor` times as often, with the
// spin draw's and the lottery's rejections of the whole cycle.
DrawChances machineAt(int odds, int factor) {
  // Integer division comes first, giving the largest multiple of odds up to 32767: for 391, 83 *
  // 391 = 32453, so 315 of 32768 values are rejected.
  const double limit = 32767 / odds * odds;
  // The cap keeps the raised chance at 1 or below.
  return {(32768 - limit) / 32768, (32768 - 30000) / 32768.0, 1.0 / odds,
          static_cast<double>(std::min(factor, odds)) / odds, 1.0 / 3};
}

TEST(PieceLaw, AgreesWithTheStepByStepLaw) {
  struct Case {
    int odds, factor;
    OwnLimit limit;
  };
  const std::vector<uint64_t> budgets{1, 7, 60, 199, 200, 201, 230, 260, 300, 420, 700, 1500, 4000};
  // Factor 7 at odds 7 makes every raised spin win; factor 0 makes none win.
  for (const Case& c : {Case{4, 3, {200, 0}}, Case{7, 7, {0, 6}}, Case{13, 2, {0, 3}}, Case{5, 0, {250, 0}},
                        Case{30, 5, {220, 0}}, Case{29, 9, {0, 12}}}) {
    const DrawChances chances = machineAt(c.odds, c.factor);
    std::vector<PieceMeans> fast = pieceMeans(chances, c.limit, budgets), slow = pieceMeansStepByStep(chances, c.limit, budgets);
    for (size_t i = 0; i < budgets.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "1/" << c.odds << " x" << c.factor << " budget " << budgets[i]);
      // The absolute term leaves room for rounding where the mean is zero and the relative one
      // vanishes.
      EXPECT_NEAR(fast[i].spins, slow[i].spins, 1e-9 * slow[i].spins + 1e-12);
      EXPECT_NEAR(fast[i].jackpots, slow[i].jackpots, 1e-9 * slow[i].jackpots + 1e-12);
      EXPECT_NEAR(fast[i].chainsFinished, slow[i].chainsFinished, 1e-9 * slow[i].chainsFinished + 1e-12);
      EXPECT_NEAR(fast[i].chainTotal, slow[i].chainTotal, 1e-9 * slow[i].chainTotal + 1e-12);
    }
  }
}

TEST(PieceLaw, TheSameMeansOnAnyNumberOfThreads) {
  const DrawChances chances = machineAt(391, 7);
  const std::vector<uint64_t> budgets{5000, 100000, 120000, 125000, 140000, 2000000};
  const OwnLimit limit{100000, 0};
  const std::vector<PieceMeans> one = pieceMeans(chances, limit, budgets, 1), four = pieceMeans(chances, limit, budgets, 4);
  for (size_t i = 0; i < budgets.size(); ++i) {
    EXPECT_EQ(std::memcmp(&one[i], &four[i], sizeof one[i]), 0) << "budget " << budgets[i];
    EXPECT_EQ(one[i].whole, four[i].whole);
  }
}

}  // namespace
}  // namespace study
