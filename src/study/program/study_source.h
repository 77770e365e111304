// Where each study's result comes from: played when its turn comes, or taken from a batch of
// whole periods played together. One process plays whole periods a batch of settings at a time
// (StudyRunner::runPeriods), which keeps the memory that of a batch; a job of ranks plays each
// study as it comes, its ranks' threads taking one seed at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "study/play/study_progress.h"
#include "study/play/study_runner.h"
#include "study/request/setting.h"
#include "study/statistics/run_figures.h"
#include "study/statistics/study_result.h"

namespace study {

class StudySource {
 public:
  virtual ~StudySource() = default;
  // The `index`-th study's result and run figures, the studies taken in order. False when `stop`
  // was set before it was played. Memory that runs out throws std::bad_alloc (in a job,
  // cluster::FailedElsewhere on the ranks where it did not).
  virtual bool next(size_t index, StudyResult& result, std::vector<RunFigures>& runs) = 0;
};

// Each study played when its turn comes.
std::unique_ptr<StudySource> studyByStudy(StudyRunner& runner, const std::vector<Setting>& settings,
                                          StudyProgress& progress, const std::atomic<bool>& stop);
// Whole periods, `batch` settings at a time.
std::unique_ptr<StudySource> periodBatches(StudyRunner& runner, const std::vector<Setting>& settings, size_t batch,
                                           StudyProgress& progress, const std::atomic<bool>& stop);

}  // namespace study
