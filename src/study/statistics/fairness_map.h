// Every test of every study as one family: which settings fail which law once the number of
// tests is paid for. A grid of a thousand settings makes dozens of p-values below 0.05 by chance
// alone; Holm's step-down correction keeps the chance of naming any fair setting unfair at the
// level, whatever the tests' dependence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "study/request/setting.h"
#include "study/statistics/study_result.h"

namespace study {

inline constexpr double kFamilyLevel = 0.05;

// What a test is of, and which test: a map of 30,000 settings keeps some 300,000 entries, so
// each is a few bytes, the names written out only where a writer shows them.
enum class Law : uint8_t { ChainLength, BaseDrySpells, RaisedDrySpells, Lottery };
enum class TestKind : uint8_t { Fit, Rate, LargestResidual, Share };
// "chain length", "base dry spells", "raised dry spells", "lottery".
const char* lawName(Law law);
// "fit", "rate", "largest residual", "share".
const char* testName(TestKind test);

struct TestEntry {
  static constexpr uint32_t kNoLength = UINT32_MAX;

  PValue p;          // as the test gave it (the residual scan's already adjusted for its lengths)
  PValue adjusted;   // Holm-adjusted over the whole family
  uint32_t study = 0;  // index into the studies
  uint32_t worstLength = kNoLength;  // the residual scan's worst length
  Law law = Law::ChainLength;
  TestKind test = TestKind::Fit;

  TestEntry() = default;
  TestEntry(size_t study, Law law, TestKind test, PValue p, PValue adjusted, std::optional<size_t> length)
      : p(p), adjusted(adjusted), study(static_cast<uint32_t>(study)),
        worstLength(length ? static_cast<uint32_t>(*length) : kNoLength), law(law), test(test) {}
  std::optional<size_t> length() const {
    return worstLength == kNoLength ? std::nullopt : std::optional<size_t>(worstLength);
  }
  bool fails() const;  // adjusted below kFamilyLevel
};
static_assert(sizeof(TestEntry) <= 48, "a test of the map is a few bytes");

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
