// The writers' numbers: standard errors and small shares to three significant figures, figures to
// the place of their error, never a sign that rounding made up.
#include "study/formats/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

TEST(NumberText, SignificantFiguresKeepThreeAtEveryScale) {
  const std::pair<double, const char*> cases[] = {
      {0.00012239, "0.000122"}, {38.4496, "38.4"},      {0.0379, "0.0379"},   {677.2, "677"},
      {1.8797e-5, "1.88e-5"},   {9.996e-6, "1.00e-5"},  {0.0009996, "0.00100"}, {0.05, "0.0500"},
      {123456.7, "123457"},     {-0.000250, "-0.000250"}, {0, "0"},           {2.5e-300, "2.50e-300"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(study::significant(value), text) << value;
  EXPECT_EQ(study::significantOr(std::nullopt), "-");
}

TEST(NumberText, SharesShowThreeFiguresWhenTheDecimalsCannot) {
  const std::pair<double, const char*> cases[] = {
      {0.421875, "0.421875"}, {0.000897, "0.000897"}, {0.0000897, "8.97e-5"}, {0.0, "0.000000"}, {1.0, "1.000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(study::share(value, 6), text) << value;
  EXPECT_EQ(study::share(69.1637, 2), "69.16");  // a percentage
  EXPECT_EQ(study::share(0.01234, 2), "0.0123");
}

// A figure is printed to its error's third significant figure, at least to the decimals asked.
TEST(NumberText, DecimalsFollowTheStandardError) {
  EXPECT_EQ(study::decimalsFor(0.000122, 4), 6);   // 2.334747 beside 0.000122
  EXPECT_EQ(study::decimalsFor(1.88e-5, 4), 7);
  EXPECT_EQ(study::decimalsFor(0.670, 4), 4);      // the least asked for
  EXPECT_EQ(study::decimalsFor(0.00999, 4), 5);    // rounds to 0.00999, not 0.0100
  EXPECT_EQ(study::decimalsFor(0.009999, 4), 4);   // rounds to 0.0100
  EXPECT_EQ(study::decimalsFor(std::nullopt, 4), 4);
  EXPECT_EQ(study::decimalsFor(0.0, 2), 2);
  EXPECT_EQ(study::decimalsFor(std::numeric_limits<double>::infinity(), 2), 2);
}

TEST(NumberText, RoundingToZeroLeavesNoSign) {
  EXPECT_EQ(study::fixed(-0.004, 2), "0.00");
  EXPECT_EQ(study::fixed(-0.0, 4), "0.0000");
  EXPECT_EQ(study::fixed(-0.006, 2), "-0.01");
  EXPECT_EQ(study::fixed(-1e-9, 0), "0");
  EXPECT_EQ(study::fixed(-11.594, 2), "-11.59");
}

}  // namespace
