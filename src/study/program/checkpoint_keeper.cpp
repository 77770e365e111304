/*
 * Turns the outcomes of reading and appending a record file into a Kept the program can act on.
 * open reads the first record and stores the outcome in read_; resume goes on from that outcome,
 * so it must follow open, and keep follows resume, which leaves the file ready for appending.
 * keepsRuns_ ties them together, as it settles what resume accepts and what keep writes.
 */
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
  // The test for the first word comes before the one for the last, so a single word gets no " and
  // ".
  for (size_t i = 0; i < words.size(); ++i)
    text.append(i == 0 ? "" : i + 1 == words.size() ? " and " : ", ").append(words[i]);
  return text;
}

}  // namespace

CheckpointKeeper::CheckpointKeeper(int fd, std::string name, const Request& request)
    : file_(fd), name_(std::move(name)), request_(request), keepsRuns_(!request.runs.empty()) {}

Kept CheckpointKeeper::refused(const std::string& why) const { return {Kept::Outcome::Refused, 0, why}; }

Kept CheckpointKeeper::failed(const std::string& why) const { return {Kept::Outcome::Failed, 0, why}; }

// Reads errno, so call it before anything else can change it.
Kept CheckpointKeeper::failedWith(const char* what) const {
  return failed(std::string("cannot ") + what + " '" + name_ + "': " + std::strerror(errno));
}

std::string CheckpointKeeper::damaged(uint64_t at) const {
  return "checkpoint '" + name_ + "' is damaged at byte " + std::to_string(at);
}

// Why a checkpoint whose header is `header` cannot go on this study; empty when it can.
std::string CheckpointKeeper::headerRefusal(const std::string& header) const {
  std::vector<std::string> differences = headerDifferences(header, checkpointHeader(request_, keepsRuns_));
  if (!differences.empty()) return "checkpoint '" + name_ + "' was made by another study: " + listed(differences);
  // Refused one way only: a header that keeps runs' figures passes this test without --runs.
  if (!request_.runs.empty() && !headerKeepsRuns(header))
    return "checkpoint '" + name_ + "' keeps no runs' figures for --runs: it was begun without --runs";
  return "";
}

Kept CheckpointKeeper::open() {
  using Read = CheckpointFile::Read;
  std::string header;
  read_ = file_.next(header);
  if (read_ == Read::NotACheckpoint) return refused("'" + name_ + "' is not a checkpoint");
  if (read_ == Read::Damaged) return refused(damaged(file_.offset()));
  if (read_ == Read::Failed) return failedWith("read");
  if (read_ == Read::Record) {
    if (std::string refusal = headerRefusal(header); !refusal.empty()) return refused(refusal);
    // From here the file decides, not the request, so that later records match those already in
    // it.
    keepsRuns_ = headerKeepsRuns(header);
  }
  return {};
}

Kept CheckpointKeeper::resume(const std::vector<Setting>& settings, const Deliver& deliver) {
  using Read = CheckpointFile::Read;
  static const std::vector<RunFigures> kNoRuns;
  std::string payload;
  size_t studies = 0;
  // read_ is tested before the next read, so a file that ended in open is not read again. `at` is
  // where the record in hand begins, for the message.
  for (uint64_t at = file_.offset(); read_ == Read::Record && (read_ = file_.next(payload)) == Read::Record;
       at = file_.offset()) {
    std::optional<RecordedStudy> study = readResultRecord(payload);
    // The count is tested before settings[studies] is read. With settings A, B, C and records A,
    // C, the second record fails: C is not B.
    if (!study || studies == settings.size() || study->result.setting != settings[studies] ||
        study->runs.has_value() != keepsRuns_)
      return failed(damaged(at));
    std::string error;
    if (!deliver(study->result, study->runs ? *study->runs : kNoRuns, error)) return failed(error);
    ++studies;
  }
  if (read_ == Read::Damaged) return failed(damaged(file_.offset()));
  if (read_ == Read::Failed) return failedWith("read");
  // The cut comes before any append, so that new records follow the last whole one.
  if (!file_.cutBack() || (file_.records() == 0 && !file_.append(checkpointHeader(request_, keepsRuns_))))
    return failedWith("write");
  return {Kept::Outcome::Ready, studies, ""};
}

bool CheckpointKeeper::keep(const StudyResult& result, const std::vector<RunFigures>& runs, std::string& error) {
  if (file_.append(resultRecord(result, keepsRuns_ ? &runs : nullptr))) return true;
  error = "cannot write '" + name_ + "': " + std::strerror(errno);
  return false;
}

}  // namespace study
