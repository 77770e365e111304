/*
 * Condenses study results into what the report draws. The overload for a whole grid calls the
 * single-study one for each result, unless the map is compact, when it keeps just the settings and
 * the first study's generator; the fairness map is built from the full results either way.
 * Survival curves are worked out separately, from a summary's cells.
 */
#include "study/html/report_summary.h"

#include <algorithm>

#include "study/formats/answers.h"
#include "study/formats/compact_map.h"

namespace study {

namespace {

LawSummary lawSummary(const LawFit& fit) { return fit; }

}  // namespace

// The values must be in ascending order, since the ends are taken as the extremes and v - low is
// unsigned.
JackpotHistogram histogramOf(const std::vector<uint64_t>& sorted, size_t bars) {
  JackpotHistogram histogram;
  if (sorted.empty() || bars == 0) return histogram;
  uint64_t low = sorted.front(), high = sorted.back();
  histogram.low = low;
  // Rounds the width up so that the bars never exceed the limit: values from 10 to 75 in 30 bars
  // give (65 + 30) / 30 = 3, hence 22 bars.
  histogram.width = std::max<uint64_t>(1, (high - low + bars) / bars);
  histogram.runs.assign(static_cast<size_t>((high - low) / histogram.width + 1), 0);
  for (uint64_t v : sorted) ++histogram.runs[static_cast<size_t>((v - low) / histogram.width)];
  return histogram;
}

StudySummary summarise(const StudyResult& s, const RunLimit& limit) {
  StudySummary out;
  out.setting = s.setting;
  out.period = s.period;
  out.generator = s.generator;
  out.runs = s.runs;
  out.played = s.played;
  out.overlap = s.overlap;
  out.spinsPerJackpot = s.spinsPerJackpot;
  out.variationShare = s.variationShare;
  out.meanChainLength = s.meanChainLength;
  out.lotteryShare = s.lotteryShare;
  out.chainLength = lawSummary(s.chainLength);
  out.dry[kBase] = lawSummary(s.dry[kBase]);
  out.dry[kRaised] = lawSummary(s.dry[kRaised]);
  out.jackpotsPerRun = s.jackpotsPerRun;
  out.maxChainPerRun = s.maxChainPerRun;
  out.longestDryPerRun = s.longestDryPerRun;
  out.jackpotsPerRunExpected = s.jackpotsPerRunExpected;
  out.jackpotsPerRunDeviation = s.jackpotsPerRunDeviation;
  out.jackpotHistogram = histogramOf(s.sortedJackpots, kJackpotBars);
  out.answers = answersOf(s, limit);
  out.balance = s.balance;
  return out;
}

ReportData summarise(const std::vector<StudyResult>& studies, const RunLimit& limit) {
  ReportData data;
  if (compactMap(studies.size())) {
    for (const StudyResult& s : studies) data.settings.push_back(s.setting);
    if (!studies.empty()) data.generator = studies.front().generator;
  } else {
    data.studies.reserve(studies.size());
    for (const StudyResult& s : studies) data.studies.push_back(summarise(s, limit));
  }
  data.map = fairnessMap(studies);
  return data;
}

}  // namespace study

#include <cmath>

namespace study {

SurvivalCurve survivalCurve(const LawSummary& law) {
  SurvivalCurve curve;
  double observed = 1, expected = 1, greenwood = 0;
  // Goes one step past the last cell, because each point is stored before its own cell is applied:
  // survival to a length depends on the shorter ones alone.
  for (size_t i = 0; i <= law.observed.size(); ++i) {
    size_t length = law.first + i;
    if (law.bound > 0 && length > law.bound) break;
    double spread = 1.96 * std::sqrt(greenwood);
    curve.length.push_back(length);
    curve.observed.push_back(observed);
    curve.lower.push_back(observed * std::exp(-spread));
    curve.upper.push_back(std::min(1.0, observed * std::exp(spread)));
    curve.expected.push_back(expected);
    // The pooled cell mixes many lengths, so the curve ends on reaching the bound without applying
    // it.
    if (i == law.observed.size() || length == law.bound) break;
    double o = static_cast<double>(law.observed[i]), r = static_cast<double>(law.atRisk[i]);
    if (r <= 0) break;
    if (o >= r) break;  // nothing survives past here: the log scale cannot draw a 0
    observed *= 1 - o / r;
    expected *= 1 - law.expected[i] / r;
    // With 20 of 100 ending at the first length, survival falls to 0.8 and this sum becomes 20 /
    // (100 * 80) = 0.0025. The next spread is 1.96 * 0.05 = 0.098, a band from about 0.725 to
    // 0.882.
    greenwood += o / (r * (r - o));
  }
  return curve;
}

}  // namespace study
