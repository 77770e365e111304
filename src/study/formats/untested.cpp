/*
 * Puts into words why a law's test is missing, and decides whether a survival figure rests on
 * data.
 */
#include "study/formats/untested.h"

#include "study/formats/number_text.h"

namespace study {

std::string whyNotMade(const LawFit& fit, const std::string& piece, LawTest test) {
  // The reasons go from the broadest to the narrowest, and the first two do not depend on the test
  // asked about.
  if (fit.observed.empty())
    return fit.first <= 1 ? "no " + piece + " was played" : "no " + piece + " reached length " + std::to_string(fit.first);
  if (fit.tests.tested == 0) {
    // Only a dry spell's law has one chance at every length; a chain's never makes all certain.
    if (fit.chance <= 0) return "the mode never wins, so no length has any chance to end";
    if (fit.chance >= 1) return "every spin of the mode wins, so no length has any chance to go on";
    return "no length has any chance left to end or go on";
  }
  double expected = 0;
  // Lengths of zero variance are certain under the law and add nothing to a test.
  for (size_t i = 0; i < fit.expected.size(); ++i)
    if (fit.variance[i] > 0) expected += fit.expected[i];
  if (test == LawTest::Fit)
    return "the lengths expect " + significant(expected) + " " + piece + "s to end in all, fewer than the 5 of a bin";
  return "no length expects 5 or more";
}

bool survivalEstimated(const LawFit& fit, const Survival& survival) {
  if (survival.length <= fit.first || survival.observed == 0) return true;
  // The check above keeps this from wrapping: length 3 with first 1 gives cell 1, length 2.
  size_t before = static_cast<size_t>(survival.length - 1 - fit.first);
  return before < fit.atRisk.size() && fit.atRisk[before] > 0;
}

}  // namespace study
