// What the report draws of a study, taken from its StudyResult in one place: the per-length
// cells of each law, the headline figures and tests, the spreads across runs, and the jackpots
// per run as a histogram of at most kJackpotBars bars rather than one entry a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/statistics/fairness_map.h"
#include "study/statistics/study_result.h"

namespace study {

inline constexpr size_t kJackpotBars = 30;

// One law's cells, as LawFit holds them: index i is length first + i; the entry at `bound`
// (when there) holds every length from the bound on.
using LawSummary = LawFit;  // a law's cells and tests, as the study found them

// Runs per bar of jackpots per run: bar i counts the runs with low + i * width to
// low + (i + 1) * width - 1 jackpots.
struct JackpotHistogram {
  uint64_t low = 0;
  uint64_t width = 1;
  std::vector<uint64_t> runs;
};

struct StudySummary {
  Setting setting;
  bool period = false;
  Generator generator = Generator::Machine;
  uint64_t runs = 0;
  PlayCounts played;
  Overlap overlap;
  Figure spinsPerJackpot, variationShare, meanChainLength;
  std::optional<ZTest> lotteryShare;
  LawSummary chainLength;
  LawSummary dry[2];  // by Mode
  Spread jackpotsPerRun, maxChainPerRun, longestDryPerRun;
  std::optional<double> jackpotsPerRunExpected, jackpotsPerRunDeviation;
  JackpotHistogram jackpotHistogram;
  std::vector<std::string> answers;  // answers.h: the study's answers in words
  std::optional<NightBalance> balance;
};

StudySummary summarise(const StudyResult& study, const RunLimit& limit);

// The bars of sorted values: at most `bars` of them, of a whole width.
JackpotHistogram histogramOf(const std::vector<uint64_t>& sorted, size_t bars);

// Every study's summary and the fairness map across them; with --pairs, the answers that compare
// each study's spins per jackpot with the first's (answers.h). A compact map (compact_map.h)
// keeps only the summaries of the settings named by --detail, and every setting's odds and factor
// for its atlas, the map's tests pointing into `settings`.
struct ReportData {
  std::vector<StudySummary> studies;
  FairnessMap map;
  std::vector<std::string> pairs;
  std::vector<Setting> settings;  // every setting, in order: filled for a compact map
  std::vector<Setting> detail;    // --detail: settings given a full section whatever they did
  Generator generator = Generator::Machine;
};
// A compact map's data has no summary: no setting is named for a full section.
ReportData summarise(const std::vector<StudyResult>& studies, const RunLimit& limit);

}  // namespace study

namespace study {

// P(piece >= n) for n from the law's first length up to the last length that is not the pooled
// bin: Kaplan-Meier from the cells, its 95% band by Greenwood's formula on the log scale
// (S exp(+-1.96 sqrt(sum O / (R (R - O))))), and the law's own survival from the same hazards
// (E / R). It stops where the observed survival reaches 0.
struct SurvivalCurve {
  std::vector<size_t> length;
  std::vector<double> observed, lower, upper, expected;
};
SurvivalCurve survivalCurve(const LawSummary& law);

}  // namespace study
