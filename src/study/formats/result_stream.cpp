/*
 * Delivers the answer piece by piece in the requested format: opening() once, study() for each
 * result, closing() once at the end. Besides giving its text, study() gathers the tests, settings
 * and paired figures from which closing() draws the fairness map and the comparisons. A study's
 * place in settings_ is the number its tests carry, so the calls must come in the order of the
 * map.
 */
#include <cmath>

#include "study/formats/answers.h"
#include "study/formats/compact_map.h"
#include "study/statistics/piece_figures.h"
#include "study/formats/text_layout.h"
#include "study/formats/seeding_note.h"
#include "study/formats/writers.h"

namespace study {

ResultStream::ResultStream(const Request& request)
    : request_(request), compact_(compactMap(settingsOf(request).size())) {}

std::string ResultStream::opening() const {
  switch (request_.format) {
    case Format::Json: return jsonOpening(request_, compact_);
    case Format::Csv: return csvHeader(request_.balance.has_value());
    case Format::Text: break;
  }
  return "";
}

std::string ResultStream::study(const StudyResult& study) {
  // Taken before the setting is added below, as is the number given to testsOf, which thus equals
  // the index this setting is about to get.
  bool first = settings_.empty();
  std::vector<TestEntry> own = testsOf(study, settings_.size());
  tests_.insert(tests_.end(), own.begin(), own.end());
  settings_.push_back({study.setting.odds, study.setting.factor});
  // paired() takes its setting from settings_.back(), so it must run after the push above.
  if (request_.pairs.size() > 1) spinsPerJackpot_.push_back(paired(study));
  switch (request_.format) {
    case Format::Json: return jsonStudy(study, first, !compact_ || request_.cells);
    case Format::Csv: {
      std::vector<Comparison> comparisons = comparisonsOf(spinsPerJackpot_);
      // The last comparison is this study's own, since comparisonsOf keeps the order of the
      // figures; the first study has nothing to compare with.
      return csvStudy(study, first || comparisons.empty() ? nullptr : &comparisons.back());
    }
    case Format::Text: break;
  }
  // A compact text map shows nothing per study; closing() prints them all together.
  if (compact_) return "";
  std::string text(first ? "" : "\n");
  return text.append(withinColumns(textStudy(study, request_.limit), kTextColumns));
}

std::string ResultStream::closing(const Speed& speed) const {
  switch (request_.format) {
    case Format::Json: return jsonClosing(fairnessMapOf(tests_), settings_, comparisonsOf(spinsPerJackpot_), speed);
    case Format::Csv: return "";
    case Format::Text: break;
  }
  FairnessMap map = fairnessMapOf(tests_);
  // The seeds' lattice is the machine's generator's: an ideal stream's failures are chance.
  const bool lattice = request_.generator == Generator::Machine;
  std::string pairs = filled(pairsAnswers(), kTextColumns, "");
  const uint64_t runs = request_.limit.period ? 1 : request_.seeds.size();
  std::string settings = compact_ ? textCompactMap(map, settings_, runsOfText(runs, request_.limit)) : "";
  return withinColumns(settings + (pairs.empty() ? "" : "\n" + pairs) + textComparisons(comparisonsOf(spinsPerJackpot_)) +
                           textFairness(map, settings_) +
                           (lattice ? textSeedingNote(map, settings_, request_.limit.period ? 1 : request_.seeds.size()) : ""),
                       kTextColumns);
}

// The qualifier reaches the free function; the bare name would find this member again.
std::vector<std::string> ResultStream::pairsAnswers() const { return study::pairsAnswers(spinsPerJackpot_); }

PairedFigure ResultStream::paired(const StudyResult& study) {
  PairedFigure out{settings_.back(), study.spinsPerJackpot, std::nullopt, std::nullopt};
  if (spinsPerJackpot_.empty()) {
    // The first study's deviations are kept as the base with which each later study is paired.
    firstDeviations_ = study.spinsPerJackpotDeviations;
    return out;
  }
  const Pairing pairing = pairedDifference(firstDeviations_, study.spinsPerJackpotDeviations);
  out.pairedError = pairing.standardError;
  out.correlation = pairing.correlation;
  return out;
}

std::vector<Comparison> comparisonsOf(const std::vector<PairedFigure>& figures) {
  std::vector<Comparison> comparisons;
  auto minus = [](const std::optional<double>& a, const std::optional<double>& b) -> std::optional<double> {
    if (!a || !b) return std::nullopt;
    return *a - *b;
  };
  // Every figure is set against the first, so fewer than two figures give an empty list.
  for (size_t i = 1; i < figures.size(); ++i) {
    const Figure &a = figures[i].figure, &b = figures[0].figure;
    Comparison c;
    c.setting = figures[i].setting;
    c.against = figures[0].setting;
    c.observed = minus(a.observed, b.observed);
    c.expected = minus(a.expected, b.expected);
    c.longRun = minus(a.longRun, b.longRun);
    c.distinctObserved = minus(a.distinctObserved, b.distinctObserved);
    c.distinctExpected = minus(a.distinctExpected, b.distinctExpected);
    c.correlation = figures[i].correlation;
    // The paired error comes first; without one the two errors combine as if independent, so 3 and
    // 4 give 5.
    if (figures[i].pairedError)
      c.standardError = figures[i].pairedError;
    else if (a.standardError && b.standardError)
      c.standardError = std::sqrt(*a.standardError * *a.standardError + *b.standardError * *b.standardError);
    // z rests on the distinct figures: a difference of 6 where 2 is expected, with error 2, gives
    // 2.
    if (c.distinctObserved && c.distinctExpected && c.standardError && *c.standardError > 0)
      c.z = (*c.distinctObserved - *c.distinctExpected) / *c.standardError;
    comparisons.push_back(c);
  }
  return comparisons;
}

}  // namespace study
