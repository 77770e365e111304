// Where a study's results go as each study ends: rank 0 writes them (its outputs, the progress
// bar beside them, the HTML report's summaries), every other rank of a job delivers nothing. The
// pipeline talks to either through this one interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "study/faults/faults.h"
#include "study/formats/writers.h"
#include "study/play/study_progress.h"
#include "study/request/request.h"
#include "study/statistics/run_figures.h"
#include "study/statistics/study_result.h"

namespace study {

class Delivery {
 public:
  virtual ~Delivery() = default;
  // Checks and opens every output before anything is played, and writes their openings. On
  // failure `error` says why, and sameFile() whether two outputs name one file.
  virtual bool open(std::string& error) = 0;
  virtual bool sameFile() const = 0;
  // Starts the progress bar, where one is wanted.
  virtual void showProgress(const StudyProgress& progress, uint64_t totalRuns) = 0;
  // Writes a study's results and runs as it ends.
  virtual bool study(const StudyResult& result, const std::vector<RunFigures>& runs, std::string& error) = 0;
  // Writes what needs every study and puts the files in place.
  virtual bool finish(const Speed& speed, std::string& error) = 0;
  // Ends the progress bar, which goes before any message.
  virtual void endProgress() = 0;
  // Ends the bar and removes every output not yet in place.
  virtual void discard() = 0;
};

// Rank 0's delivery: `outputFd` is standard output.
std::unique_ptr<Delivery> writingDelivery(const Request& request, int outputFd, FaultHook faults);
// Another rank's: nothing to write.
std::unique_ptr<Delivery> silentDelivery();

}  // namespace study
