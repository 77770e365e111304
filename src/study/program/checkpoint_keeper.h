// The checkpoint as the program keeps it (--checkpoint): its header checked before anything is
// written, so that another study's checkpoint is refused as bad input; then, before anything is
// played, each study it kept handed on to be delivered as if it had just been played; then a
// record appended for each study as it ends. The studies kept are the first settings of the
// request, in order, as studies are delivered in order.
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

struct Kept {
  enum class Outcome {
    Ready,    // read so far without fault
    Refused,  // another study's, no checkpoint, or its header damaged: bad input
    Failed,   // it could not be read or written, is damaged after its header, or a study kept
              // could not be delivered
  } outcome = Outcome::Ready;
  size_t studies = 0;  // kept and delivered
  std::string error;
};

class CheckpointKeeper {
 public:
  using Deliver = std::function<bool(const StudyResult&, const std::vector<RunFigures>&, std::string& error)>;

  // `fd` is the checkpoint open for reading and appending; `name` is as the command line gave it.
  CheckpointKeeper(int fd, std::string name, const Request& request);

  // Reads the header, and refuses a checkpoint that cannot go on this study.
  Kept open();
  // Then reads every study kept and hands each to `deliver`, the first of `settings` in order;
  // a new checkpoint gets its header, and a torn last record is cut off.
  Kept resume(const std::vector<Setting>& settings, const Deliver& deliver);
  // Keeps a study that has ended, with its runs' figures when the checkpoint keeps them.
  bool keep(const StudyResult& result, const std::vector<RunFigures>& runs, std::string& error);

 private:
  Kept refused(const std::string& why) const;
  Kept failed(const std::string& why) const;
  Kept failedWith(const char* what) const;  // errno's
  std::string headerRefusal(const std::string& header) const;
  std::string damaged(uint64_t at) const;

  CheckpointFile file_;
  std::string name_;
  const Request& request_;
  bool keepsRuns_;
  CheckpointFile::Read read_ = CheckpointFile::Read::End;  // how the reading stands
};

}  // namespace study
