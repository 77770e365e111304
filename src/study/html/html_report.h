// The --report page: one self-contained HTML file, no script and nothing fetched. Several
// studies open with an overview (the headline figures side by side and the fairness map); each
// study that fails a test after Holm's correction, or every study of a small report, then has
// its own section: the residuals of each law, its survival, and the spread of the nights. The
// other studies of a large grid take one table row each, so that the page grows slowly with the
// grid. Everything it shows is read from the studies through report_summary.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "study/html/report_summary.h"
#include "study/statistics/study_result.h"
#include "study/formats/writers.h"

namespace study {

// Up to this many studies, each has its full section.
inline constexpr size_t kFullSections = 12;

std::string htmlReport(const std::vector<StudyResult>& studies, const RunLimit& limit);
// The same from the studies' summaries, which are what a long grid keeps while it plays.
std::string htmlReport(const ReportData& data, const RunLimit& limit);

}  // namespace study
