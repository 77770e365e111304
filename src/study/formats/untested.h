// What a law's pieces cannot say, in the words the text and the report share: why a test of the
// law was not made, and where Kaplan-Meier has no piece at risk to estimate from.
#pragma once

#include <cstdint>
#include <string>

#include "study/statistics/study_result.h"

namespace study {

enum class LawTest { Fit, Rate, Scan };

// Why `test` of the law was not made ("no chain reached length 3", "the raised mode never wins,
// so no length has any chance to end", "no length expects 5 or more"); `piece` names what ends
// ("chain", "dry spell").
std::string whyNotMade(const LawFit& fit, const std::string& piece, LawTest test);

// Whether P(piece >= length) is estimated: some piece was at risk at the length before, or the
// estimate had already reached 0 (or the length is the law's first, which every piece reaches).
bool survivalEstimated(const LawFit& fit, const Survival& survival);

}  // namespace study
