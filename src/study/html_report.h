// The --report page: one self-contained HTML file, no script and nothing fetched, with each
// study's headline table and its charts drawn as inline SVG.
#pragma once

#include <string>
#include <vector>

#include "study/study_result.h"
#include "study/writers.h"

namespace study {

std::string htmlReport(const std::vector<StudyResult>& studies, const RunLimit& limit);

}  // namespace study
