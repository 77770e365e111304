/*
 * Checks the numbers and text that go into an SVG chart: a linear map from data to coordinates,
 * the choice of ticks, and labels. The tests share no state and compare against literal values.
 * The tick checks test properties where inputs vary and exact lists where the step matters.
 */
#include "study/html/report_svg.h"

#include <gtest/gtest.h>

#include <cmath>

namespace study::svg {
namespace {

TEST(ReportSvg, ScalesMapEndsAndFlipTheYAxis) {
  Scale x{10, 20, 84, 544};
  EXPECT_DOUBLE_EQ(x(10), 84);
  EXPECT_DOUBLE_EQ(x(20), 544);
  Scale y{-4, 4, 238, 16};  // up is smaller y
  EXPECT_DOUBLE_EQ(y(4), 16);
  // Zero is halfway through -4..4, so it lands at 238 + 0.5 * (16 - 238) = 127.
  EXPECT_DOUBLE_EQ(y(0), 127);
  EXPECT_DOUBLE_EQ((Scale{5, 5, 0, 100})(5), 50);  // no width: the middle, never a NaN
}

// Round ticks inside the range, evenly spaced by 1, 2 or 5 times a power of ten, and not too many.
TEST(ReportSvg, NiceTicksAreRoundAndInRange) {
  struct Case {
    double low, high;
    int most;
  };
  for (Case c : {Case{0, 1, 6}, Case{-17.6, 17.6, 7}, Case{1, 5605, 6}, Case{3, 40, 6}, Case{-0.0021, 0.0021, 7},
                 Case{954.2, 1190.7, 6}, Case{0, 3, 5}}) {
    std::vector<double> ticks = niceTicks(c.low, c.high, c.most);
    ASSERT_GE(ticks.size(), 2u) << c.low << " " << c.high;
    EXPECT_LE(static_cast<int>(ticks.size()), c.most + 1) << c.low << " " << c.high;
    double step = ticks[1] - ticks[0];
    // The 1e-9 keeps a logarithm just under a whole number from flooring one decade too low, which
    // would turn a step of 1 into a mantissa of 10.
    double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9) << step;
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i], c.low - 1e-12);
      EXPECT_LE(ticks[i], c.high + 1e-12);
      if (i > 0) {
        EXPECT_NEAR(ticks[i] - ticks[i - 1], step, step * 1e-9);
      }
    }
  }
  EXPECT_EQ(tickLabel(niceTicks(0, 0.3, 4)[3]), "0.3");  // 3 * 0.1 prints as 0.3
}

TEST(ReportSvg, DecadeTicksKeepOneAndFitTheCount) {
  EXPECT_EQ(decadeTicks(-8, 0, 7), (std::vector<int>{-8, -6, -4, -2, 0}));
  EXPECT_EQ(decadeTicks(-3, 0, 7), (std::vector<int>{-3, -2, -1, 0}));
  // Ticks are counted from 0, so the low end -61 gets none; steps of 10 give seven ticks, where
  // steps of 5 would give 13.
  EXPECT_EQ(decadeTicks(-61, 0, 7), (std::vector<int>{-60, -50, -40, -30, -20, -10, 0}));
}

TEST(ReportSvg, TextIsTheSameOnEveryRun) {
  EXPECT_EQ(coordinate(-0.04), "0.0");
  // 12.25 is exact in binary, a true tie, and goes to the even digit; the case above must also
  // lose its minus sign.
  EXPECT_EQ(coordinate(12.25), "12.2");
  EXPECT_EQ(decadeLabel(0), "1");
  EXPECT_EQ(decadeLabel(3), "1000");
  EXPECT_EQ(decadeLabel(-2), "0.01");
  EXPECT_EQ(decadeLabel(-5), "1e-5");
  EXPECT_EQ(decadeLabel(6), "1e6");
  EXPECT_EQ(tickLabel(-1e-17), "0");
  EXPECT_EQ(tickLabel(2500), "2500");
  EXPECT_EQ(escaped("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
}

}  // namespace
}  // namespace study::svg
