// What the report keeps of a grid's studies: the page is the one made from every study whole,
// and only the studies that fail keep their cells.
#include "study/html/report_studies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "study/formats/compact_map.h"
#include "study/statistics/fairness_map.h"
#include "study/html/html_report.h"
#include "study/play/study_runner.h"

namespace {

using namespace study;

// Real studies of a few seeds, repeated to make a grid of `count`.
std::vector<StudyResult> grid(size_t count) {
  Request request;
  for (int seed = 0; seed < 20; ++seed) request.seeds.push_back(seed);
  request.limit = RunLimit{3000, 0, false};
  request.threads = 2;
  StudyRunner runner(request, PlaySetup{bestSpinEngine()});
  StudyProgress progress;
  std::atomic<bool> stop{false};
  std::vector<StudyResult> played;
  for (int odds : {99, 199, 319, 391}) {
    StudyResult result;
    std::vector<RunFigures> runs;
    EXPECT_TRUE(runner.run({odds, 7}, result, runs, progress, stop));
    played.push_back(result);
  }
  std::vector<StudyResult> studies;
  for (size_t i = 0; i < count; ++i) studies.push_back(played[i % played.size()]);
  return studies;
}

void setRateP(StudyResult& study, double log10) {
  ASSERT_TRUE(study.dry[kBase].tests.rate.has_value());
  study.dry[kBase].tests.rate->p = PValue{std::pow(10.0, log10), log10};
}

bool whole(const StudySummary& s) { return !s.dry[kBase].observed.empty(); }

TEST(ReportStudies, AGridKeepsWholeOnlyTheStudiesThatFailAndDrawsTheSamePage) {
  std::vector<StudyResult> studies = grid(kCompactMapAbove);  // the largest grid written in full
  // Failing ones early, in the middle and last; and early ones small enough to be kept at first
  // that the grid's later passing tests leave unable to fail.
  const std::set<size_t> failing{0, 3, 50, kCompactMapAbove - 1};
  for (size_t i : failing) setRateP(studies[i], -12);
  for (size_t i : {1, 2, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}) setRateP(studies[i], -4);
  const RunLimit limit{3000, 0, false};
  ReportStudies keeper(studies.size(), limit);
  for (const StudyResult& s : studies) keeper.add(s);
  FairnessMap map = fairnessMap(studies);
  ReportData kept = keeper.data(map);
  EXPECT_TRUE(htmlReport(kept, limit) == htmlReport(studies, limit));
  std::set<size_t> keptWhole;
  for (size_t i = 0; i < kept.studies.size(); ++i)
    if (whole(kept.studies[i])) keptWhole.insert(i);
  EXPECT_EQ(keptWhole, failing);
  // The failures the page names are those.
  std::set<size_t> failed;
  for (const TestEntry& t : map.tests)
    if (t.adjusted.log10 < std::log10(kFamilyLevel)) failed.insert(t.study);
  EXPECT_EQ(failed, failing);
}

// A study named by --detail is kept whole in a grid; a compact map keeps those alone, and the
// setting of every study for its atlas.
TEST(ReportStudies, DetailIsKeptWholeAndACompactMapKeepsItAlone) {
  for (size_t count : {size_t{40}, kCompactMapAbove + 1}) {
    std::vector<StudyResult> studies = grid(count);
    const RunLimit limit{3000, 0, false};
    ReportStudies keeper(studies.size(), limit, {{199, 7}});
    for (const StudyResult& s : studies) keeper.add(s);
    ReportData kept = keeper.data(fairnessMap(studies));
    size_t named = 0;
    for (const StudySummary& s : kept.studies) named += s.setting.odds == 199 && whole(s) ? 1 : 0;
    EXPECT_EQ(named, count / 4) << count;  // every fourth study is 1/199
    EXPECT_NE(htmlReport(kept, limit).find("id=\"study-199-7\""), std::string::npos);
    if (count <= kCompactMapAbove) continue;
    EXPECT_EQ(kept.studies.size(), named);
    ASSERT_EQ(kept.settings.size(), count);
    EXPECT_EQ(kept.settings[1].odds, 199);
    std::string page = htmlReport(kept, limit);
    EXPECT_NE(page.find("<h2>The atlas</h2>"), std::string::npos);
    EXPECT_NE(page.find("id=\"study-199-7\""), std::string::npos);
    // Without --detail, the same atlas and no section.
    std::string plain = htmlReport(studies, limit);
    EXPECT_EQ(plain.find("class=\"study\""), std::string::npos);
    EXPECT_EQ(plain.substr(0, plain.find("<h2>The atlas</h2>")), page.substr(0, page.find("<h2>The atlas</h2>")));
  }
}

TEST(ReportStudies, ASmallReportKeepsEveryStudyWhole) {
  std::vector<StudyResult> studies = grid(kFullSections);
  const RunLimit limit{3000, 0, false};
  ReportStudies keeper(studies.size(), limit);
  for (const StudyResult& s : studies) keeper.add(s);
  ReportData kept = keeper.data(fairnessMap(studies));
  for (const StudySummary& s : kept.studies) EXPECT_TRUE(whole(s));
  EXPECT_TRUE(htmlReport(kept, limit) == htmlReport(studies, limit));
}

}  // namespace
