// A study's verdict on its own: its tests, Holm-corrected together at the family's level, as
// every format gives it beside the study (the fairness map corrects over every study at once).
#pragma once

#include <cstddef>
#include <optional>

#include "study/statistics/fairness_map.h"

namespace study {

struct Verdict {
  size_t tests = 0;
  size_t failures = 0;
  std::optional<PValue> worstAdjusted;  // the smallest adjusted p-value; none without a test
  FairnessMap map;                      // the study's tests with their adjusted p-values
};

Verdict verdictOf(const StudyResult& study);

}  // namespace study
