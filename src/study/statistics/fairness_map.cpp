/*
 * Gathers the tests of all studies into one family and adjusts their p-values together. testsOf
 * lists one study's tests with the adjusted value still a placeholder; fairnessMapOf fills it in
 * and counts the failures. The adjustment depends on the whole family, so it must run once, after
 * the last study's tests are in.
 */
#include "study/statistics/fairness_map.h"

#include <cmath>

namespace study {

const char* lawName(Law law) {
  switch (law) {
    case Law::ChainLength: return "chain length";
    case Law::BaseDrySpells: return "base dry spells";
    case Law::RaisedDrySpells: return "raised dry spells";
    case Law::Lottery: break;
  }
  return "lottery";
}

const char* testName(TestKind test) {
  switch (test) {
    case TestKind::Fit: return "fit";
    case TestKind::Rate: return "rate";
    case TestKind::LargestResidual: return "largest residual";
    case TestKind::Share: break;
  }
  return "share";
}

// Compared as logarithms, about -1.301 for the 0.05 level, so a p-value that underflowed to 0
// still compares correctly.
bool TestEntry::fails() const { return adjusted.log10 < std::log10(kFamilyLevel); }

namespace {

// Only tests that were made become entries, so a missing one does not enlarge the family and
// tighten the correction.
void addLaw(FairnessMap& map, size_t study, Law law, const LawTests& tests) {
  if (tests.fit.pValue) map.tests.emplace_back(study, law, TestKind::Fit, *tests.fit.pValue, PValue{}, std::nullopt);
  if (tests.rate) map.tests.emplace_back(study, law, TestKind::Rate, tests.rate->p, PValue{}, std::nullopt);
  if (tests.scan)
    map.tests.emplace_back(study, law, TestKind::LargestResidual, tests.scan->adjusted, PValue{}, tests.scan->length);
}

}  // namespace

std::vector<TestEntry> testsOf(const StudyResult& s, size_t index) {
  FairnessMap map;
  addLaw(map, index, Law::ChainLength, s.chainLength.tests);
  addLaw(map, index, Law::BaseDrySpells, s.dry[kBase].tests);
  addLaw(map, index, Law::RaisedDrySpells, s.dry[kRaised].tests);
  if (s.lotteryShare) map.tests.emplace_back(index, Law::Lottery, TestKind::Share, s.lotteryShare->p, PValue{}, std::nullopt);
  // The explicit move is needed because returning a member of a local object would otherwise copy
  // the vector.
  return std::move(map.tests);
}

FairnessMap fairnessMapOf(std::vector<TestEntry> tests) {
  FairnessMap map;
  map.tests = std::move(tests);
  std::vector<PValue> p;
  for (const TestEntry& t : map.tests) p.push_back(t.p);
  // Results are matched to tests by position, so p must keep the order of map.tests.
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
    // The study's position becomes the entry's index, by which a reader finds its setting again.
    std::vector<TestEntry> own = testsOf(studies[i], i);
    tests.insert(tests.end(), own.begin(), own.end());
  }
  return fairnessMapOf(std::move(tests));
}

}  // namespace study
