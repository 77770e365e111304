#include "report/log_recorder.h"

#include <string_view>
#include <utility>

void LogChunk::reserve() { log.reserve(kLogChunkBytes + OutputStream::kMaxReserve); }

void LogChunk::clear() {
  log.clear();
  messages.clear();
  progress.clear();
}

LogRecorder::LogRecorder(const RunSettings& settings, const RunReporting& real)
    : logStream_(&log_), messageStream_(&messages_) {
  log_.reserve(kLogChunkBytes + OutputStream::kMaxReserve);
  streams_.message = &messageStream_;
  streams_.standardOutput = &logStream_;
  streams_.log = &logStream_;
  streams_.info = &logStream_;
  streams_.colours = real.streams->colours;
  reporting_.streams = &streams_;
  reporting_.log.writer = real.log.writer;
  inner_ = makeRunReport(reporting_, settings);
  report_ = inner_;
  report_.context = this;
  report_.logJackpot = recordJackpot;
  if (inner_.logProgress != nullptr) report_.logProgress = recordProgress;
  if (inner_.nextWanted != nullptr) report_.nextWanted = nextWanted;
  // The message stream has the progress lines alone, which only a log to a file shows.
  logStream_.reserve(OutputStream::kMaxReserve);
  if (settings.logToFile) messageStream_.reserve(OutputStream::kMaxReserve);
}

bool LogRecorder::recordJackpot(void* context, const RunSettings& settings, const JackpotEntry& entry) {
  LogRecorder& r = *static_cast<LogRecorder*>(context);
  r.inner_.logJackpot(r.inner_.context, settings, entry);
  // With a progress callback still to come for this jackpot, fullness is left for that one to
  // report, so the piece is not cut between the two.
  return r.inner_.logProgress != nullptr || !r.full();
}

bool LogRecorder::recordProgress(void* context, const RunSettings& settings, const JackpotEntry& entry) {
  LogRecorder& r = *static_cast<LogRecorder*>(context);
  // Bytes still buffered in the stream are not in log_ yet; without this flush logEnd would be too
  // small.
  r.logStream_.flush();
  size_t logEnd = r.log_.size();
  r.inner_.logProgress(r.inner_.context, settings, entry);  // false only when the log failed, as it cannot
  r.messageStream_.flush();
  if (r.messages_.size() != r.messagesBefore_) r.progress_.push_back({logEnd, r.messages_.size()});
  r.messagesBefore_ = r.messages_.size();
  return !r.full();
}

uint32_t LogRecorder::nextWanted(void* context, const RunSettings& settings, uint32_t jackpotCount) {
  LogRecorder& r = *static_cast<LogRecorder*>(context);
  return r.inner_.nextWanted(r.inner_.context, settings, jackpotCount);
}

void LogRecorder::take(LogChunk& chunk) {
  logStream_.flush();
  messageStream_.flush();
  std::swap(chunk.log, log_);
  std::swap(chunk.messages, messages_);
  std::swap(chunk.progress, progress_);
  log_.clear();
  messages_.clear();
  progress_.clear();
  messagesBefore_ = 0;
  log_.reserve(kLogChunkBytes + OutputStream::kMaxReserve);
}

bool writeChunk(Streams& streams, const LogChunk& chunk) {
  OutputStream& log = *streams.log;
  OutputStream& messages = *streams.message;
  std::string_view bytes = chunk.log;
  size_t logDone = 0, messagesDone = 0;
  for (const LogChunk::ProgressLine& progress : chunk.progress) {
    log.write(bytes.substr(logDone, progress.logEnd - logDone));
    logDone = progress.logEnd;
    if (log.failed()) return false;
    messages.beginWrite();
    messages.write(std::string_view(chunk.messages).substr(messagesDone, progress.messageEnd - messagesDone));
    messages.endWrite();
    messagesDone = progress.messageEnd;
  }
  log.write(bytes.substr(logDone));
  return !log.failed();
}
