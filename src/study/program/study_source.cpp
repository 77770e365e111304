/*
 * Hands out the results of studies one index at a time, in one of two ways. One plays a study at
 * each call; the other plays a batch of whole periods when a batch's first index is asked for, and
 * answers the following calls from what it stored. Both hold references to the runner, settings,
 * progress and stop flag, which must outlive them.
 */
#include "study/program/study_source.h"

#include <algorithm>
#include <utility>

namespace study {

namespace {

class StudyByStudy final : public StudySource {
 public:
  StudyByStudy(StudyRunner& runner, const std::vector<Setting>& settings, StudyProgress& progress,
               const std::atomic<bool>& stop)
      : runner_(runner), settings_(settings), progress_(progress), stop_(stop) {}

  bool next(size_t index, StudyResult& result, std::vector<RunFigures>& runs) override {
    return runner_.run(settings_[index], result, runs, progress_, stop_);
  }

 private:
  StudyRunner& runner_;
  const std::vector<Setting>& settings_;
  StudyProgress& progress_;
  const std::atomic<bool>& stop_;
};

// Indexes must come in order from 0, once each: a batch is played only at its first index, and
// handing out a result moves it away.
class PeriodBatches final : public StudySource {
 public:
  PeriodBatches(StudyRunner& runner, const std::vector<Setting>& settings, size_t batch, StudyProgress& progress,
                const std::atomic<bool>& stop)
      : runner_(runner), settings_(settings), batch_(std::max<size_t>(1, batch)), progress_(progress), stop_(stop) {}

  bool next(size_t index, StudyResult& result, std::vector<RunFigures>& runs) override {
    if (index % batch_ == 0) {
      const auto first = settings_.begin() + static_cast<std::ptrdiff_t>(index);
      // The last batch may be short: 20 settings in batches of 8 are played as 8, 8 and 4, at
      // indexes 0, 8 and 16.
      const std::vector<Setting> settings(first, first + static_cast<std::ptrdiff_t>(std::min(batch_, settings_.size() - index)));
      if (!runner_.runPeriods(settings, results_, runs_, progress_, stop_)) return false;
    }
    result = std::move(results_[index % batch_]);
    // A whole period is a single run, so the study's list has one entry; index 17 in batches of 8
    // takes slot 1.
    runs.assign(1, runs_[index % batch_]);
    return true;
  }

 private:
  StudyRunner& runner_;
  const std::vector<Setting>& settings_;
  size_t batch_;
  StudyProgress& progress_;
  const std::atomic<bool>& stop_;
  std::vector<StudyResult> results_;  // the batch in hand
  std::vector<RunFigures> runs_;
};

}  // namespace

std::unique_ptr<StudySource> studyByStudy(StudyRunner& runner, const std::vector<Setting>& settings,
                                          StudyProgress& progress, const std::atomic<bool>& stop) {
  return std::make_unique<StudyByStudy>(runner, settings, progress, stop);
}

std::unique_ptr<StudySource> periodBatches(StudyRunner& runner, const std::vector<Setting>& settings, size_t batch,
                                           StudyProgress& progress, const std::atomic<bool>& stop) {
  return std::make_unique<PeriodBatches>(runner, settings, batch, progress, stop);
}

}  // namespace study
