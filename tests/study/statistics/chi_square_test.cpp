#include "study/statistics/chi_square.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using study::fitTest;
using study::LengthCell;

TEST(ChiSquare, PValuesOfTheTables) {
  // Critical values of the chi-square law, from the standard tables.
  const std::tuple<double, int, double> cases[] = {
      {3.841459, 1, 0.05},  {6.634897, 1, 0.01},  {5.991465, 2, 0.05}, {11.0705, 5, 0.05},
      {15.08627, 5, 0.01},  {18.30704, 10, 0.05}, {2.558212, 10, 0.99}, {124.3421, 100, 0.05},
      {1118.948, 1000, 0.005}, {0.0, 3, 1.0},
  };
  auto tail = [](double statistic, int freedom) { return study::chiSquareTail(statistic, freedom).value; };
  for (auto [statistic, freedom, p] : cases) EXPECT_NEAR(tail(statistic, freedom), p, p * 1e-5) << freedom;
  // Two degrees of freedom: exactly exp(-x/2).
  EXPECT_NEAR(tail(40.0, 2), std::exp(-20.0), 1e-20);
  EXPECT_EQ(tail(5.0, 0), 1.0);
}

TEST(ChiSquare, PoolsTheTailUntilEveryBinExpectsFive) {
  auto cell = [](uint64_t o, double e) { return LengthCell{o, e, e * 0.5}; };
  // Bins: {8}, {3 + 3}, then the tail {4 + 1 + 0.5 + 0.25}: a bin closes only when what is left
  // still expects 5.
  std::vector<LengthCell> cells{cell(9, 8), cell(2, 3), cell(4, 3), cell(5, 4), cell(1, 1), cell(0, 0.5), cell(1, 0.25)};
  study::FitTest test = fitTest(cells);
  EXPECT_EQ(test.freedom, 3);
  double expected = 1.0 * 1 / 4 + 0.0 / 3 + (7 - 5.75) * (7 - 5.75) / 2.875;
  EXPECT_NEAR(test.chiSquare, expected, 1e-12);
  // Certain outcomes (no variance) are left out; too little expected leaves nothing to test.
  study::FitTest none = fitTest({LengthCell{3, 3, 0}, cell(1, 2)});
  EXPECT_EQ(none.freedom, 0);
  EXPECT_FALSE(none.pValue);
  EXPECT_EQ(none.certain, 1u);
}

}  // namespace
