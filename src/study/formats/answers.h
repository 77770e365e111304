// The questions a player asks of a study, answered in plain sentences from the same figures the
// tables show: how often a jackpot comes, how long dry spells get, how far chains go, how far
// two nights are apart, and whether the machine passed its tests. A night is one run as played;
// a whole period has none.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/statistics/fairness_map.h"
#include "study/statistics/study_result.h"
#include "study/formats/writers.h"

namespace study {

std::vector<std::string> answersOf(const StudyResult& study, const RunLimit& limit);

// With --pairs: which of each setting and the first pays a jackpot more often, and by how much,
// with the standard error of the comparison (writers.h).
std::vector<std::string> pairsAnswers(const std::vector<PairedFigure>& spinsPerJackpot);

// P(length >= n) on the pieces, Kaplan-Meier from the law's cells, and the law's own from the
// same hazards (E / R), the hazard `beyond` past the last cell with a piece at risk. The observed
// is none when the pieces that could tell were all cut off before n.
struct SurvivalAt {
  std::optional<double> observed;
  double expected = 1;
};
SurvivalAt survivalAt(const LawFit& law, size_t length, double (*beyond)(const LawFit&, size_t));

// The mean absolute difference of two runs' values, over every pair of distinct runs.
double meanPairDifference(const std::vector<uint64_t>& sorted);

}  // namespace study
