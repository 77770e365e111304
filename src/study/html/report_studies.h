// What the HTML report keeps of each study while a grid plays: every study's summary, for the
// overview and its row, but the per-length cells and the jackpot bars, which only a full section
// draws, only of the studies that may still have one. A study has a full section in a small
// report, or when one of its tests fails after Holm's correction over the whole family; and a
// test of p-value p can fail only if p < level / (M + 1), M being the tests of the family whose
// p-value is at least the level (every failing test ranks among the others). M only grows as
// the studies come, so a study all of whose tests are above that bound is cut to its row at
// once, and the kept ones are cut in turn as the bound falls. A study named by --detail is kept
// whole. A compact map (compact_map.h) keeps the summaries of those alone, and of every other
// study its setting: the atlas is drawn from the fairness map.
#pragma once

#include <cstddef>
#include <vector>

#include "study/html/report_summary.h"
#include "study/statistics/study_result.h"

namespace study {

class ReportStudies {
 public:
  // `studies`: how many the grid has, which says whether each will have a full section; each
  // run of `limit`; `detail`, the settings that have one whatever they did.
  ReportStudies(size_t studies, const RunLimit& limit, std::vector<Setting> detail = {});

  void add(const StudyResult& study);
  // The report's data, the fairness map of every study's tests beside it.
  ReportData data(FairnessMap map);

 private:
  void cutWhatCannotFail();
  bool named(const Setting& setting) const;

  ReportData data_;
  RunLimit limit_;
  bool allFull_;
  bool compact_;
  size_t passing_ = 0;             // M: the tests so far whose p-value is at least the level
  std::vector<double> leastLog10_;  // each study's smallest p-value, log10
  std::vector<size_t> whole_;       // the studies kept whole that may still fail
  size_t wholeAfterCut_ = 0;
};

// The summary without what only a full section draws.
void cutToRow(StudySummary& summary);

}  // namespace study
