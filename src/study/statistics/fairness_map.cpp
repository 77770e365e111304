#include "study/statistics/fairness_map.h"

#include <cmath>

namespace study {

namespace {

void addLaw(FairnessMap& map, size_t study, const std::string& law, const LawTests& tests) {
  if (tests.fit.pValue) map.tests.push_back({study, law, "fit", *tests.fit.pValue, {}, std::nullopt});
  if (tests.rate) map.tests.push_back({study, law, "rate", tests.rate->p, {}, std::nullopt});
  if (tests.scan) map.tests.push_back({study, law, "largest residual", tests.scan->adjusted, {}, tests.scan->length});
}

}  // namespace

std::vector<TestEntry> testsOf(const StudyResult& s, size_t index) {
  FairnessMap map;
  addLaw(map, index, "chain length", s.chainLength.tests);
  addLaw(map, index, "base dry spells", s.dry[kBase].tests);
  addLaw(map, index, "raised dry spells", s.dry[kRaised].tests);
  if (s.lotteryShare) map.tests.push_back({index, "lottery", "share", s.lotteryShare->p, {}, std::nullopt});
  return std::move(map.tests);
}

FairnessMap fairnessMapOf(std::vector<TestEntry> tests) {
  FairnessMap map;
  map.tests = std::move(tests);
  std::vector<PValue> p;
  for (const TestEntry& t : map.tests) p.push_back(t.p);
  std::vector<PValue> adjusted = holmAdjusted(p);
  for (size_t i = 0; i < map.tests.size(); ++i) {
    map.tests[i].adjusted = adjusted[i];
    if (adjusted[i].log10 < std::log10(kFamilyLevel)) ++map.failures;
  }
  return map;
}

FairnessMap fairnessMap(const std::vector<StudyResult>& studies) {
  std::vector<TestEntry> tests;
  for (size_t i = 0; i < studies.size(); ++i) {
    std::vector<TestEntry> own = testsOf(studies[i], i);
    tests.insert(tests.end(), own.begin(), own.end());
  }
  return fairnessMapOf(std::move(tests));
}

}  // namespace study
