/*
 * Takes in studies one by one and drops the bulky cells of those that can no longer fail. Each add
 * first counts the study's passing tests, then cuts the study or lists its index in whole_, and a
 * later pass judges that list again under a lower bound. Outside compact and all-full reports,
 * leastLog10_ runs parallel to data_.studies, so both must grow together. Call data once, after
 * the last add, since it moves the result out.
 */
#include "study/html/report_studies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "study/formats/compact_map.h"
#include "study/statistics/fairness_map.h"
#include "study/html/html_report.h"

namespace study {

namespace {

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
void cutLaw(LawSummary& law) {
  for (std::vector<uint64_t>* cells : {&law.observed, &law.cutAt, &law.atRisk}) std::vector<uint64_t>().swap(*cells);
  std::vector<double>().swap(law.expected);
  std::vector<double>().swap(law.variance);
  std::vector<Survival>().swap(law.survival);
}

// Below this log10 p-value a test may still fail; a little above the bound, against rounding.
double mayFailBelow(size_t passing) { return std::log10(kFamilyLevel) - std::log10(static_cast<double>(passing + 1)) + 1e-9; }

}  // namespace

void cutToRow(StudySummary& summary) {
  cutLaw(summary.chainLength);
  cutLaw(summary.dry[kBase]);
  cutLaw(summary.dry[kRaised]);
  std::vector<uint64_t>().swap(summary.jackpotHistogram.runs);
}

ReportStudies::ReportStudies(size_t studies, const RunLimit& limit, std::vector<Setting> detail)
    : limit_(limit), allFull_(studies <= kFullSections), compact_(compactMap(studies)) {
  data_.detail = std::move(detail);
}

bool ReportStudies::named(const Setting& s) const {
  return std::find(data_.detail.begin(), data_.detail.end(), s) != data_.detail.end();
}

void ReportStudies::add(const StudyResult& study) {
  const Setting& setting = study.setting;
  data_.generator = study.generator;
  if (compact_) {
    data_.settings.push_back(setting);
    if (named(setting)) data_.studies.push_back(summarise(study, limit_));
    return;
  }
  double least = std::numeric_limits<double>::infinity();
  for (const TestEntry& t : testsOf(study, 0)) {
    least = std::min(least, t.p.log10);
    // A p-value equal to the level counts as passing.
    if (!(t.p.log10 < std::log10(kFamilyLevel))) ++passing_;
  }
  data_.studies.push_back(summarise(study, limit_));
  if (allFull_) return;
  leastLog10_.push_back(least);
  if (named(setting)) return;  // whole whatever it did
  // passing_ already includes this study's own tests. With 99 passing, the bound is
  // log10(kFamilyLevel) - 2, plus the rounding margin.
  if (least < mayFailBelow(passing_)) whole_.push_back(data_.studies.size() - 1);
  else cutToRow(data_.studies.back());
  // The kept ones are looked at again once they have doubled: linear in all.
  if (whole_.size() >= 2 * wholeAfterCut_ + 16) cutWhatCannotFail();
}

void ReportStudies::cutWhatCannotFail() {
  const double bound = mayFailBelow(passing_);
  std::vector<size_t> kept;
  for (size_t i : whole_) {
    if (leastLog10_[i] < bound) kept.push_back(i);
    else cutToRow(data_.studies[i]);
  }
  whole_ = std::move(kept);
  // Sets the next pass: with 10 kept, it comes when whole_ reaches 36.
  wholeAfterCut_ = whole_.size();
}

ReportData ReportStudies::data(FairnessMap map) {
  // passing_ may have grown since the last pass, so the survivors are judged once more against the
  // final bound.
  if (!allFull_) cutWhatCannotFail();
  data_.map = std::move(map);
  return std::move(data_);
}

}  // namespace study
