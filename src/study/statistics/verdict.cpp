/*
 * Condenses one study's jointly corrected tests into counts and the smallest adjusted p-value.
 */
#include "study/statistics/verdict.h"

namespace study {

Verdict verdictOf(const StudyResult& study) {
  Verdict verdict;
  verdict.map = fairnessMapOf(testsOf(study, 0));
  verdict.tests = verdict.map.tests.size();
  verdict.failures = verdict.map.failures;
  // The first test seeds the minimum; a tie keeps the earlier one.
  for (const TestEntry& t : verdict.map.tests)
    if (!verdict.worstAdjusted || t.adjusted.log10 < verdict.worstAdjusted->log10) verdict.worstAdjusted = t.adjusted;
  return verdict;
}

}  // namespace study
