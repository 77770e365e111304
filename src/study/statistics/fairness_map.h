// Every test of every study as one family: which settings fail which law once the number of
// tests is paid for. A grid of a thousand settings makes dozens of p-values below 0.05 by chance
// alone; Holm's step-down correction keeps the chance of naming any fair setting unfair at the
// level, whatever the tests' dependence.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "study/request/setting.h"
#include "study/statistics/study_result.h"

namespace study {

inline constexpr double kFamilyLevel = 0.05;

struct TestEntry {
  size_t study = 0;          // index into the studies
  std::string law;           // "chain length", "base dry spells", "raised dry spells", "lottery"
  std::string test;          // "fit", "rate", "largest residual", "share"
  PValue p;                  // as the test gave it (the residual scan's already adjusted for its lengths)
  PValue adjusted;           // Holm-adjusted over the whole family
  std::optional<size_t> length;  // the residual scan's worst length
};

struct FairnessMap {
  std::vector<TestEntry> tests;  // every test made, in study order
  size_t failures = 0;           // tests whose adjusted p is below kFamilyLevel
};

// A study's tests as entries of the family, the study being the `index`-th.
std::vector<TestEntry> testsOf(const StudyResult& study, size_t index);
// The family of these tests, adjusted together.
FairnessMap fairnessMapOf(std::vector<TestEntry> tests);
FairnessMap fairnessMap(const std::vector<StudyResult>& studies);


}  // namespace study
