// Why a law's test was not made, and where Kaplan-Meier has nothing to estimate from, on small
// hand-made laws.
#include "study/formats/untested.h"

#include <gtest/gtest.h>

namespace {

using study::LawFit;
using study::LawTest;

LawFit lawOf(size_t first, std::vector<uint64_t> atRisk, std::vector<double> expected, std::vector<double> variance) {
  LawFit fit;
  fit.first = first;
  fit.atRisk = std::move(atRisk);
  fit.expected = std::move(expected);
  fit.variance = std::move(variance);
  fit.observed.assign(fit.expected.size(), 0);
  for (double v : fit.variance) fit.tests.tested += v > 0 ? 1 : 0;
  return fit;
}

TEST(Untested, EachReasonIsTheOneThatHolds) {
  LawFit none = lawOf(3, {}, {}, {});
  EXPECT_EQ(study::whyNotMade(none, "chain", LawTest::Fit), "no chain reached length 3");
  LawFit nothing = lawOf(1, {}, {}, {});
  EXPECT_EQ(study::whyNotMade(nothing, "dry spell", LawTest::Rate), "no dry spell was played");
  // A raised mode that never wins (factor 0), and one where every spin wins.
  LawFit never = lawOf(1, {4, 3}, {0, 0}, {0, 0});
  EXPECT_EQ(study::whyNotMade(never, "dry spell", LawTest::Scan), "the mode never wins, so no length has any chance to end");
  LawFit always = lawOf(1, {9}, {9}, {0});
  always.chance = 1;
  EXPECT_EQ(study::whyNotMade(always, "dry spell", LawTest::Fit),
            "every spin of the mode wins, so no length has any chance to go on");
  // Variance, but too little expected: the fit and the scan each for its own reason.
  LawFit few = lawOf(1, {900, 800, 1}, {1.5, 1.25, 0}, {1.4, 1.2, 0});
  few.chance = 0.0016;
  EXPECT_EQ(study::whyNotMade(few, "dry spell", LawTest::Fit),
            "the lengths expect 2.75 dry spells to end in all, fewer than the 5 of a bin");
  EXPECT_EQ(study::whyNotMade(few, "dry spell", LawTest::Scan), "no length expects 5 or more");
}

TEST(Untested, KaplanMeierNeedsAPieceAtRiskJustBefore) {
  // Lengths 1 to 3 reached by 10, 6 and 0 pieces; nothing past 3.
  LawFit fit = lawOf(1, {10, 6, 0}, {1, 1, 0}, {0.9, 0.9, 0});
  struct Case {
    uint64_t length;
    double observed;
    bool estimated;
  };
  for (Case c : {Case{1, 1.0, true}, Case{2, 0.8, true}, Case{3, 0.5, true}, Case{4, 0.5, false}, Case{900, 0.5, false},
                 Case{900, 0.0, true}})
    EXPECT_EQ(study::survivalEstimated(fit, {c.length, c.observed, 0.1}), c.estimated) << c.length;
}

}  // namespace
