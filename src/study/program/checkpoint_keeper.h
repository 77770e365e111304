// The checkpoint as the program keeps it (--checkpoint): read back before anything is played,
// refused when another study made it, each study it kept handed on to be delivered as if it had
// just been played; then a record appended for each study as it ends. The studies kept are the
// first settings of the request, in order, as studies are delivered in order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "study/outputs/checkpoint.h"
#include "study/request/request.h"
#include "study/statistics/run_figures.h"
#include "study/statistics/study_result.h"

namespace study {

struct Resumed {
  enum class Outcome {
    Resumed,  // the studies kept were delivered, and the checkpoint is ready for more
    Refused,  // it is another study's, no checkpoint, or damaged: bad input, nothing written
    Failed,   // it could not be read or written, or a study kept could not be delivered
  } outcome = Outcome::Resumed;
  size_t studies = 0;  // kept and delivered
  std::string error;
};

class CheckpointKeeper {
 public:
  using Deliver = std::function<bool(const StudyResult&, const std::vector<RunFigures>&, std::string& error)>;

  // `fd` is the checkpoint open for reading and appending; `name` is as the command line gave it.
  CheckpointKeeper(int fd, std::string name, const Request& request);

  // Reads every study kept and hands each to `deliver`, the first of `settings` in order; a new
  // checkpoint gets its header.
  Resumed resume(const std::vector<Setting>& settings, const Deliver& deliver);
  // Keeps a study that has ended, with its runs' figures when the checkpoint keeps them.
  bool keep(const StudyResult& result, const std::vector<RunFigures>& runs, std::string& error);

 private:
  Resumed refused(const std::string& why) const;
  Resumed failed(const char* what) const;
  std::string headerRefusal(const std::string& header) const;

  CheckpointFile file_;
  std::string name_;
  const Request& request_;
  bool keepsRuns_;
};

}  // namespace study
