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
  std::vector<TestEntry> own = testsOf(study, settings_.size());
  tests_.insert(tests_.end(), own.begin(), own.end());
  settings_.push_back({study.odds, study.factor});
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
    case Format::Json: return jsonClosing(fairnessMapOf(tests_), settings_, speed);
    case Format::Csv: return "";
    case Format::Text: break;
  }
  return textFairness(fairnessMapOf(tests_), settings_);
}

}  // namespace study
