#include "study/program/checkpoint_keeper.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "study/formats/checkpoint_header.h"
#include "study/formats/result_record.h"

namespace study {

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text.append(i == 0 ? "" : i + 1 == words.size() ? " and " : ", ").append(words[i]);
  return text;
}

}  // namespace

CheckpointKeeper::CheckpointKeeper(int fd, std::string name, const Request& request)
    : file_(fd), name_(std::move(name)), request_(request), keepsRuns_(!request.runs.empty()) {}

Resumed CheckpointKeeper::refused(const std::string& why) const {
  return {Resumed::Outcome::Refused, 0, why};
}

Resumed CheckpointKeeper::failed(const char* what) const {
  return {Resumed::Outcome::Failed, 0, std::string("cannot ") + what + " '" + name_ + "': " + std::strerror(errno)};
}

// Why a checkpoint whose header is `header` cannot go on this study; empty when it can.
std::string CheckpointKeeper::headerRefusal(const std::string& header) const {
  std::vector<std::string> differences = headerDifferences(header, checkpointHeader(request_, keepsRuns_));
  if (!differences.empty())
    return "checkpoint '" + name_ + "' was made by another study: " + listed(differences);
  if (!request_.runs.empty() && !headerKeepsRuns(header))
    return "checkpoint '" + name_ + "' keeps no runs' figures for --runs: it was begun without --runs";
  return "";
}

Resumed CheckpointKeeper::resume(const std::vector<Setting>& settings, const Deliver& deliver) {
  using Read = CheckpointFile::Read;
  const std::string damaged = "checkpoint '" + name_ + "' is damaged at byte ";
  static const std::vector<RunFigures> kNoRuns;
  std::string payload;
  size_t studies = 0;
  Read read = file_.next(payload);
  if (read == Read::Record) {
    if (std::string refusal = headerRefusal(payload); !refusal.empty()) return refused(refusal);
    keepsRuns_ = headerKeepsRuns(payload);
    for (uint64_t at = file_.offset(); (read = file_.next(payload)) == Read::Record; at = file_.offset()) {
      std::optional<RecordedStudy> study = readResultRecord(payload);
      if (!study || studies == settings.size() || study->result.setting != settings[studies] ||
          study->runs.has_value() != keepsRuns_)
        return refused(damaged + std::to_string(at));
      std::string error;
      if (!deliver(study->result, study->runs ? *study->runs : kNoRuns, error)) return {Resumed::Outcome::Failed, 0, error};
      ++studies;
    }
  }
  if (read == Read::NotACheckpoint) return refused("'" + name_ + "' is not a checkpoint");
  if (read == Read::Damaged) return refused(damaged + std::to_string(file_.offset()));
  if (read == Read::Failed) return failed("read");
  if (!file_.cutBack() || (file_.records() == 0 && !file_.append(checkpointHeader(request_, keepsRuns_))))
    return failed("write");
  return {Resumed::Outcome::Resumed, studies, ""};
}

bool CheckpointKeeper::keep(const StudyResult& result, const std::vector<RunFigures>& runs, std::string& error) {
  if (file_.append(resultRecord(result, keepsRuns_ ? &runs : nullptr))) return true;
  error = "cannot write '" + name_ + "': " + std::strerror(errno);
  return false;
}

}  // namespace study
