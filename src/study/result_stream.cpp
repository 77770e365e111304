/*
 * Turns results into output text piece by piece: an opening, one piece per study, then a closing.
 * Each call to study() also stores the study's tests, its setting and, for several pairs, its
 * spins per jackpot. The closing works from these, since the family-wide correction needs every
 * test first; CSV output has no closing text.
 */
#include <cmath>

#include "study/seeding_note.h"
#include "study/writers.h"

namespace study {

std::string ResultStream::opening() const {
  switch (options_.format) {
    case Format::Json: return jsonOpening(options_);
    case Format::Csv: return csvHeader();
    case Format::Text: break;
  }
  return "";
}

std::string ResultStream::study(const StudyResult& study) {
  bool first = settings_.empty();
  // The index is taken before the setting is appended, so it equals the position the setting then
  // gets in settings_.
  std::vector<TestEntry> own = testsOf(study, settings_.size());
  tests_.insert(tests_.end(), own.begin(), own.end());
  settings_.push_back({study.odds, study.factor});
  if (options_.pairs.size() > 1) spinsPerJackpot_.emplace_back(settings_.back(), study.spinsPerJackpot);
  switch (options_.format) {
    case Format::Json: return jsonStudy(study, first);
    case Format::Csv: return csvStudy(study);
    case Format::Text: break;
  }
  std::string text(first ? "" : "\n");
  return text.append(textStudy(study, limit_));
}

std::string ResultStream::closing(const Speed& speed) const {
  switch (options_.format) {
    case Format::Json: return jsonClosing(fairnessMapOf(tests_), settings_, comparisonsOf(spinsPerJackpot_), speed);
    case Format::Csv: return "";
    case Format::Text: break;
  }
  FairnessMap map = fairnessMapOf(tests_);
  return textComparisons(comparisonsOf(spinsPerJackpot_)) + textFairness(map, settings_) +
         textSeedingNote(map, settings_, limit_.period ? 1 : options_.seeds.size());
}

// Compares every later figure with the first one, so fewer than two figures give an empty list.
std::vector<Comparison> comparisonsOf(const std::vector<std::pair<Setting, Figure>>& figures) {
  std::vector<Comparison> comparisons;
  // A difference exists only when both sides do; a missing value stays missing rather than
  // counting as 0.
  auto minus = [](const std::optional<double>& a, const std::optional<double>& b) -> std::optional<double> {
    if (!a || !b) return std::nullopt;
    return *a - *b;
  };
  for (size_t i = 1; i < figures.size(); ++i) {
    const Figure &a = figures[i].second, &b = figures[0].second;
    Comparison c;
    c.setting = figures[i].first;
    c.against = figures[0].first;
    c.observed = minus(a.observed, b.observed);
    c.expected = minus(a.expected, b.expected);
    c.longRun = minus(a.longRun, b.longRun);
    c.distinctObserved = minus(a.distinctObserved, b.distinctObserved);
    c.distinctExpected = minus(a.distinctExpected, b.distinctExpected);
    // The errors combine as for independent figures: 0.3 and 0.4 give 0.5.
    if (a.standardError && b.standardError)
      c.standardError = std::sqrt(*a.standardError * *a.standardError + *b.standardError * *b.standardError);
    // Left unset without a positive error, which would otherwise divide by zero.
    if (c.distinctObserved && c.distinctExpected && c.standardError && *c.standardError > 0)
      c.z = (*c.distinctObserved - *c.distinctExpected) / *c.standardError;
    comparisons.push_back(c);
  }
  return comparisons;
}

}  // namespace study
