// A map of many settings, written so that a person can read it: each setting in one line, its
// worst test after the correction over the whole map, and the failures after. A map of up to
// kCompactMapAbove settings is written in full, a section a setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "study/statistics/fairness_map.h"

namespace study {

inline constexpr size_t kCompactMapAbove = 100;

inline bool compactMap(size_t settings) { return settings > kCompactMapAbove; }

// A setting's worst test: the smallest adjusted p-value, the smallest p-value among equal ones
// (most adjusted p-values of a large map are 1), the first of equal ones; none without a test.
struct SettingWorst {
  const TestEntry* test = nullptr;
  uint32_t tests = 0;
  uint32_t failures = 0;
};
std::vector<SettingWorst> worstOfEach(const FairnessMap& map, size_t settings);

// "raised dry spells, largest residual, length 304".
std::string testText(const TestEntry& test);

// The text's table of the settings, a line each, under its heading; `runsOfEach` is
// runsOfText(...) of a study ("10 runs of 1000 spins").
std::string textCompactMap(const FairnessMap& map, const std::vector<Setting>& settings, const std::string& runsOfEach);

}  // namespace study
